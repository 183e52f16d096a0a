// Print jobs of the program, and pages on the screen.
//
// A PrintJob is the output named by gPrintPort (or a given name) in the data folder, with the
// program's port settings, titled for the spooler's queue. It is delivered when the job is
// finished (or goes out of scope): while it waits for the spooler or a printer longer than a
// moment, the "Printing" window shows and Ctrl-Esc ends the wait. What went wrong is told once,
// at the end: a refused name, a printer that failed, the spooler's own message, no printer at
// all. Finishing a job waits for the operator, so it never happens inside a write step
// (KeyWaitInsideWrite).
#pragma once
#include <string>
#include <string_view>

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
  // Delivers the job and tells what went wrong. True when it was printed or written.
  bool finish();

 private:
  Program& p_;
  std::string title_;  // as the log names the job
  print::Output out_;
  bool finished_ = false;
  bool delivered_ = false;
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
