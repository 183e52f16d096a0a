// Where printed output goes. An output name that begins with "+" appends to the file named by
// the rest; otherwise the file is created, or emptied when it exists. A plain name (no folder
// part) is a file in the data folder; a name ending in ".PDF" (any case) is a PDF there (pdf.h).
// The ports go to devices: PRN to the system print spooler, LPT1..LPT3 and COM1..COM4 to the
// device paths of PORTS.CFG (a port given no path there is the standard printer).
//
// An output gathers its job and delivers it whole when it is closed, so that nothing of it is
// mixed with another station's output to the same file (the file is locked while the job is
// written). A file or PDF gets UTF-8, the spooler too; a device gets code page 437. A name that
// cannot be opened goes to the standard printer (the spooler), without a word. A device or file
// that opened but failed while written, a PDF that cannot be added to, a spooler that refused
// the job: these are told (notice()), and in the first cases the standard printer is tried. A
// name of one of Koba's own files is refused: nothing is written anywhere.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command.h"
#include "print/stream.h"

namespace koba::print {

struct PortSettings {
  std::array<std::string, 3> lpt = {"/dev/usb/lp0", "/dev/usb/lp1", "/dev/usb/lp2"};
  std::array<std::string, 4> com = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
  // The spooler program and its words. Unless some word is {file}, the job's title follows as
  // "-t TITLE" (unless some word is {title}) and then the file; {title} and {file} stand for
  // the job's title and the file to print.
  std::vector<std::string> spooler = {"lp"};
};

// Reads PORTS.CFG in the folder, if present: lines NAME=VALUE for LPT1..LPT3, COM1..COM4 (a
// device path; empty: the standard printer) and SPOOLER (the spooler's words, split at blanks
// without a shell; empty: lp). "!" starts a comment. Missing or unknown lines keep the defaults.
[[nodiscard]] PortSettings read_port_settings(const std::string& folder);

// Whether an output name, as typed ("+" in front or not, any case, with or without a folder
// part), names one of Koba's own files: the nine data files and KOBA.CTL with their journals
// (-journal, -wal, -shm, -mj...), the help file KOBA.HLP, a printer control file (*.DEV), the
// port settings PORTS.CFG or the pages kept beside a PDF (*.PDF.PAGES). Only the name's last
// part counts: a name with a folder part is never written as a file, so refusing it wherever it
// points loses nothing.
[[nodiscard]] bool protected_output_name(std::string_view name);
// The notice for such a name: "VICTIMG.DAT is Koba's own file; nothing was printed."
[[nodiscard]] std::string own_file_refusal(std::string_view name);
// The same in the 30 characters of a form's message line.
inline constexpr std::string_view kOwnFileMessage = "KOBA'S OWN FILE: NOT ALLOWED";

// The texts of the notices, each line at most 60 characters.
inline constexpr std::string_view kNoPrinter = "The output could not be printed: no printer can be reached.";
inline constexpr std::string_view kSentToStandardPrinter = "The output went to the standard printer.";
inline constexpr std::string_view kSpoolerStopped = "Waiting for the spooler was stopped;";
inline constexpr std::string_view kMayNotPrint = "the output may not be printed.";

class Output {
 public:
  // The output named `name` (a port or a file name, "+" in front to append); `title` names the
  // job in the spooler's queue and the PDF.
  Output(std::string folder, PortSettings ports, platform::CommandRunner& runner, std::string_view name,
         std::string title = "Koba");
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Text (encoding.h), CR, LF and FF included.
  void write(std::string_view text);
  // A printer control string, sent as it is, taking `columns` columns of the page.
  void write_control(std::string_view bytes, int columns = 0);
  void write(const Stream& pieces);
  // The end of a page of a document: a PDF goes on with a new page.
  void end_page();
  // The sheet a PDF sets the following pages on (from the current page when nothing is on it).
  void set_sheet(const Sheet& sheet);

  // Called about every 100 ms while the output waits for the spooler or for a printer that
  // takes no more bytes, with what it waits for ("the spooler (lp)", "the printer on LPT1") and
  // the time waited; false stops the wait.
  using Waiting = std::function<bool(std::string_view waiting_for, std::int64_t waited_ms)>;
  // Delivers the job. False when it reached neither its file or printer nor the standard printer
  // (or the name was refused, or the wait was stopped).
  bool close(const Waiting& waiting = {});
  // Gives the job up: nothing of it is delivered.
  void discard();

  // Where the job went, once closed: a file or device path, or "spooler" (empty: nowhere).
  [[nodiscard]] const std::string& target() const { return target_; }
  // True when the name is one of Koba's own files (protected_output_name): nothing is written
  // and close() answers false; refusal() is the notice to show.
  [[nodiscard]] bool refused() const { return !refusal_.empty(); }
  [[nodiscard]] const std::string& refusal() const { return refusal_; }
  // What the operator is to be told once the job is closed (nothing when all went well).
  [[nodiscard]] const std::vector<std::string>& notice() const { return notice_; }

 private:
  enum class Kind : std::uint8_t { Refused, File, Pdf, Device, Spooler };
  enum class Written : std::uint8_t { Done, NotOpened, Failed, Stopped };
  Written write_file(std::string& error);
  Written write_pdf(std::string& error);
  Written write_device(const Waiting& waiting, std::string& error);
  bool spool(const Waiting& waiting);

  std::string folder_;
  PortSettings ports_;
  platform::CommandRunner& runner_;
  std::string title_;
  Kind kind_ = Kind::Spooler;
  std::string name_;  // the name as given, without "+" and blanks
  std::string path_;  // File, Pdf, Device
  bool append_ = false;
  Stream stream_;
  std::string target_;
  std::string refusal_;
  std::vector<std::string> notice_;
  bool closed_ = false;
  bool delivered_ = false;
};

}  // namespace koba::print
