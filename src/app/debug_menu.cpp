#include "app/debug_menu.h"

#include <functional>

#include "app/status_line.h"
#include "frame/messages.h"
#include "frame/write.h"

namespace koba::app {

using frame::Program;

namespace {

// Changes every record of VICTIMS.DAT in one step; a store error is shown in the stop box and
// nothing is changed.
void every_candidate(Program& p, const std::function<void(store::CandidateRecord&)>& change) {
  (void)frame::write_step(p, [&]() -> frame::Step {
    store::RecordFile& f = p.VICTIMS();
    f.set_physical();
    while (f.next()) {
      change(p.HAM);
      if (!f.put()) return frame::failed(f);
    }
    if (f.error() != store::Err::NotAvailable) return frame::failed(f);
    return frame::written();
  }, {.working_files = frame::WorkingFiles::Checked});
}

}  // namespace

void DBGPROC0(Program& p) {
  p.gStatusOff = static_cast<store::Short>(1 - p.gStatusOff);
  if (p.gStatusOff == 1) {
    p.console.set_idle(nullptr);
  } else {
    p.console.set_idle([&p] { STATUSLINE(p); });
  }
}

void DBGPROC1(Program& p) {
  every_candidate(p, [](store::CandidateRecord& h) { h.CsceState = "N"; });
}

void DBGPROC5(Program& p) {
  every_candidate(p, [](store::CandidateRecord& h) {
    if (h.CsceState == "P") h.CsceState = "Y";
    if (h.Req610 == "P") h.Req610 = "Y";
  });
}

void DBGPROC2(Program& p) {
  every_candidate(p, [](store::CandidateRecord& h) {
    h.Completed = "N";
    h.CsceState = "N";
    h.Req610 = "N";
  });
}

void DBGPROC3(Program& p) {
  if (p.gSesDate == 0) return;
  (void)frame::write_step(p, [&]() -> frame::Step {
    p.SES.Date = p.gSesDate;
    p.SES.Letter = p.gSesLetter;
    p.SESSION().hold(store::Wait::No);
    if (!p.SESSION().get(1)) {
      if (p.SESSION().error() == store::Err::RecordNotFound) return frame::refused();
      return frame::failed(p.SESSION());
    }
    p.SES.SlotStatus.fill(store::Str<1>());
    p.SES.SlotTime.fill(0);
    p.SES.SlotPreset.fill(0);
    p.SES.SlotWpm.fill(0);
    p.SES.SlotAssigned.fill(0);
    p.SES.SlotMax.fill(0);
    p.SES.Slots = 0;
    return frame::checked(p.SESSION().put(), p.SESSION());
  });
}

}  // namespace koba::app
