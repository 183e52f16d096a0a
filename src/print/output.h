// Where printed output goes. An output name that begins with "+" appends to the file named by
// the rest; otherwise the file is created, or emptied when it exists. A plain name (no folder
// part) is a file in the data folder; a name ending in ".PDF" (any case) is a PDF there (pdf.h).
// The ports go to devices: PRN to the system print spooler's standard queue, "@QUEUE" to one of
// its queues (spooler.h), LPT1..LPT3 and COM1..COM4 to the device paths of PORTS.CFG (a port
// given no path there is the standard printer).
//
// An output gathers its job and delivers it whole when it is closed, so that nothing of it is
// mixed with another station's output to the same file (the file is locked while the job is
// written). A file or PDF gets UTF-8, the spooler too; a device gets code page 437. A queue
// that renders documents gets the job as a PDF, at the offsets of the output's document kind;
// a raw queue gets the printer's bytes. A file is written only when it is a plain file of its
// own (output_file.h): a name of one of Koba's own files, a link, a file of several names or a
// device in its place is refused, and nothing is written anywhere. A file that cannot be opened
// for another reason goes to the standard printer, and the notice says why. A device or file
// that opened but failed while written, a PDF that cannot be added to: these are told
// (notice()), and the standard printer is tried; a spooler that refused the job is told with
// its own words and the job.
//
// Once closed, delivery() tells where the job went, for the notice that ends every print
// ("Written to ROSTER.PDF (3 pages)", "Sent to queue Office (job 12)").
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command.h"
#include "print/output_file.h"
#include "print/spooler.h"
#include "print/stream.h"

namespace koba::print {

struct PortSettings {
  std::array<std::string, 3> lpt = {"/dev/usb/lp0", "/dev/usb/lp1", "/dev/usb/lp2"};
  std::array<std::string, 4> com = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
  // The spooler program and its words (spooler.h tells how a job's title, queue and file follow).
  std::vector<std::string> spooler = {"lp"};
};

// Reads PORTS.CFG in the folder, if present: lines NAME=VALUE for LPT1..LPT3, COM1..COM4 (a
// device path; empty: the standard printer) and SPOOLER (the spooler's words, split at blanks
// without a shell; empty: lp). "!" starts a comment. Missing or unknown lines keep the defaults.
[[nodiscard]] PortSettings read_port_settings(const std::string& folder);

// The notice for a name of Koba's own files in the 30 characters of a form's message line.
inline constexpr std::string_view kOwnFileMessage = "KOBA'S OWN FILE: NOT ALLOWED";

// The texts of the notices, each line at most 60 characters.
inline constexpr std::string_view kNoPrinter = "The output could not be printed: no printer can be reached.";
inline constexpr std::string_view kSpoolerStopped = "Waiting for the spooler was stopped;";
inline constexpr std::string_view kMayNotPrint = "the output may not be printed.";
inline constexpr std::string_view kChooseQueueAgain = "Choose the queue again in Printer Defaults.";
inline constexpr std::size_t kNoticeWidth = 60;
// A notice's text in lines of at most kNoticeWidth characters, broken at blanks.
[[nodiscard]] std::vector<std::string> notice_lines(std::string_view text);

// Where a job went.
struct Delivery {
  enum class Where : std::uint8_t { Nowhere, File, Device, Queue, StandardPrinter };
  Where where = Where::Nowhere;
  // File: the file's name; Device: the port (LPT1); Queue: the queue; StandardPrinter: the
  // spooler's standard queue, when it names one.
  std::string name;
  int pages = 0;               // the job's pages
  bool added = false;          // File: added after what the file held
  int pages_in_all = 0;        // File: the PDF's pages in all, when added to
  std::vector<std::string> jobs;  // Queue, StandardPrinter: the spooler's numbers of the jobs
};
// The notice of a delivery, in lines of at most 60 characters: "Written to ROSTER.PDF (3
// pages)", "Added to REPORTS.PDF (2 pages, 5 in all)", "Sent to LPT1 (1 page)", "Sent to queue
// Office (job 12)", "Sent to the standard printer, queue Office (job 12)".
[[nodiscard]] std::vector<std::string> delivery_lines(const Delivery& delivery);
// Several jobs told as one: those that went to the same place become one delivery, their pages
// and the spooler's jobs together, in the order they were first delivered.
[[nodiscard]] std::vector<Delivery> merge_deliveries(const std::vector<Delivery>& deliveries);

class Output {
 public:
  // The output named `name` (a port or a file name, "+" in front to append); `title` names the
  // job in the spooler's queue and the PDF; a PDF, and a job to a queue that takes PDF, set
  // their grid at `offsets`.
  Output(std::string folder, PortSettings ports, platform::CommandRunner& runner, std::string_view name,
         std::string title = "Koba", Offsets offsets = {});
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
  // (or it was refused, or the wait was stopped).
  bool close(const Waiting& waiting = {});
  // Gives the job up: nothing of it is delivered.
  void discard();

  // Where the job went, once closed: a file or device path, or "spooler" (empty: nowhere).
  [[nodiscard]] const std::string& target() const { return target_; }
  [[nodiscard]] const Delivery& delivery() const { return delivery_; }
  // True when the output may not be written (a name of Koba's own files, or a file that is not
  // a plain file of its own): nothing is written and close() answers false; refusal() is the
  // notice to show.
  [[nodiscard]] bool refused() const { return !refusal_.empty(); }
  [[nodiscard]] const std::string& refusal() const { return refusal_; }
  // What went wrong, for the operator, once the job is closed (nothing when all went well).
  [[nodiscard]] const std::vector<std::string>& notice() const { return notice_; }

 private:
  enum class Kind : std::uint8_t { Refused, File, Pdf, Device, Spooler };
  enum class Written : std::uint8_t { Done, NotOpened, Failed, Stopped, Refused };
  Written write_file(std::string& error);
  Written write_pdf(std::string& error);
  Written write_device(const Waiting& waiting, std::string& error);
  Written refuse(Refusal refusal, std::string_view name);
  bool spool(const Waiting& waiting);
  [[nodiscard]] int pages() const;

  std::string folder_;
  PortSettings ports_;
  platform::CommandRunner& runner_;
  std::string title_;
  Offsets offsets_;
  Kind kind_ = Kind::Spooler;
  std::string name_;   // the name as given, without "+" and blanks
  std::string path_;   // File, Pdf, Device
  std::string queue_;  // Spooler: the port that chose a queue ("@Office"); empty: the standard one
  bool append_ = false;
  Stream stream_;
  std::string target_;
  Delivery delivery_;
  std::string refusal_;
  std::vector<std::string> notice_;
  bool closed_ = false;
  bool delivered_ = false;
};

}  // namespace koba::print
