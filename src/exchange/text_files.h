// The exchange text files on disk: the session file, the filing data and the filing run's scratch
// files, all in the data folder.
//
// Records keep text as UTF-8, and so do the files (but where a file's layout says otherwise: the
// session file's first layout, the filing data), each line ending with CR LF and without
// trailing blanks. Reading takes UTF-8 and, for bytes that are not UTF-8, one character a byte
// (Latin-1).
//
// A file is written whole: into a new file beside it, synced, then renamed over the old one, so
// that nobody ever finds half a file and a failed write leaves the old file as it was. A name
// that leads to another file (a link, a file of several names, one of Koba's own files) is not
// replaced: nothing is written (print/output_file.h). Every
// write is checked; what went wrong comes back as a text naming the file and the system's
// reason, for the operator.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace koba::exchange {

// The lines of an exchange file as their text's bytes.
class TextLines {
 public:
  // A line; its trailing blanks are left out.
  void add(std::string_view line);
  // A line built in place: the text appended to buffer() from begin_line() on becomes a line at
  // end_line() (as add() makes it one).
  [[nodiscard]] std::size_t begin_line() const { return bytes_.size(); }
  [[nodiscard]] std::string& buffer() { return bytes_; }
  void end_line(std::size_t start);
  [[nodiscard]] const std::string& bytes() const { return bytes_; }
  // The bytes, handed over (the lines are empty after).
  [[nodiscard]] std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// The records' form of a text read from a file: UTF-8, a byte that is not part of a UTF-8
// character taken as Latin-1. A byte-order mark at the start is skipped.
[[nodiscard]] std::string record_text(std::string_view file_bytes);

// Writes `bytes` as the file `name` of `folder`, whole (see above). Returns an empty text, or
// what went wrong ("950408A.KOB could not be written: No space left on device").
[[nodiscard]] std::string write_whole_file(const std::string& folder, const std::string& name, std::string_view bytes);

// Reads a regular file whole, never waiting: a folder, a pipe or a device is refused at once, as
// is a file larger than `max_bytes`. `error` is empty, or says why the file could not be read
// ("No such file or directory", "a pipe or a device, not a file"); the caller names the file.
[[nodiscard]] std::string read_whole_file(const std::string& path, std::size_t max_bytes, std::string& error);

// A scratch file of one run in the data folder, named STEM-XXXXXX.TMP with a part of its own, so
// that two stations' runs never meet in one file. It is created when constructed and every
// append is checked; it stays when the run ends (it holds what a failed run made), unless
// discarded (what it holds could not all be written: a part of it keeps nothing).
class ScratchFile {
 public:
  ScratchFile(const std::string& folder, std::string_view stem);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& name() const { return name_; }  // without the folder
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] bool append(std::string_view bytes);
  // Removes the file; its error stays.
  void discard();

 private:
  bool fail(std::string_view what, int err);
  std::string path_, name_, error_;
  int fd_ = -1;
};

}  // namespace koba::exchange
