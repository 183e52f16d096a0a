// Print jobs of the program, and pages on the screen.
//
// A PrintJob is the output named by gPrintPort (or a given name) in the data folder, with the
// program's port settings and PDF offsets, titled for the spooler's queue. It is delivered when
// the job is finished (or goes out of scope): while it waits for the spooler or a printer longer
// than a moment, the "Printing" window shows and Ctrl-Esc ends the wait. Every job ends with a
// notice: where it went ("Written to ROSTER.PDF (3 pages)", "Sent to queue Office (job 12)"),
// or what went wrong (a refused name, a printer that failed, the spooler's own words and the
// job, no printer at all), with where it went in the end. Within a DeliveryBatch the jobs that
// went well are told together when the batch ends, so that a run of certificates ends with one
// notice. Finishing a job waits for the operator, so it never happens inside a write step
// (KeyWaitInsideWrite).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "frame/program.h"
#include "print/document.h"
#include "print/page.h"
#include "screen/screen.h"

namespace koba::frame {

inline constexpr std::string_view kPrintFailed = print::kNoPrinter;

// The "Printing" window, shown while a job waits.
inline constexpr std::string_view kPrintingTitle = "Printing";
inline constexpr std::string_view kPrintingWaitFor = "Waiting for ";
inline constexpr std::string_view kPrintingStop = "Ctrl-Esc to stop waiting";
inline constexpr std::int64_t kPrintingWindowAfterMs = 500;

// The title of a job in the spooler's queue and of a PDF: "Koba", the document's name and the
// current session ("Koba CSCE 12/22/26 A"); without a session, "Koba CSCE".
[[nodiscard]] std::string job_title(const Program& p, std::string_view document);

// An output name that appends: "+" in front, unless it has one.
[[nodiscard]] std::string appended(std::string_view name);

class PrintJob {
 public:
  // `name` is an output name (print/output.h); `title` names the job in the spooler's queue.
  PrintJob(Program& p, std::string_view name, std::string title);
  PrintJob(Program& p, std::string_view name) : PrintJob(p, name, job_title(p, "")) {}
  explicit PrintJob(Program& p) : PrintJob(p, p.gPrintPort.trimmed()) {}
  ~PrintJob() noexcept(false);
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;
  [[nodiscard]] print::Output& output() { return out_; }
  // True when the operator pressed Ctrl-Esc since the last call (other keys are discarded);
  // for reports over many records.
  [[nodiscard]] bool aborted();
  // What the notice says of a job that went well, in place of where it went ("INVITEVE.TXT: 48
  // records"); set before the job is finished.
  void tell_instead(std::string text) { told_ = std::move(text); }
  // Delivers the job and tells where it went, or what went wrong. True when it was printed or
  // written.
  bool finish();

 private:
  Program& p_;
  std::string title_;  // as the log names the job
  print::Output out_;
  std::string told_;
  bool finished_ = false;
  bool delivered_ = false;
};

// While one is in scope, the jobs that went well are not told one by one: when the outermost
// batch ends, one notice tells them all, those to one place together ("Written to CSCE.PDF (12
// pages)"). Jobs that went wrong are told at once, as ever.
class DeliveryBatch {
 public:
  explicit DeliveryBatch(Program& p);
  ~DeliveryBatch() noexcept(false);
  DeliveryBatch(const DeliveryBatch&) = delete;
  DeliveryBatch& operator=(const DeliveryBatch&) = delete;
  // What the batch's jobs delivered so far, handed to a caller that tells them in words of its
  // own ("12 certificates written as PDF files"); the batch then has nothing left to tell.
  [[nodiscard]] std::vector<print::Delivery> take_delivered();

 private:
  Program& p_;
};


// The part of a page a screen shows: from the page's line first_line and column first_column,
// `rows` lines of `cols` characters, drawn from the screen's (row, col).
struct PageView {
  int row = 1, col = 1;
  int rows = 22, cols = 80;
  int first_line = 1, first_column = 1;
};
// Draws the page (control strings as blanks) in the colours `attr`, its emphasised fields
// brighter or blinking; the rest of the view is blanked.
void draw_page(screen::Screen& s, const print::Page& page, const PageView& view, screen::Attr attr);

}  // namespace koba::frame
