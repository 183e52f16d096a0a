/*
 * Recounts the session, rereads its record and then runs a report's print function; the recount
 * must come before the read, or the report would show the old counts.
 */
#include "reports/recount.h"

#include "elements/counts.h"
#include "frame/session_record.h"
#include "screen/screen.h"
#include "frame/printer_setup.h"

namespace koba::reports {

void recount_before_printing(frame::Program& p) { (void)elements::recompute_session_counts(p); }

void run_report(frame::Program& p, std::string_view please_wait, const std::function<void(frame::Program&)>& print) {
  screen::Window w(p.screen(), 5, 44, screen::kMenuAttr);
  w.put_centred(3, please_wait);
  p.console.show();
  recount_before_printing(p);
  (void)frame::read_current_session(p);
  frame::SETDEVICE(p, "REPORTS");
  print(p);
}

}  // namespace koba::reports
