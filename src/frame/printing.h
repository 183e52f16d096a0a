// A print job of the program: the output named by gPrintPort (or a given name) in the data
// folder, with the program's port settings. If the output reaches nowhere, not even the
// standard printer, the operator is told once, when the job ends.
#pragma once
#include <string_view>

#include "frame/program.h"
#include "print/document.h"

namespace koba::frame {

inline constexpr std::string_view kPrintFailed = "The output could not be printed: no printer can be reached.";

class PrintJob {
 public:
  PrintJob(Program& p, std::string_view name);
  explicit PrintJob(Program& p) : PrintJob(p, p.gPrintPort.trimmed()) {}
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;
  [[nodiscard]] print::Output& output() { return out_; }
  // True when the operator pressed Ctrl-Esc since the last call (other keys are discarded);
  // for reports over many records.
  [[nodiscard]] bool aborted();

 private:
  Program& p_;
  print::Output out_;
};

}  // namespace koba::frame
