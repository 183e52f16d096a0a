// Where printed output goes. An output name that begins with "+" appends to the file named by
// the rest; otherwise the file is created, or emptied when it exists. A plain name (no folder
// part) is a file in the data folder. The ports go to devices: PRN to the system print spooler,
// LPT1..LPT3 and COM1..COM4 to device paths that a settings file can change. A name that cannot
// be opened goes to the standard printer (the spooler); when even that cannot be reached the
// caller is told, instead of the output vanishing.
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
  // Where the output went: a file or device path, or "spooler".
  [[nodiscard]] const std::string& target() const { return target_; }

 private:
  bool open_spool();
  std::string folder_;
  PortSettings ports_;
  platform::CommandRunner& runner_;
  std::FILE* file_ = nullptr;
  std::string spool_path_;  // non-empty while output is gathered for the spooler
  std::string target_;
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace koba::print
