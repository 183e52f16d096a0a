#include "grading/completion.h"

#include <algorithm>

#include "elements/classes.h"
#include "elements/counts.h"
#include "elements/entry.h"
#include "fees/fees.h"
#include "certificates/due_prints.h"
#include "frame/messages.h"
#include "frame/printing.h"
#include "frame/session_record.h"
#include "callsigns/names.h"
#include "candidates/candidate_save.h"
#include "slots/code_slots.h"

namespace koba::grading {

using elements::Value;
using frame::Action;
using frame::Form;
using frame::Program;
using frame::Step;
using store::CandidateRecord;

namespace {

constexpr std::string_view kNothingFailed = "Has failed no element.";
constexpr std::string_view kNothingToRetake = "Nothing to retake: the candidate was not re-registered.";
// An attempt's number is held in a byte: 255 is the last, and a retake past it would be 0.
constexpr store::Byte kLastAttempt = 255;
constexpr std::string_view kAttemptsUsedUp = "Attempt 255 is the last a candidate can have:";
constexpr std::string_view kNotReregistered = "the candidate was not re-registered.";

bool all_blank(const store::Call& a, const store::Call& b, const store::Call& c) {
  return a.blank() && b.blank() && c.blank();
}

}  // namespace

Finished finish_candidate(CandidateRecord& c, const store::SessionRecord& session, const store::Flag& use_last_ves) {
  Finished r;
  if (c.Completed == "N") return r;
  elements::Mask mask = elements::class_mask(c.EffClass);
  bool exemption = false;
  for (int n = 1; n <= 8; ++n) {
    store::Str<8>& v = c.Elements[static_cast<std::size_t>(n - 1)];
    const elements::Mask b = elements::bit_of(n);
    const Value kind = elements::value_kind(n, v, session.Slots);
    if (kind == Value::Pass && c.CsceState == "N") c.CsceState = "Y";
    if (kind == Value::Exempt) exemption = true;
    if (kind == Value::Wants || kind == Value::Slot) v.clear();  // not taken
    if (kind == Value::Pass || kind == Value::Exempt || kind == Value::Credit || kind == Value::CsceDate) {
      mask = static_cast<elements::Mask>(mask | b);
    }
  }
  c.NewClass = elements::class_of_mask(mask);
  if (exemption && !(c.NewClass == c.EffClass) && c.CsceState == "N") c.CsceState = "Y";
  if (c.NewClass == c.EffClass) {
    c.NewClass = "None";  // no upgrade
  } else if (c.Req610 == "N") {
    c.Req610 = "Y";
  }
  // The session's last signers, the Form 610's only where there is a Form 610 to sign.
  if (use_last_ves == "Y" && c.CsceState == "Y" && all_blank(c.CsceVE1, c.CsceVE2, c.CsceVE3)) {
    c.CsceVE1 = session.CsceVE1;
    c.CsceVE2 = session.CsceVE2;
    c.CsceVE3 = session.CsceVE3;
    if (candidates::form_610_made(c) && all_blank(c.VE610_1, c.VE610_2, c.VE610_3)) {
      c.VE610_1 = session.VE610_1;
      c.VE610_2 = session.VE610_2;
      c.VE610_3 = session.VE610_3;
    }
  }
  r.no_fee = fees::no_fee(c.Elements);
  return r;
}

void FINISHVIC(Program& p, Reregistering reregistering) {
  if (p.HAM.Completed == "N") return;
  (void)frame::read_current_session(p);  // the last signers as now stored
  const Finished f = finish_candidate(p.HAM, p.SES, p.DEF.UseLastVEs);
  p.gNewEl = p.HAM.Elements;
  if (!f.no_fee || p.HAM.FeePaid == 0) return;
  if (reregistering == Reregistering::Yes) {
    p.HAM.FeePaid = 0;
    (void)frame::ERRFUNC(p, frame::Msg::FeeGoesToRetake, frame::Box::B);
  } else if (frame::ERRFUNC(p, frame::Msg::RefundFee, frame::Box::A) == screen::Key::CtrlEnter) {
    p.HAM.FeePaid = 0;
  }
}

int settle_elements(Program& p) {
  p.gNewEl = p.HAM.Elements;
  const int refused = elements::check_elements(p, elements::Which::SessionCandidate);
  (void)elements::EFFCLASS(p);
  return refused;
}

void ALLDONE(Form& f) {
  Program& p = f.p;
  (void)settle_elements(p);  // a refused value is caught again at the save
  p.HAM.Completed = "Y";
  FINISHVIC(p, Reregistering::No);
  f.go_to("CsceVE1");
  if (p.HAM.CsceState == "N") f.complete_after_key();
}

bool REREGISTER(Program& p, NewAttempt& attempt) {
  CandidateRecord& c = p.HAM;
  p.gNewEl = c.Elements;
  for (int n = 1; n <= 8; ++n) {
    if (!p.gNewEl[static_cast<std::size_t>(n - 1)].blank()) {
      (void)elements::CHECKELEM(p, n, elements::Which::SessionCandidate);
    }
  }
  // Nothing failed, nothing to retake: no second attempt, and the operator is told why.
  if (std::none_of(c.Elements.begin(), c.Elements.end(), [](const store::Str<8>& v) { return v == elements::kFail; })) {
    frame::show_notice(p, {callsigns::full_name(c), std::string(kNothingFailed), std::string(kNothingToRetake)});
    return false;
  }
  if (c.Attempt >= kLastAttempt) {
    frame::show_notice(p, {callsigns::full_name(c), std::string(kAttemptsUsedUp), std::string(kNotReregistered)});
    return false;
  }
  c.CsceState = c.Req610 = "N";
  c.NewClass = "None";
  c.CsceVE1 = c.CsceVE2 = c.CsceVE3 = "";
  c.VE610_1 = c.VE610_2 = c.VE610_3 = "";
  const CandidateRecord finished = c;

  // The new attempt: the failures wanted again, a code element placed in a slot.
  p.gNewEl = finished.Elements;
  for (int n = 1; n <= 8; ++n) {
    store::Str<8>& v = p.gNewEl[static_cast<std::size_t>(n - 1)];
    if (!(v == elements::kFail)) continue;
    v = elements::kWants;
    if (n <= 3 && p.SES.Slots > 0 && slots::ALLOCATECW(p, n) < 0) {
      frame::ERRPROC(p, frame::Msg::SlotNotReallocated);
      p.gNewEl[static_cast<std::size_t>(n - 1)].clear();
    }
  }
  CandidateRecord next = finished;
  next.Elements = p.gNewEl;
  next.Completed = "N";
  next.Attempt = static_cast<store::Byte>(finished.Attempt + 1);
  // The notes belong to the attempt, except that the reason an identity was taken as an
  // exception ("*") holds for the retake as well.
  if (!(finished.Verified == "*")) next.Notes.clear();

  // The finished attempt: only its failures, completed.
  c = finished;
  for (store::Str<8>& v : c.Elements) {
    if (!(v == elements::kFail)) v.clear();
  }
  c.Completed = "Y";
  const double paid = c.FeePaid;
  FINISHVIC(p, Reregistering::Yes);
  // A fee the finished attempt did not need goes with the retake; otherwise the retake owes its own.
  next.FeePaid = c.FeePaid == 0 ? paid : 0;
  elements::settle_new_class(next);
  attempt = {true, next};
  p.gNewEl = c.Elements;
  return true;
}

Step add_new_attempt(Form& f, const CandidateRecord& attempt) {
  Program& p = f.p;
  const std::optional<store::Byte> number = candidates::next_sequence_number(p);
  if (!number) return frame::failed(p.VICTIMS());
  CandidateRecord numbered = attempt;
  numbered.SeqNo = *number;
  {
    store::OwnRecord<CandidateRecord> added(p.store, store::FileId::Victims);
    added.record = numbered;
    if (!added.file.add()) return frame::failed(added.file);
  }
  Step counted = elements::UPDATECOUNTS(p, Action::Add, CandidateRecord{}, numbered, elements::Which::SessionCandidate);
  if (counted.end != frame::StepEnd::Written) return counted;
  // The form goes on with the finished attempt: the file is back at its record.
  store::OwnRecord<CandidateRecord> finished(p.store, store::FileId::Victims);
  if (!finished.file.get_recno(f.recno())) return frame::failed(finished.file);
  return counted;
}

bool DUPVE(Program& p) {
  if (!candidates::form_610_made(p.HAM)) return false;
  p.HAM.VE610_1 = p.HAM.CsceVE1;
  p.HAM.VE610_2 = p.HAM.CsceVE2;
  p.HAM.VE610_3 = p.HAM.CsceVE3;
  return true;
}

Step remember_signers(Program& p) {
  const CandidateRecord& c = p.HAM;
  if (c.Completed == "N") return frame::written();
  const bool certificate = c.CsceState == "Y";
  const bool earned = !(c.NewClass == "None") && !c.NewClass.blank();
  if (!certificate && !earned) return frame::written();
  // No session record to keep them in: the save goes on.
  return frame::edit_session_record(p, frame::current_session(p), [&](store::SessionRecord& s) {
    if (certificate) {
      s.CsceVE1 = c.CsceVE1;
      s.CsceVE2 = c.CsceVE2;
      s.CsceVE3 = c.CsceVE3;
    }
    if (earned) {
      s.VE610_1 = c.VE610_1;
      s.VE610_2 = c.VE610_2;
      s.VE610_3 = c.VE610_3;
    }
    return frame::written();
  }, frame::written());
}

void SAVEVELIST(Program& p) {
  const CandidateRecord& c = p.HAM;
  if (c.Completed == "N" || !(p.gPrintEnabled == "Y") || !(c.Verified == "Y")) return;
  const frame::DeliveryBatch batch(p);  // one notice for both forms
  if (p.DEF.AutoPrint610 == "Y" && p.HAM.Req610 == "Y") (void)certificates::PRINT610(p);
  if (p.DEF.AutoPrintCsce == "Y" && p.HAM.CsceState == "Y") (void)certificates::PRINTCSCE(p);
}

}  // namespace koba::grading
