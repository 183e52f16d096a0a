/*
 * Resets candidate and session data in bulk, and switches the status line's idle updates off and
 * on. The data changes run inside frame::write_step. change_every_candidate is the walk they
 * share: every_candidate wraps it in a step of its own, while DBGPROC4 calls it within the step
 * that also edits the session record, so that both changes stand or fall together.
 */
#include "app/debug_menu.h"

#include <functional>

#include "app/status_line.h"
#include "elements/counts.h"
#include "elements/values.h"
#include "frame/messages.h"
#include "frame/session_record.h"
#include "frame/write.h"

namespace koba::app {

using frame::Program;

namespace {

// Inside a step: changes every record of VICTIMS.DAT, read into a record of its own.
frame::Step change_every_candidate(Program& p, const std::function<void(store::CandidateRecord&)>& change) {
  store::OwnRecord<store::CandidateRecord> candidate(p.store, store::FileId::Victims);
  store::RecordFile& f = candidate.file;
  // A walk without a key, so that a change made by put cannot move a record ahead of or behind the
  // current position.
  f.set_physical();
  while (f.next()) {
    change(candidate.record);
    if (!f.put()) return frame::failed(f);
  }
  // NotAvailable is the normal end of the walk; any other error means that it stopped early, and
  // the step must fail.
  if (f.error() != store::Err::NotAvailable) return frame::failed(f);
  return frame::written();
}

// Changes every record of VICTIMS.DAT in one step; a store error is shown in the stop box and
// nothing is changed.
void every_candidate(Program& p, const std::function<void(store::CandidateRecord&)>& change) {
  (void)frame::write_step(p, [&] { return change_every_candidate(p, change); },
                          {.working_files = frame::WorkingFiles::Checked});
}

}  // namespace

void DBGPROC0(Program& p) {
  // Flips between 0 and 1: 1 - 0 = 1 switches the updates off, 1 - 1 = 0 switches them on again.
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
    // Only "P" is changed, so a candidate at "N" stays there.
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
  (void)frame::write_step(p, [&] {
    return frame::edit_session_record(p, frame::current_session(p), [](store::SessionRecord& s) {
      s.SlotStatus.fill(store::Str<1>());
      s.SlotTime.fill(0);
      s.SlotPreset.fill(0);
      s.SlotWpm.fill(0);
      s.SlotAssigned.fill(0);
      s.SlotMax.fill(0);
      s.Slots = 0;
      return frame::written();
    });
  });
}

void DBGPROC4(Program& p) {
  if (p.gSesDate == 0) {
    frame::ERRPROC(p, frame::Msg::SelectSessionFirst);
    return;
  }
  const frame::StepEnd end = frame::write_step(p, [&] {
    return frame::edit_session_record(p, frame::current_session(p), [&](store::SessionRecord& session) {
      const frame::Step candidates = change_every_candidate(p, [&session](store::CandidateRecord& h) {
        h.Completed = "N";
        h.NewClass = "None";
        h.CsceState = "N";
        h.Req610 = "N";
        h.FeePaid = session.Fee;
        // Elements with any other status keep it; only these four go back.
        for (auto& e : h.Elements) {
          if (e == elements::kTaking || e == elements::kGrading || e == elements::kPass || e == elements::kFail) {
            e = elements::kWants;
          }
        }
      });
      // Hands the failure on as the result of the session edit, so that the session is not written
      // without its candidates.
      if (candidates.end != frame::StepEnd::Written) return candidates;
      // Every code slot in use opens again, for the candidates who want their test again.
      for (int k = 0; k < session.Slots && k < 16; ++k) session.SlotStatus[static_cast<std::size_t>(k)] = "O";
      return frame::written();
    }, frame::refused([](Program& q) { frame::ERRPROC(q, frame::Msg::InvalidSession); }));
  }, {.working_files = frame::WorkingFiles::Checked});
  // Only after the step has been written, since the recount has to see the new statuses.
  if (end == frame::StepEnd::Written) elements::UNFUBAR(p);
}

}  // namespace koba::app
