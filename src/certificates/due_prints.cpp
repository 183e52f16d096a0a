#include "certificates/due_prints.h"

#include <vector>

#include "callsigns/names.h"
#include "certificates/certificate.h"
#include "certificates/form610.h"
#include "frame/messages.h"
#include "frame/printer_setup.h"
#include "frame/session_record.h"
#include "frame/write.h"
#include "candidates/registration.h"
#include "platform/utf8.h"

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
  bool (*print)(Program&, const CandidateRecord&);
};
const Kind kCertificate{"CSCE", "Printing CSCE for", &CandidateRecord::CsceState, &SessionRecord::PendCsce, CSCE};
const Kind kForm610{"610", "Printing 610 for", &CandidateRecord::Req610, &SessionRecord::Pend610, FCC610};

bool address_missing(const CandidateRecord& c) { return c.Address.blank() || c.City.blank() || c.State.blank(); }

// The candidate's record marked printed, with the session's counts, in one step: a form due
// becomes printed; one printed before stays so. HAM takes the record as now stored once the step
// has committed. True when a due form was marked.
bool mark_printed(Program& p, const Kind& k, store::RecNo r) {
  bool marked = false;
  const frame::StepEnd end = frame::write_step(p, [&]() -> Step {
    marked = false;
    store::OwnRecord<CandidateRecord> candidate(p.store, store::FileId::Victims);
    store::RecordFile& candidates = candidate.file;
    candidates.hold(store::Wait::No);
    if (!candidates.get_recno(r)) {
      // Deleted meanwhile: the print stands, nothing to mark.
      return candidates.error() == store::Err::RecordNotFound ? frame::refused() : frame::failed(candidates);
    }
    const store::Flag was = candidate.record.*k.state;
    if (was == "Y") {
      candidate.record.*k.state = "P";
      if (!candidates.put()) return frame::failed(candidates);
    } else {
      candidates.release();
    }
    auto stored = [c = candidate.record](Program& q) { q.HAM = c; };
    if (was == "N") return frame::written(stored);
    // No session record to count in: the marking stands.
    Step s = frame::edit_session_record(p, frame::current_session(p), [&](SessionRecord& session) {
      if (was == "Y") --(session.*k.pending);
      if (session.Unmerged >= 0) ++session.Unmerged;
      marked = was == "Y";
      return frame::written();
    }, frame::written());
    return frame::also_tell(std::move(s), stored);
  }, {.working_files = frame::WorkingFiles::Checked});
  if (end != frame::StepEnd::Written) marked = false;
  return marked;
}

Printed print_due(Program& p, const Kind& k) {
  screen::Window w(p.screen(), 7, 41, screen::kMenuAttr, screen::Frame::Double);
  w.put_centred(2, k.printing);
  w.put_centred(3, platform::first_chars(callsigns::full_name(p.HAM), 35));
  w.put_centred(5, "Please Wait...");
  p.console.show();
  const store::RecNo r = p.VICTIMS().recno();
  frame::SETDEVICE(p, k.device);
  while (address_missing(p.HAM)) {
    if (frame::ERRFUNC(p, frame::Msg::AddressForPrinting, frame::Box::B).code != screen::Key::Enter) return Printed::Abandoned;
    (void)candidates::register_missing_address(p);
    if (!p.VICTIMS().get_recno(r)) return Printed::Abandoned;  // deleted meanwhile
  }
  if (!k.print(p, p.HAM)) return Printed::NotDelivered;
  return mark_printed(p, k, r) ? Printed::Marked : Printed::PrintedOnly;
}

void catch_up(Program& p, const Kind& k) {
  store::RecordFile& candidates = p.VICTIMS();
  const store::RecNo at = candidates.recno();
  auto due = [&k](const CandidateRecord& c) {
    return c.Verified == "Y" && c.Completed == "Y" && c.*k.state == "Y";
  };
  std::vector<store::RecNo> waiting;
  {
    store::OwnRecord<CandidateRecord> candidate(p.store, store::FileId::Victims);
    candidate.file.set_physical();
    while (candidate.file.next()) {
      if (due(candidate.record)) waiting.push_back(candidate.file.recno());
    }
  }
  // Each in turn is the candidate in HAM, as Alt-P prints it; then the file is back on the
  // candidate the caller stood on, read again.
  for (store::RecNo r : waiting) {
    if (candidates.get_recno(r) && due(p.HAM)) (void)print_due(p, k);
  }
  if (at != 0) (void)candidates.get_recno(at);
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
  (void)frame::write_step(p, [&]() -> Step {
    int marked = 0;
    store::OwnRecord<CandidateRecord> candidate(p.store, store::FileId::Victims);
    store::RecordFile& candidates = candidate.file;
    for (store::RecNo r : listing.printed) {
      candidates.hold(store::Wait::No);
      if (!candidates.get_recno(r)) {
        if (candidates.error() == store::Err::RecordNotFound) continue;
        return frame::failed(candidates);
      }
      if (!(candidate.record.CsceState == "Y")) {
        candidates.release();
        continue;
      }
      candidate.record.CsceState = "P";
      if (!candidates.put()) return frame::failed(candidates);
      ++marked;
    }
    if (marked == 0) return frame::written();
    // No session record to count in: the marking stands.
    return frame::edit_session_record(p, frame::current_session(p), [marked](SessionRecord& session) {
      session.PendCsce = static_cast<store::Short>(session.PendCsce - marked);
      if (session.Unmerged >= 0) ++session.Unmerged;
      return frame::written();
    }, frame::written());
  }, {.working_files = frame::WorkingFiles::Checked});
}

}  // namespace koba::certificates
