/*
 * Builds the text of exchange files in memory and moves whole files between memory and disk,
 * reporting failures as text. Both kinds of writer send their bytes through write_all().
 * write_whole_file() does so on a temporary file that it then renames into place, while a
 * ScratchFile keeps one descriptor open from construction until it is discarded or destroyed.
 */
#include "exchange/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_mode.h"
#include "platform/utf8.h"
#include "platform/formats.h"
#include "print/encoding.h"
#include "print/output_file.h"

namespace koba::exchange {

namespace {

std::string why(const std::string& name, std::string_view what, int err) {
  return name + " " + std::string(what) + ": " + std::strerror(err);
}

// write() may take fewer bytes than it is offered, so the view is shortened by what was taken and
// the rest offered again: of 10 bytes with 4 taken, the next call gets the last 6. `err` is set
// only on failure, and bytes written before it stay in the file.
bool write_all(int fd, std::string_view bytes, int& err) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A return of 0 sets no errno, so EIO stands in for it, and the loop ends instead of
      // spinning.
      err = n < 0 ? errno : EIO;
      return false;
    }
  }
  return true;
}

}  // namespace

void TextLines::add(std::string_view line) {
  const std::size_t start = begin_line();
  bytes_ += line;
  end_line(start);
}

// Trimming stops at `start`, so an all-blank line becomes a bare CR LF and the line before it is
// untouched. With "AB" and two spaces appended from 10 on, `end` goes from 14 to 12. Only spaces
// are trimmed; a tab stays.
void TextLines::end_line(std::size_t start) {
  std::size_t end = bytes_.size();
  while (end > start && bytes_[end - 1] == ' ') --end;
  bytes_.resize(end);
  bytes_ += "\r\n";
}

std::string record_text(std::string_view file_bytes) {
  // Editors may put a byte-order mark first when they save UTF-8: it is no part of the text.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (file_bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) file_bytes.remove_prefix(kByteOrderMark.size());
  return platform::as_utf8(file_bytes);
}

std::string write_whole_file(const std::string& folder, const std::string& name, std::string_view bytes) {
  const std::string path = folder + "/" + name;
  // In the same folder because rename() cannot cross file systems. mkstemp() fills in the X's in
  // place, so `temp` then holds the real name.
  std::string temp = folder + "/." + name + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return why(name, "could not be created", errno);
  int err = 0;
  bool ok = write_all(fd, bytes, err);
  // mkstemp() lets only the owner read and write the file, and the rename would carry that mode
  // over to the finished file.
  if (ok && ::fchmod(fd, platform::new_file_mode()) != 0) ok = false, err = errno;
  // Synced before the rename, or a crash could leave the final name on a file whose bytes never
  // reached the disk.
  if (ok && ::fsync(fd) != 0) ok = false, err = errno;
  // Closed whatever happened before, but an error here counts only when `err` does not already
  // hold an earlier one.
  if (::close(fd) != 0 && ok) ok = false, err = errno;
  // The name must not lead to another file: a link, a file of several names, one of Koba's own.
  if (const print::Refusal r = ok ? print::replace_refusal(folder, name) : print::Refusal::None;
      r != print::Refusal::None) {
    ::unlink(temp.c_str());
    return print::refusal_text(r, name, print::kNothingWritten);
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false, err = errno;
  if (!ok) {
    ::unlink(temp.c_str());
    return why(name, "could not be written", err);
  }
  // The rename itself lasts once the folder is synced.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::string read_whole_file(const std::string& path, std::size_t max_bytes, std::string& error) {
  error.clear();
  // Opened without waiting: a pipe or a device would otherwise hold the station until something
  // writes to it. Only a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return {};
  }
  struct stat st {};
  // Asks about the open descriptor, not the path, so the answer concerns the very file that is
  // read.
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "a folder, not a file" : "a pipe or a device, not a file";
    ::close(fd);
    return {};
  }
  std::string out;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      break;
    }
    if (n == 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
    // Tested after every chunk, so a file that grows during the read is caught too. Exactly
    // `max_bytes` still passes.
    if (out.size() > max_bytes) {
      error = "larger than " + std::to_string(max_bytes >> 20) + " MB, too large to read";
      break;
    }
  }
  ::close(fd);
  // After an error the caller gets nothing rather than the part read so far.
  if (!error.empty()) out.clear();
  return out;
}

ScratchFile::ScratchFile(const std::string& folder, std::string_view stem) {
  std::string path = folder + "/" + std::string(stem) + "-XXXXXX.TMP";
  // The 4 is the length of ".TMP", which mkstemps() leaves alone behind the X's it fills in.
  fd_ = ::mkstemps(path.data(), 4);
  name_ = path.substr(folder.size() + 1);
  path_ = path;
  if (fd_ < 0) {
    name_ = std::string(stem) + ".TMP";
    (void)fail("could not be created", errno);
  } else {
    (void)::fchmod(fd_, platform::new_file_mode());
  }
}

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) ::close(fd_);
}

void ScratchFile::discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  // Keeps the destructor from closing the descriptor a second time, and makes another discard() do
  // nothing.
  fd_ = -1;
  (void)::unlink(path_.c_str());
}

// Keeps the first error only; from then on ok() is false and append() writes nothing. The result
// is false so that callers can return it directly.
bool ScratchFile::fail(std::string_view what, int err) {
  if (error_.empty()) error_ = why(name_, what, err);
  return false;
}

bool ScratchFile::append(std::string_view bytes) {
  if (!ok()) return false;
  int err = 0;
  if (!write_all(fd_, bytes, err)) return fail("could not be written", err);
  // Synced on each append, so that success does not rest on the system's cache alone.
  if (::fsync(fd_) != 0) return fail("could not be written", errno);
  return true;
}

}  // namespace koba::exchange
