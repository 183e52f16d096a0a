#include "frame/printing.h"

#include <exception>

#include "frame/messages.h"

namespace koba::frame {

PrintJob::PrintJob(Program& p, std::string_view name) : p_(p), out_(p.folder, p.ports, p.runner, name) {}

PrintJob::~PrintJob() {
  // While an exception unwinds no notice may wait for a key.
  if (std::uncaught_exceptions() > 0) {
    (void)out_.close();
    return;
  }
  if (out_.refused()) {
    show_notice(p_, out_.refusal());
  } else if (!out_.close()) {
    show_notice(p_, kPrintFailed);
  }
}

bool PrintJob::aborted() {
  for (;;) {
    const screen::Key k = p_.console.poll_key();
    if (k.code == screen::Key::None) return false;
    if (k.code == screen::Key::CtrlEsc) return true;
  }
}

}  // namespace koba::frame
