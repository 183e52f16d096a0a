#include "history/candidate_history.h"

#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "places/locations.h"
#include "elements/counts.h"
#include "elements/entry.h"
#include "frame/key_help.h"
#include "frame/messages.h"
#include "frame/working_files.h"
#include "platform/dates.h"
#include "platform/text.h"
#include "candidates/candidate_lists.h"
#include "candidates/candidate_save.h"
#include "platform/utf8.h"

namespace koba::history {

using elements::Which;
using frame::Action;
using frame::Case;
using frame::Form;
using frame::Program;
using frame::SessionId;
using frame::Step;
using candidates::element_field;
using screen::Key;
using store::CandidateRecord;

namespace {

// The columns are nine apart, one for each of the eight elements: 3 + 7 * 9 = 66.
constexpr std::array<int, 8> kElementCols = {3, 12, 21, 30, 39, 48, 57, 66};

// ---- what the forms tell the operator ----
constexpr std::string_view kSessionNeeded = "A history record needs the date and letter of its session.";
constexpr std::string_view kMiscKept = "Ctrl-Enter saves the Misc data";
std::vector<std::string> loaded_notice(const SessionId& s) {
  const std::string date = platform::format_date_short(s.date);
  return {"Session " + std::string(platform::trim_left(date)) + ":" + s.letter.str() + " is the current session.",
          "Its history is replaced from the working files when it",
          "is merged again: change its candidates with Register",
          "Candidate (Session Activities), not here."};
}

// The sessions whose history a merge replaces from the working files: this station's current
// session and the one the working files hold (another station may have chosen it).
std::vector<SessionId> loaded_sessions(Program& p) {
  std::vector<SessionId> loaded;
  if (p.gSesDate != 0) loaded.push_back({p.gSesDate, p.gSesLetter});
  if (const std::optional<SessionId> held = frame::working_session(p)) loaded.push_back(*held);
  return loaded;
}

// The loaded session among the sessions an edit touches, if any.
std::optional<SessionId> loaded_among(Program& p, const std::vector<SessionId>& touched) {
  // This station's current session comes first in the list, so it is the one named when both
  // loaded sessions are touched.
  for (const SessionId& l : loaded_sessions(p)) {
    for (const SessionId& t : touched) {
      if (l == t) return l;
    }
  }
  return std::nullopt;
}

SessionId session_of(const CandidateRecord& c) { return {c.SesDate, c.SesLetter}; }

// The sessions a save touches: the one the record belonged to (change, delete) and the one it
// belongs to now (add, change).
std::vector<SessionId> touched_by(const Form& f, const CandidateRecord& now) {
  // A change gives two sessions, the same one twice if the record stays where it is. Moving a
  // record from 3/01/26 A to 6/15/26 A gives both, so the move is refused whichever of the two is
  // loaded.
  std::vector<SessionId> touched;
  if (f.request() != Action::Add) touched.push_back(session_of(f.reference_record<CandidateRecord>()));
  if (f.request() != Action::Delete) touched.push_back(session_of(now));
  return touched;
}

// ---- the save ----

// Before the step: the call sign, every element given and the session the record belongs to.
bool checks_before_save(Form& f) {
  if (f.request() == Action::Delete) return true;
  Program& p = f.p;
  if (!candidates::recheck_entries(f, Which::HistoryRecord)) return false;
  if (p.VIC.SesDate == 0 || p.VIC.SesLetter.blank()) {
    frame::show_notice(p, kSessionNeeded);
    f.go_to(p.VIC.SesDate == 0 ? "SesDate" : "SesLetter");
    return false;
  }
  return true;
}

// In the step, before the write: the loaded session's history is not edited here. Read inside
// the step, so that a session chosen at another station meanwhile is seen.
Step refuse_loaded_session(Form& f) {
  Program& p = f.p;
  const std::optional<SessionId> loaded = loaded_among(p, touched_by(f, p.VIC));
  if (!loaded) return frame::written();
  // The session is captured by value because the local it comes from is gone once this function
  // returns. The form is captured by reference and must still exist when the notice is shown.
  return frame::refused([&f, s = *loaded](Program& q) {
    frame::show_notice(q, loaded_notice(s));
    // After a refused delete there is no field to correct; otherwise the cursor goes to the date,
    // which the operator can change to another session.
    if (f.request() != Action::Delete) f.go_to("SesDate");
  });
}

// In the step, after the write: the counters of the session the record names. A record moved
// to another session is counted out of the first and into the second.
Step count_history_write(Form& f) {
  Program& p = f.p;
  const CandidateRecord before = f.reference_record<CandidateRecord>();
  const Action mode = f.request();
  if (mode != Action::Change || session_of(before) == session_of(p.VIC)) {
    return elements::UPDATECOUNTS(p, mode, before, p.VIC, Which::HistoryRecord);
  }
  Step out = elements::UPDATECOUNTS(p, Action::Delete, before, p.VIC, Which::HistoryRecord);
  if (out.end != frame::StepEnd::Written) return out;
  Step in = elements::UPDATECOUNTS(p, Action::Add, before, p.VIC, Which::HistoryRecord);
  if (in.end != frame::StepEnd::Written) return in;
  return frame::also_tell(std::move(out), std::move(in.tell));
}

// Where the cursor starts on a stored record: the first pending element, else the one after the
// last with a result, past what the held class covers.
std::string start_field(Form& f) {
  if (f.request() == Action::Add) return "Call";
  const CandidateRecord& c = f.p.VIC;
  // FIRSTELEM counts from 0 and the element fields from 1, hence the added 1. With "Wants" in
  // Elements[4] as the first pending element, the result is 5 and the cursor starts on 3A, unless
  // the held class covers it.
  const int first = elements::FIRSTELEM(c.Elements, 0) + 1;
  const int to = elements::VALIDELEM(first, elements::Direction::Forwards, c.Class);
  // Only 1 to 8 are elements. A result outside that range goes to the field before the row or the
  // one after it.
  if (to <= 0) return "Zip";
  if (to >= 9) return "DayPhone";
  return element_field(to);
}

// Returns true after showing the notice, so the caller must then not open the form.
bool loaded_row(Program& p) {
  const std::optional<SessionId> loaded = loaded_among(p, {session_of(p.VIC)});
  if (loaded) frame::show_notice(p, loaded_notice(*loaded));
  return loaded.has_value();
}

}  // namespace

// Only blank fields and a zero attempt are filled, so calling it again on the same record changes
// nothing.
void prepare_history_record(CandidateRecord& c) {
  auto given = [](auto& field, const char* value) {
    if (field.blank()) field = value;
  };
  for (store::Str<8>* cls : {&c.Class, &c.EffClass, &c.NewClass}) given(*cls, "None");
  for (store::Flag* f : {&c.Completed, &c.CsceState, &c.Req610, &c.Item4C, &c.Item4D, &c.Item4E, &c.Item4F, &c.Item6,
                         &c.FccReview}) {
    given(*f, "N");
  }
  for (store::Flag* f : {&c.Verified, &c.Item8, &c.VeSig1, &c.VeSig2, &c.VeSig3}) given(*f, "Y");
  given(c.VecInitials, "VET");
  if (c.Attempt == 0) c.Attempt = 1;
}

// ---- "Complete Candidate Database": box 20 x 80 ----
frame::BrowseDef history_list(Program& p) {
  // Counted when the list is built and after each form, never per key.
  auto total = std::make_shared<long>(p.VICTIMG().count());
  return {
      .file = store::FileId::Victimg,
      .key = 1,  // VIC:KEY1, last name
      .rows = 20,
      .cols = 80,
      .top = 1,
      .left = 1,
      .title = "Complete Candidate Database",
      .texts = {{4, 2, "Last Name            First Name     M      Call   Class    Session    Earned"},
                {17, 3, "Lookup Last Name:"},
                {17, 48, "Total Candidate Records:"}},
      .first_row = 5,
      .page_rows = 12,
      .bar_col = 2,
      .bar_width = 78,
      .draw_row =
          [](frame::Browse& b, int row) {
            const CandidateRecord& c = b.p.VIC;
            screen::Window& w = b.window();
            w.put(row, 2, c.LastName.str());
            w.put(row, 23, platform::first_chars(c.FirstName.view(), 14));
            w.put(row, 38, c.MI.str());
            w.put(row, 40, c.Suffix.str());
            w.put(row, 45, c.Call.str());
            w.put(row, 52, c.Class.str());
            w.put(row, 61, platform::format_date_short(c.SesDate));
            w.put(row, 70, c.SesLetter.str());
            w.put(row, 72, c.NewClass.str());
          },
      .draw_extra = [total](frame::Browse& b) { b.window().put(17, 73, fmt::format("{:<6}", *total)); },
      .update =
          [total](Program& q, Action request) {
            const frame::Ended e =
                request == Action::Add || !loaded_row(q) ? GLOVICTIM(q, request) : frame::Ended::Abandoned;
            *total = q.VICTIMG().count();
            return e;
          },
      .locator = frame::BrowseDef::Locator{17, 21, 20, [](Program& q, std::string_view text) { q.VIC.LastName = platform::upper(text); }},
      .keys = {{Key::Ins, {19, 3, "Ins to Add"}},
               {Key::Enter, {19, 31, "Enter to Modify"}},
               {Key::Del, {19, 62, "Del to Delete"}}},
      .help = "GALLVIC",
  };
}

void GLOVICTIMS(Program& p) {
  const frame::BrowseDef d = history_list(p);
  frame::run_browse(p, d);
}

// ---- "Add/Modify/Delete Candidate History Data": box 22 x 76 ----
frame::FormDef history_form(Program& p) {
  CandidateRecord& c = p.VIC;
  frame::FormDef d;
  d.file = store::FileId::Victimg;
  d.top = 1;
  d.left = 1;
  d.rows = 22;
  d.cols = 76;
  d.title = "Add/Modify/Delete Candidate History Data";
  d.message_row = 21;
  d.message_col = 24;
  d.help = "GLOVICTIM";
  d.texts = {{11, 32, "Element Status"}};
  d.fields = candidates::class_fields(c);
  const std::vector<frame::FieldDef> person = {
      {.name = "LastName", .label = {"Last Name", 7, 11}, .at = {8, 5}, .binding = frame::text_field(c.LastName, 20, Case::Upper)},
      {.name = "Suffix", .label = {"Suffix", 7, 29}, .at = {8, 30}, .binding = frame::text_field(c.Suffix, 4, Case::Upper)},
      {.name = "FirstName", .label = {"First Name", 7, 41}, .at = {8, 38}, .binding = frame::text_field(c.FirstName, 16, Case::Upper)},
      {.name = "MI", .label = {"M", 7, 56}, .at = {8, 56}, .binding = frame::text_field(c.MI, 1, Case::Upper)},
      {.name = "BirthDate", .label = {"Date Of Birth", 7, 61}, .at = {8, 63},
       .binding = candidates::birth_date_field(p, c.BirthDate)},
      {.name = "Address", .label = {"Address", 9, 17}, .at = {10, 5}, .binding = frame::text_field(c.Address, 32, Case::Upper)},
      {.name = "City", .label = {"City", 9, 46}, .at = {10, 39}, .binding = frame::text_field(c.City, 20)},
      {.name = "State", .label = {"ST", 9, 60}, .at = {10, 60}, .binding = frame::text_field(c.State, 2, Case::Upper)},
      {.name = "Zip", .label = {"Zipcode", 9, 64}, .at = {10, 65}, .binding = frame::zip_field(c.Zip)},
  };
  d.fields.insert(d.fields.end(), person.begin(), person.end());
  for (frame::FieldDef& e :
       candidates::element_fields(p, 12, 13, kElementCols, "Zip", "DayPhone", Which::HistoryRecord)) {
    e.help = "GLOELEMENTS";
    d.fields.push_back(std::move(e));
  }
  const std::vector<frame::FieldDef> phones = {
      {.name = "DayPhone", .label = {"Day Phone:", 14, 3}, .at = {14, 13}, .binding = frame::phone_field(c.DayPhone)},
      {.name = "NightPhone", .label = {"Night Phone:", 14, 48}, .at = {14, 61}, .binding = frame::phone_field(c.NightPhone)},
  };
  d.fields.insert(d.fields.end(), phones.begin(), phones.end());
  for (frame::FieldDef& f : candidates::state_fields(c)) d.fields.push_back(std::move(f));
  const std::vector<frame::FieldDef> session_and_fee = {
      {.name = "SesDate", .label = {"Session  :", 16, 3}, .at = {16, 13}, .binding = frame::date_field(c.SesDate),
       .help = "GLOSESSION"},
      {.name = "SesLetter", .label = {":", 16, 21}, .at = {16, 22}, .binding = frame::text_field(c.SesLetter, 1, Case::Upper),
       .help = "GLOSESSION"},
      {.name = "FeePaid", .label = {"Fee Paid:", 16, 28}, .at = {16, 37}, .binding = frame::money_field(c.FeePaid, frame::kAmountWidth)},
      {.name = "Verified", .label = {"Identity Verified:", 16, 47}, .at = {16, 65},
       .binding = frame::choice_field(c.Verified, candidates::kVerifiedChoices, {69, 71, 73}, 1), .help = "VERIFIED"},
  };
  d.fields.insert(d.fields.end(), session_and_fee.begin(), session_and_fee.end());
  for (frame::FieldDef& f : candidates::signer_and_notes_fields(c, examiners::SignedFor::HistoryRecord)) {
    d.fields.push_back(std::move(f));
  }
  d.hot_keys = candidates::element_jump_keys("DayPhone");
  frame::add_keys(d, {{Key::alt('l'), {21, 3, "Alt-L Lookup City"},
                       [](Form& f) { places::LOOKUPVICLOC(f.p, places::Place::HistoryRecord); }},
                      {Key::alt('m'), {21, 58, "Alt-M for Misc"}, [](Form& f) {
                         if (GLOBALFUNKY(f.p, f.request()) == frame::Ended::Done) f.message(kMiscKept);
                       }}});
  d.start_at = start_field;
  d.before_step = checks_before_save;
  d.before_write = refuse_loaded_session;
  d.written_in_step = count_history_write;
  return d;
}

frame::Ended GLOVICTIM(Program& p, Action request) {
  if (request != Action::Add && request != Action::Change && request != Action::Delete) return frame::Ended::Abandoned;
  if (request == Action::Add) prepare_history_record(p.VIC);
  p.gNewEl = p.VIC.Elements;
  const frame::FormDef d = history_form(p);
  return frame::run_form(p, d, request);
}

// ---- "Miscellaneous Candidate/Electronic Filing History Data": box 20 x 76 ----
frame::FormDef history_items_form(CandidateRecord& c) {
  frame::FormDef d;
  d.file = store::FileId::Victimg;
  // The history record form writes what this form edits, with its own fields, as one record.
  d.record = false;
  d.rows = 20;
  d.cols = 76;
  d.title = "Miscellaneous Candidate/Electronic Filing History Data";
  d.message_row = 19;
  d.message_col = 24;
  d.help = "FUNKY";
  candidates::filing_item_fields(d, c);
  // Opened from the history record form, on its buffer.
  d.nested = true;
  return d;
}

frame::Ended GLOBALFUNKY(Program& p, Action request) {
  if (request != Action::Add && request != Action::Change) return frame::Ended::Abandoned;
  const frame::FormDef d = history_items_form(p.VIC);
  return frame::run_form(p, d, request);
}

}  // namespace koba::history
