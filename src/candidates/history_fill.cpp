/*
 * Looks up a returning candidate in the history file and copies the chosen record into p.HAM for
 * the current session. FINDVICTIM decides whether a search is allowed, find_in_history picks the
 * record through a buffer of its own, and fill_from_history overwrites HAM and adjusts it.
 * gFromHistory is set by a fill and stops later searches until it is reset elsewhere.
 */
#include "candidates/history_fill.h"

#include "callsigns/callsign.h"
#include "frame/messages.h"
#include "platform/dates.h"
#include "platform/formats.h"
#include "platform/text.h"
#include "candidates/registration.h"

namespace koba::candidates {

using frame::Program;
using frame::SessionId;

namespace {

constexpr long kCreditDays = 365;

template <std::size_t N>
bool same_ignoring_case(const store::Str<N>& a, const store::Str<N>& b) {
  return platform::same_ignoring_case(a.trimmed(), b.trimmed());
}

SessionId session_of(const CandidateRecord& c) { return {c.SesDate, c.SesLetter}; }

bool within_credit_time(store::Long from, store::Long session_date) {
  // A negative age, a date after the session, is refused. Day 365 still counts and day 366 does
  // not.
  const long age = static_cast<long>(session_date) - from;
  return age >= 0 && age <= kCreditDays;
}

}  // namespace

bool earlier(const SessionId& a, const SessionId& b) {
  if (a.date != b.date) return a.date < b.date;
  return a.letter < b.letter;
}

bool same_name(const CandidateRecord& typed, const CandidateRecord& history) {
  return same_ignoring_case(typed.LastName, history.LastName) && same_ignoring_case(typed.FirstName, history.FirstName) &&
         same_ignoring_case(typed.Suffix, history.Suffix) && same_ignoring_case(typed.MI, history.MI);
}

elements::Elements carried_credits(const elements::Elements& then_values, store::Long then, store::Long session_date) {
  elements::Elements carried;
  for (std::size_t i = 0; i < then_values.size(); ++i) {
    const store::Str<8>& v = then_values[i];
    // Elements are numbered from 1, the array from 0. Kinds without a case of their own leave the
    // slot blank, as carried starts out empty.
    switch (elements::value_kind(static_cast<int>(i + 1), v, 0)) {
      case elements::Value::Pass:
        if (within_credit_time(then, session_date)) carried[i] = platform::ZEROIZEDATE(platform::format_date_short(then), 8);
        break;
      case elements::Value::Credit:
      case elements::Value::Exempt: carried[i] = v; break;
      case elements::Value::CsceDate:
        // A date that cannot be read becomes day 0, so its age is session_date itself and the
        // value is dropped whenever that is above 365.
        if (within_credit_time(platform::parse_date(v.view()).value_or(0), session_date)) carried[i] = v;
        break;
      default: break;
    }
  }
  return carried;
}

std::optional<CandidateRecord> find_in_history(Program& p, const CandidateRecord& typed, FillBy mode) {
  store::OwnRecord<CandidateRecord> candidate(p.store, store::FileId::Victimg);
  const CandidateRecord& read = candidate.record;
  store::RecordFile& history = candidate.file;
  const SessionId current{p.gSesDate, p.gSesLetter};
  int key = 0;
  if (mode == FillBy::CallSign) {
    candidate.record.Call = typed.Call;
    key = 2;
  } else {
    candidate.record.LastName = typed.LastName;
    key = 1;
  }
  // The search starts from the key value already in the record, so the call sign or last name has
  // to be set before this.
  history.set(key);
  std::optional<CandidateRecord> chosen;
  while (history.next()) {
    const bool same_key = mode == FillBy::CallSign ? read.Call == typed.Call
                                                    : same_ignoring_case(read.LastName, typed.LastName);
    // Equal keys stand together, so the first different one ends the search. First name, suffix
    // and middle initial are only filtered, since a match may still follow among people with the
    // same last name.
    if (!same_key) break;
    if (mode == FillBy::Name && !same_name(typed, read)) continue;
    const SessionId s = session_of(read);
    if (!earlier(s, current)) continue;
    // read refers to the buffer that next() overwrites, so the best record is copied. For sessions
    // 400 and 200 days back, the second wins in whichever order they are stored.
    if (!chosen || earlier(session_of(*chosen), s)) chosen = read;
  }
  return chosen;
}

void fill_from_history(Program& p, const CandidateRecord& history) {
  // A newcomer then: what is typed now about their licence is newer than the history.
  const bool history_has_call = !history.Call.blank();
  // Both typed values are saved now because the next assignment replaces the whole of HAM.
  const store::Call typed_call = p.HAM.Call;
  const store::Str<8> typed_class = p.HAM.Class;
  p.HAM = history;
  if (!history_has_call) {
    p.HAM.Call = typed_call;
    if (!typed_class.blank()) p.HAM.Class = typed_class;
  }
  // This must come before PREPVICTIM, which sets NewClass back to "None" for the new session; the
  // class earned would be lost.
  if (!(p.HAM.NewClass == "None") && !p.HAM.NewClass.blank()) p.HAM.EffClass = p.HAM.NewClass;
  p.HAM.Elements = carried_credits(history.Elements, history.SesDate, p.gSesDate);
  PREPVICTIM(p);
  p.gFromHistory = 1;
  p.gNewEl = p.HAM.Elements;
  for (store::Call* signer : {&p.HAM.CsceVE1, &p.HAM.CsceVE2, &p.HAM.CsceVE3, &p.HAM.VE610_1, &p.HAM.VE610_2, &p.HAM.VE610_3}) {
    signer->clear();
  }
  p.HAM.Notes.clear();
}

bool FINDVICTIM(Program& p, FillBy mode, frame::Action request, const std::function<void()>& redisplay) {
  // The call sign is checked before the other conditions, so a bad one is refused even while
  // changing a record or with filling switched off.
  if (mode == FillBy::CallSign && callsigns::NGCALL(p, p.HAM.Call.view()) != 0) return false;
  if (p.gFromHistory == 1 || request != frame::Action::Add) return true;
  if (mode == FillBy::CallSign && (p.DEF.FillFromCall == "N" || p.HAM.Call.blank())) return true;
  if (mode == FillBy::Name && (p.DEF.FillFromName == "N" || p.HAM.LastName.blank())) return true;
  const std::optional<CandidateRecord> found = find_in_history(p, p.HAM, mode);
  if (!found) return true;
  // A blank typed call sign also differs from one in the history, so the question is asked then
  // too.
  if (mode == FillBy::Name && !found->Call.blank() && !(found->Call == p.HAM.Call) &&
      frame::ERRFUNC(p, frame::Msg::OtherCallInHistory, frame::Box::B) == screen::Key::CtrlEnter) {
    return true;  // the typed call sign is kept, and nothing of the history is used
  }
  fill_from_history(p, *found);
  if (redisplay) redisplay();
  if (!(p.HAM.EffClass == "None") && !p.HAM.EffClass.blank()) {
    (void)frame::ERRFUNC(p, frame::Msg::CheckLicenceClass, frame::Box::B);
  }
  return true;
}

}  // namespace koba::candidates
