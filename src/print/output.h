// Where printed output goes. An output name that begins with "+" appends to the file named by
// the rest; otherwise the file is created, or emptied when it exists. A plain name (no folder
// part) is a file in the data folder. The ports go to devices: PRN to the system print spooler,
// LPT1..LPT3 and COM1..COM4 to device paths that a settings file can change. A name that cannot
// be opened goes to the standard printer (the spooler); when even that cannot be reached the
// caller is told, instead of the output vanishing. A name of one of Koba's own files is refused:
// nothing is written anywhere, and the caller shows the refusal.
#pragma once
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/command.h"

namespace koba::print {

struct PortSettings {
  std::array<std::string, 3> lpt = {"/dev/usb/lp0", "/dev/usb/lp1", "/dev/usb/lp2"};
  std::array<std::string, 4> com = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
  std::string spooler = "lp";  // run with the output file as its argument
};

// Reads PORTS.CFG in the folder, if present: lines NAME=PATH for LPT1..LPT3, COM1..COM4 and
// SPOOLER; "!" starts a comment. Missing or unknown lines leave the defaults.
[[nodiscard]] PortSettings read_port_settings(const std::string& folder);

// Whether an output name, as typed ("+" in front or not, any case, with or without a folder
// part), names one of Koba's own files: the nine data files and KOBA.CTL with their journals
// (-journal, -wal, -shm, -mj...), the help file KOBA.HLP, a printer control file (*.DEV) or the
// port settings PORTS.CFG. Only the name's last part counts: a name with a folder part is never
// written as a file, so refusing it wherever it points loses nothing.
[[nodiscard]] bool protected_output_name(std::string_view name);
// The notice for such a name: "VICTIMG.DAT is Koba's own file; nothing was printed."
[[nodiscard]] std::string own_file_refusal(std::string_view name);
// The same in the 30 characters of a form's message line.
inline constexpr std::string_view kOwnFileMessage = "KOBA'S OWN FILE: NOT ALLOWED";

class Output {
 public:
  // Opens the output named `name` (a port or a file name, "+" in front to append).
  Output(std::string folder, PortSettings ports, platform::CommandRunner& runner, std::string_view name);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void write(std::string_view bytes);
  // Ends the output (hands spooled output to the spooler). False when the output could not be
  // delivered anywhere.
  bool close();
  // Where the output went: a file or device path, or "spooler" (empty when refused).
  [[nodiscard]] const std::string& target() const { return target_; }
  // True when the name is one of Koba's own files (protected_output_name): nothing is written
  // and close() answers false; refusal() is the notice to show.
  [[nodiscard]] bool refused() const { return !refusal_.empty(); }
  [[nodiscard]] const std::string& refusal() const { return refusal_; }

 private:
  bool open_spool();
  std::string folder_;
  PortSettings ports_;
  platform::CommandRunner& runner_;
  std::FILE* file_ = nullptr;
  std::string spool_path_;  // non-empty while output is gathered for the spooler
  std::string target_;
  std::string refusal_;
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace koba::print
