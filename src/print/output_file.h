// The files of the data folder that outputs and written files may go to, and how they are
// opened. A file is written only when it is a plain file of its own: not a symbolic link (the
// name is opened without following one), not one of several names of one file (a hard link),
// not a device or pipe, and none of Koba's own files, by name and by the file itself (its device
// and inode), so that no name planted in the folder can make a print or an export overwrite the
// data. Files written new beside and renamed into place are checked the same way before the
// rename: the name they replace must be a plain file of its own too, or not there.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace koba::print {

// Whether an output name, as typed ("+" in front or not, any case, with or without a folder
// part), names one of Koba's own files: the nine data files and KOBA.CTL with their journals
// (-journal, -wal, -shm, -mj...), the help file KOBA.HLP, a printer control file (*.DEV), the
// port settings PORTS.CFG, the folder's KOBA.CFG or the pages kept beside a PDF (*.PDF.PAGES).
// Only the name's last part counts: a name with a folder part is never written as a file, so
// refusing it wherever it points loses nothing.
[[nodiscard]] bool protected_output_name(std::string_view name);
// The notice for such a name: "VICTIMG.DAT is Koba's own file; nothing was printed."
[[nodiscard]] std::string own_file_refusal(std::string_view name);

// Why a file may not be written.
enum class Refusal : std::uint8_t { None, OwnFile, Link, HardLink, NotPlain };
// The notice of a refusal, ending with what came of it: "ROSTER.LST is a link to another
// file; nothing was printed."
[[nodiscard]] std::string refusal_text(Refusal refusal, std::string_view name, std::string_view outcome);
inline constexpr std::string_view kNothingPrinted = "nothing was printed.";
inline constexpr std::string_view kNothingWritten = "nothing was written.";

struct OpenedFile {
  int fd = -1;                        // open for writing (close it) when neither of the below
  Refusal refusal = Refusal::None;    // the file may not be written: nothing was opened
  int error = 0;                      // it could not be opened (errno)
};
enum class Opening : std::uint8_t {
  Append,     // write only, each write at the end; made when missing
  ReadWrite,  // read and write; made when missing
};
// Opens the file `name` of the folder as an output. The name itself is not judged here (see
// protected_output_name); the file is: a link, a file of several names, a device or pipe, or
// one of Koba's own files under another name is refused. Files are made under the umask.
[[nodiscard]] OpenedFile open_output_file(const std::string& folder, const std::string& name, Opening opening);

// Whether the file `name` of the folder may be replaced by a file renamed over it: not when it
// is a link, one of several names of a file, or one of Koba's own files under another name.
[[nodiscard]] Refusal replace_refusal(const std::string& folder, const std::string& name);

}  // namespace koba::print
