#include "reports/recount.h"

#include "elements/counts.h"
#include "screen/screen.h"
#include "frame/printer_setup.h"

namespace koba::reports {

void recount_before_printing(frame::Program& p) { (void)elements::recompute_session_counts(p); }

void read_current_session(frame::Program& p) {
  if (p.gSesDate == 0) return;
  const store::SessionRecord saved = p.SES;
  p.SESSION().clear();
  p.SES.Date = p.gSesDate;
  p.SES.Letter = p.gSesLetter;
  if (!p.SESSION().get(1)) p.SES = saved;
}

void run_report(frame::Program& p, std::string_view please_wait, const std::function<void(frame::Program&)>& print) {
  screen::Window w(p.screen(), 5, 44, screen::kMenuAttr);
  w.put_centred(3, please_wait);
  p.console.show();
  recount_before_printing(p);
  read_current_session(p);
  frame::SETDEVICE(p, "REPORTS");
  print(p);
}

}  // namespace koba::reports
