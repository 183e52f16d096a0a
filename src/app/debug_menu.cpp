#include "app/debug_menu.h"

#include <functional>

#include "app/status_line.h"
#include "elements/counts.h"
#include "elements/values.h"
#include "frame/messages.h"
#include "frame/working_files.h"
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
    frame::Step s;
    if (!frame::hold_session_record(p, {p.gSesDate, p.gSesLetter}, s)) return s;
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

void DBGPROC4(Program& p) {
  if (p.gSesDate == 0) {
    frame::ERRPROC(p, frame::Msg::SelectSessionFirst);
    return;
  }
  const store::SessionRecord in_memory = p.SES;
  const frame::StepEnd end = frame::write_step(p, [&]() -> frame::Step {
    p.SES = in_memory;
    frame::Step s;
    if (!frame::hold_session_record(p, {p.gSesDate, p.gSesLetter}, s)) {
      if (s.end == frame::StepEnd::Refused) s.tell = [](Program& q) { frame::ERRPROC(q, frame::Msg::InvalidSession); };
      return s;
    }
    store::RecordFile& f = p.VICTIMS();
    f.set_physical();
    while (f.next()) {
      store::CandidateRecord& h = p.HAM;
      h.Completed = "N";
      h.NewClass = "None";
      h.CsceState = "N";
      h.Req610 = "N";
      h.FeePaid = p.SES.Fee;
      for (auto& e : h.Elements) {
        if (e == elements::kTaking || e == elements::kGrading || e == elements::kPass || e == elements::kFail) {
          e = elements::kWants;
        }
      }
      if (!f.put()) {
        p.SES = in_memory;
        return frame::failed(f);
      }
    }
    if (f.error() != store::Err::NotAvailable) {
      p.SES = in_memory;
      return frame::failed(f);
    }
    // Every code slot in use opens again, for the candidates who want their test again.
    for (int k = 0; k < p.SES.Slots && k < 16; ++k) p.SES.SlotStatus[static_cast<std::size_t>(k)] = "O";
    const bool ok = p.SESSION().put();
    const store::SessionRecord stored = p.SES;
    p.SES = in_memory;
    if (!ok) return frame::failed(p.SESSION());
    return frame::written([stored](Program& q) { q.SES = stored; });
  }, {.working_files = frame::WorkingFiles::Checked});
  if (end == frame::StepEnd::Written) elements::UNFUBAR(p);
}

}  // namespace koba::app
