#include "certificates/due_prints.h"

#include <vector>

#include "callsigns/names.h"
#include "certificates/certificate.h"
#include "certificates/form610.h"
#include "frame/messages.h"
#include "frame/printer_setup.h"
#include "frame/working_files.h"
#include "frame/write.h"
#include "candidates/registration.h"

namespace koba::certificates {

using frame::Program;
using frame::Step;
using store::CandidateRecord;
using store::SessionRecord;

namespace {

// What differs between the certificate and the Form 610.
struct Kind {
  std::string_view device;  // of SETDEVICE
  std::string_view printing;
  store::Flag CandidateRecord::*state;
  store::Short SessionRecord::*pending;
  bool (*print)(Program&);
};
const Kind kCertificate{"CSCE", "Printing CSCE for", &CandidateRecord::CsceState, &SessionRecord::PendCsce, CSCE};
const Kind kForm610{"610", "Printing 610 for", &CandidateRecord::Req610, &SessionRecord::Pend610, FCC610};

bool address_missing(const CandidateRecord& c) { return c.Address.blank() || c.City.blank() || c.State.blank(); }

// The candidate's record marked printed, with the session's counts, in one step: a form due
// becomes printed; one printed before stays so. True when a due form was marked.
bool mark_printed(Program& p, const Kind& k, store::RecNo r) {
  const CandidateRecord printed = p.HAM;
  const SessionRecord in_memory = p.SES;
  bool marked = false;
  store::RecordFile& candidates = p.VICTIMS();
  const frame::StepEnd end = frame::write_step(p, [&]() -> Step {
    p.SES = in_memory;
    marked = false;
    candidates.hold(store::Wait::No);
    if (!candidates.get_recno(r)) {
      // Deleted meanwhile: the print stands, nothing to mark.
      return candidates.error() == store::Err::RecordNotFound ? frame::refused() : frame::failed(candidates);
    }
    const store::Flag was = p.HAM.*k.state;
    if (was == "N") {
      candidates.release();
      return frame::written();
    }
    if (was == "Y") {
      p.HAM.*k.state = "P";
      if (!candidates.put()) return frame::failed(candidates);
    } else {
      candidates.release();
    }
    Step outcome;
    if (!frame::hold_session_record(p, {p.gSesDate, p.gSesLetter}, outcome)) {
      return outcome.end == frame::StepEnd::Refused ? frame::written() : outcome;
    }
    if (was == "Y") --(p.SES.*k.pending);
    if (p.SES.Unmerged >= 0) ++p.SES.Unmerged;
    marked = was == "Y";
    return frame::put_held_session(p, in_memory);
  }, {.working_files = frame::WorkingFiles::Checked});
  if (end != frame::StepEnd::Written) {
    p.HAM = printed;
    marked = false;
  }
  return marked;
}

Printed print_due(Program& p, const Kind& k) {
  screen::Window w(p.screen(), 7, 41, screen::kMenuAttr, screen::Frame::Double);
  w.put_centred(2, k.printing);
  w.put_centred(3, callsigns::full_name(p.HAM).substr(0, 35));
  w.put_centred(5, "Please Wait...");
  p.console.show();
  const store::RecNo r = p.VICTIMS().recno();
  frame::SETDEVICE(p, k.device);
  p.gAction = frame::Action::Done;
  while (address_missing(p.HAM)) {
    if (frame::ERRFUNC(p, frame::Msg::AddressForPrinting, frame::Box::B).code != screen::Key::Enter) return Printed::Abandoned;
    (void)candidates::register_missing_address(p);
    if (!p.VICTIMS().get_recno(r)) return Printed::Abandoned;  // deleted meanwhile
  }
  if (!k.print(p)) return Printed::NotDelivered;
  const Printed done = mark_printed(p, k, r) ? Printed::Marked : Printed::PrintedOnly;
  p.gAction = frame::Action::Done;
  return done;
}

void catch_up(Program& p, const Kind& k) {
  const CandidateRecord saved = p.HAM;
  store::RecordFile& candidates = p.VICTIMS();
  const store::RecNo at = candidates.recno();
  auto due = [&k](const CandidateRecord& c) {
    return c.Verified == "Y" && c.Completed == "Y" && c.*k.state == "Y";
  };
  std::vector<store::RecNo> waiting;
  candidates.set_physical();
  while (candidates.next()) {
    if (due(p.HAM)) waiting.push_back(candidates.recno());
  }
  for (store::RecNo r : waiting) {
    if (candidates.get_recno(r) && due(p.HAM)) (void)print_due(p, k);
  }
  if (at == 0 || !candidates.get_recno(at)) p.HAM = saved;
}

}  // namespace

Printed PRINTCSCE(Program& p) { return print_due(p, kCertificate); }
Printed PRINT610(Program& p) { return print_due(p, kForm610); }
void CATCHUPCSCE(Program& p) { catch_up(p, kCertificate); }
void CATCHUP610(Program& p) { catch_up(p, kForm610); }

void PRINTCSCEDAT(Program& p) {
  frame::SETDEVICE(p, "CSCE");
  const Listing listing = CSCEDATA(p);
  if (listing.printed.empty()) return;
  const CandidateRecord saved = p.HAM;
  const SessionRecord in_memory = p.SES;
  store::RecordFile& candidates = p.VICTIMS();
  (void)frame::write_step(p, [&]() -> Step {
    p.SES = in_memory;
    int marked = 0;
    for (store::RecNo r : listing.printed) {
      candidates.hold(store::Wait::No);
      if (!candidates.get_recno(r)) {
        if (candidates.error() == store::Err::RecordNotFound) continue;
        return frame::failed(candidates);
      }
      if (!(p.HAM.CsceState == "Y")) {
        candidates.release();
        continue;
      }
      p.HAM.CsceState = "P";
      if (!candidates.put()) return frame::failed(candidates);
      ++marked;
    }
    if (marked == 0) return frame::written();
    Step outcome;
    if (!frame::hold_session_record(p, {p.gSesDate, p.gSesLetter}, outcome)) {
      return outcome.end == frame::StepEnd::Refused ? frame::written() : outcome;
    }
    p.SES.PendCsce = static_cast<store::Short>(p.SES.PendCsce - marked);
    if (p.SES.Unmerged >= 0) ++p.SES.Unmerged;
    return frame::put_held_session(p, in_memory);
  }, {.working_files = frame::WorkingFiles::Checked});
  p.HAM = saved;
}

}  // namespace koba::certificates
