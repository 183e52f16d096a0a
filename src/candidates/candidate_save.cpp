/*
 * Builds the field lists for forms that edit a candidate record and supplies the functions that
 * run around its save. The builders bind fields and their checks to the record by reference, so
 * that record has to outlive the form made from them. A save works on the shared record p.HAM:
 * install_candidate_save hooks in the checks that may refuse it, the settling of dependent values,
 * the counting and the notes rule, in that order. Element checks also share p.gNewEl, which is
 * loaded from the record before they run.
 */
#include "candidates/candidate_save.h"


#include "callsigns/call_rules.h"
#include "callsigns/callsign.h"
#include "elements/classes.h"
#include "elements/counts.h"
#include "elements/entry.h"
#include "examiners/attending.h"
#include "fees/fees.h"
#include "frame/session_record.h"
#include "frame/messages.h"
#include "platform/dates.h"

namespace koba::candidates {

using elements::Which;
using frame::Action;
using frame::Form;
using frame::Leave;
using frame::Program;
using screen::Key;

frame::FormDef candidate_form_box(std::string help) {
  frame::FormDef d;
  d.file = store::FileId::Victims;
  d.top = 1;
  d.left = 1;
  d.rows = 22;
  d.cols = 76;
  d.title = "Add/Modify/Delete a Candidate";
  d.title_col = 25;
  d.message_row = 21;
  d.message_col = 24;
  d.help = std::move(help);
  return d;
}

std::string element_field(int n) { return "El" + std::string(elements::kElements[static_cast<std::size_t>(n - 1)].name); }

// The record is chosen once, HAM for the session candidate and otherwise VIC, and the lambdas hold
// it by reference, so they see what the cursor has just left in it. They hold n, before and after
// by value, since those end with this call.
std::vector<frame::FieldDef> element_fields(Program& p, int label_row, int row, const std::array<int, 8>& cols,
                                            std::string before, std::string after, Which which) {
  const bool session_candidate = which == Which::SessionCandidate;
  store::CandidateRecord& record = session_candidate ? p.HAM : p.VIC;
  std::vector<frame::FieldDef> fields;
  for (int n = 1; n <= 8; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    fields.push_back(
        {.name = element_field(n),
         .label = {std::string(elements::kElements[i].name), label_row, cols[i] + 3},
         .at = {row, cols[i]},
         .binding = frame::text_field(record.Elements[i]),
         .check = [n, which, session_candidate, &record](Form& f) {
           Program& q = f.p;
           // CHECKELEM is handed no value, only the element number and the record kind, so the row
           // is copied to gNewEl first. recheck_entries loads it the same way.
           q.gNewEl = record.Elements;
           const bool blank = q.gNewEl[static_cast<std::size_t>(n - 1)].blank();
           // Here 0 means refused, the opposite of NGCALL, NGVE and check_elements, where 0 means
           // accepted. A blank value skips the check, so an entry can be cleared; the effective
           // class is still worked out after that, because clearing may change it.
           if (!blank && elements::CHECKELEM(q, n, which) == 0) return Leave::stay();
           if (session_candidate) (void)elements::EFFCLASS(q);
           return Leave::next();
         },
         .help = "ELEMENTS",
         .arrive = [n, before, after, &record](Form&, Key moved_by) -> std::string {
           // VALIDELEM names the element to land on. For n = 3, a result of 3 stays (empty
           // string), 5 moves on to the fifth element's field, 0 or less leaves the row to before
           // and 9 or more to after.
           const int to = elements::VALIDELEM(n, elements::direction_of(moved_by), record.Class);
           if (to == n) return {};
           if (to <= 0) return before;
           if (to >= 9) return after;
           return element_field(to);
         }});
  }
  return fields;
}

std::vector<frame::FieldDef> class_fields(store::CandidateRecord& c) {
  const std::vector<std::string> classes = elements::class_choices(elements::Held::Yes);
  const std::vector<std::string> with_extra = elements::class_choices(elements::Held::No);
  // Columns pair with choices by position. The held class leaves out the last column, 70, and uses
  // the six from 27 to 61; the effective and new classes use all seven. A choice added to either
  // list needs its column here.
  const std::vector<int> class_cols = {27, 32, 39, 44, 53, 61, 70};
  return {
      {.name = "Call", .label = {"Call:", 4, 3}, .at = {4, 11}, .binding = frame::text_field(c.Call, 6, frame::Case::Upper),
       .check = callsigns::call_sign_check(c.Call)},
      {.name = "Class", .label = {":", 4, 17}, .at = {4, 18},
       .binding = frame::choice_field(c.Class, classes, {class_cols.begin(), class_cols.end() - 1}, 8)},
      {.name = "EffClass", .label = {"Effective     :", 5, 3}, .at = {5, 18},
       .binding = frame::choice_field(c.EffClass, with_extra, class_cols, 8)},
      {.name = "NewClass", .label = {"New Class     :", 6, 3}, .at = {6, 18},
       .binding = frame::choice_field(c.NewClass, with_extra, class_cols, 8)},
  };
}

std::vector<frame::FieldDef> state_fields(store::CandidateRecord& c) {
  return {
      {.name = "Completed", .label = {"Completed:", 15, 3}, .at = {15, 13},
       .binding = frame::choice_field(c.Completed, kNoYes, {17, 19}, 1)},
      {.name = "CsceState", .label = {"CSCE Issued:", 15, 28}, .at = {15, 40},
       .binding = frame::choice_field(c.CsceState, kPrintStates, {43, 45, 47}, 1)},
      {.name = "Req610", .label = {"610 Required:", 15, 52}, .at = {15, 65},
       .binding = frame::choice_field(c.Req610, kPrintStates, {69, 71, 73}, 1)},
  };
}

std::vector<frame::FieldDef> signer_and_notes_fields(store::CandidateRecord& c, examiners::SignedFor signed_for) {
  struct Signer {
    const char* name;
    frame::Label label;
    int col;
    store::Call& call;
  };
  const Signer signers[] = {
      {"CsceVE1", {"CSCE VE's :", 17, 3}, 14, c.CsceVE1}, {"CsceVE2", {}, 21, c.CsceVE2},
      {"CsceVE3", {}, 28, c.CsceVE3},                     {"VE610_1", {"610 VE's :", 17, 44}, 54, c.VE610_1},
      {"VE610_2", {}, 61, c.VE610_2},                     {"VE610_3", {}, 68, c.VE610_3},
  };
  std::vector<frame::FieldDef> fields;
  for (const Signer& s : signers) {
    // The check has to refer to the record's own field. The signers array ends with this function,
    // while the lambda lives on in the form.
    store::Call& call = s.call;
    fields.push_back({.name = s.name, .label = s.label, .at = {17, s.col},
                      .binding = frame::text_field(call, 6, frame::Case::Upper),
                      .check = [&call, signed_for](Form& f) {
                        return examiners::NGVE(f.p, signed_for, call.view()) == 0 ? Leave::next() : Leave::stay();
                      }});
  }
  for (frame::FieldDef& f : application_fields(c, {{"FRN:", 18, 44}, {18, 52}, {"E-mail:", 19, 44}, {19, 52}, 23})) {
    fields.push_back(std::move(f));
  }
  fields.push_back({.name = "Notes", .label = {"Notes:", 18, 3}, .at = {18, 10}, .binding = frame::memo_field(c.Notes, 2)});
  return fields;
}

std::vector<frame::FieldDef> application_fields(store::CandidateRecord& c, const ApplicationPlaces& at) {
  // Makes a refusal handler for one message: beep, notice, cursor kept. The captured string_view
  // does not own its text, so pass only text that outlives the form, as the two constants used
  // below do.
  auto told = [](std::string_view message) {
    return [message](Form& f) {
      f.p.beep();
      frame::show_notice(f.p, message);
      return Leave::stay();
    };
  };
  return {
      {.name = "FRN", .label = at.frn_label, .at = at.frn, .binding = frame::text_field(c.FRN),
       .check = [&c, bad = told(kBadFrn)](Form& f) { return callsigns::valid_frn(c.FRN.view()) ? Leave::next() : bad(f); },
       .help = "FRN"},
      {.name = "Email", .label = at.email_label, .at = at.email, .binding = frame::text_field(c.Email, at.email_shown),
       .check = [&c, bad = told(kBadEmail)](Form& f) { return callsigns::valid_email(c.Email.view()) ? Leave::next() : bad(f); },
       .help = "FRN"},
  };
}

frame::LeaveCheck signer_check(store::Call& call) {
  return [&call](Form& f) {
    return examiners::NGVE(f.p, examiners::SignedFor::SessionCandidate, call.view()) == 0 ? Leave::next() : Leave::stay();
  };
}

std::vector<frame::HotKey> element_jump_keys(std::string f10_field) {
  std::vector<frame::HotKey> keys;
  for (int n = 1; n <= 8; ++n) {
    // Relies on the function keys having consecutive values: n = 1 gives F2, n = 4 gives F5 and n
    // = 8 gives F9.
    keys.push_back({Key(Key::F2 + n - 1), [n](Form& f) { f.go_to(element_field(n)); }});
  }
  keys.push_back({Key(Key::F10), [f10_field](Form& f) { f.go_to(f10_field); }});
  return keys;
}

frame::Binding birth_date_field(Program& p, store::Long& date) {
  frame::Binding b = frame::date_field(date);
  // The ordinary parser is copied into read before b.parse is replaced, so the new one wraps it
  // instead of calling itself. It runs first because the correction works on the date it has
  // stored; text it rejects is never corrected.
  b.parse = [read = b.parse, &p, &date](const std::string& text) {
    if (!read(text)) return false;
    date = birth_date_not_after(date, p.today());
    return true;
  };
  return b;
}

store::Long birth_date_not_after(store::Long date, store::Long today) {
  // Today itself counts as a possible birth date. With today 15 June 2026, a date of 15 June 2026
  // stays and 16 June 2026 becomes 16 June 1926.
  if (date <= today) return date;
  const platform::Ymd d = platform::ymd_from_day(date);
  return platform::day_from_ymd(d.year - 100, d.month, d.day);
}

bool recheck_entries(Form& f, Which which) {
  Program& p = f.p;
  const store::CandidateRecord& c = which == Which::SessionCandidate ? p.HAM : p.VIC;
  if (callsigns::NGCALL(p, c.Call.view()) != 0) {
    f.go_to("Call");
    return false;
  }
  p.gNewEl = c.Elements;
  // The result is the number of the first refused element, or 0 when none is, so it can be turned
  // straight into the name of the field to go to.
  if (const int refused = elements::check_elements(p, which); refused != 0) {
    f.go_to(element_field(refused));
    return false;
  }
  return true;
}

bool checks_before_save(Form& f, EffectiveClass effective) {
  if (f.request() == Action::Delete) return true;
  Program& p = f.p;
  if (!recheck_entries(f, Which::SessionCandidate)) return false;
  // A form that edits the effective class passes AsEntered, and working it out here would
  // overwrite the choice. The fee comes last, so it is not asked for while an entry is still
  // refused.
  if (effective == EffectiveClass::Worked) (void)elements::EFFCLASS(p);
  fees::collect_fee(p);
  return true;
}

frame::Step prepare_candidate_write(Form& f) { return settle_for_write(f.p, f.request()); }

frame::Step count_candidate_write(Form& f) { return count_write(f.p, f.request(), f.reference_record<store::CandidateRecord>()); }

frame::Step settle_for_write(Program& p, Action request) {
  if (request == Action::Delete) return frame::written();
  elements::settle_new_class(p.HAM);
  // Class must be "None" before EFFCLASS runs, as that works from HAM. This happens for AsEntered
  // forms too, so an effective class chosen for a candidate without a call sign is worked out
  // again.
  if (p.HAM.Call.blank()) {
    p.HAM.Class = "None";
    (void)elements::EFFCLASS(p);
  }
  if (!form_610_made(p.HAM)) p.HAM.VE610_1 = p.HAM.VE610_2 = p.HAM.VE610_3 = "";
  return frame::written();
}

frame::Step count_write(Program& p, Action request, const store::CandidateRecord& before) {
  return elements::UPDATECOUNTS(p, request, before, p.HAM, Which::SessionCandidate);
}

bool form_610_made(const store::CandidateRecord& c) { return c.Req610 == "Y" || c.Req610 == "P"; }

std::string candidate_saved(Form& f) {
  // An empty string lets the form finish, and a field name sends it back there. The delete test
  // comes first, so no message about notes appears for a record that is gone.
  if (f.request() == Action::Delete || SANITYCHECK(f.p)) return {};
  return "Notes";
}

void install_candidate_save(frame::FormDef& d, SaveChecks checks, EffectiveClass effective) {
  d.working_files = frame::WorkingFiles::Checked;
  d.before_write = prepare_candidate_write;
  d.written_in_step = count_candidate_write;
  // With WriteOnly, before_step and after_write keep whatever the form definition already had, and
  // effective is not used.
  if (checks == SaveChecks::Checked) {
    d.before_step = [effective](Form& f) { return checks_before_save(f, effective); };
    d.after_write = candidate_saved;
  }
}

// Zero means the session does not number its candidates, while nullopt means the file could not be
// read; callers must keep the two apart. With SeqMax 5 and the numbers 1, 2, 4, 5 read in that
// order, the search goes round from 5, passes the held 1 and 2, and gives 3.
std::optional<store::Byte> next_sequence_number(Program& p) {
  if (p.SES.SeqMax <= 0) return store::Byte{0};
  frame::SequenceNumbers numbers(p.SES.SeqMax);
  {
    // Record numbers grow with the adds: in physical order the last number held is the one
    // given last.
    store::OwnRecord<store::CandidateRecord> c(p.store, store::FileId::Victims);
    c.file.set_physical();
    while (c.file.next()) {
      if (c.record.SesDate == p.gSesDate && c.record.SesLetter == p.gSesLetter) numbers.hold(c.record.SeqNo);
    }
    // The loop ends both at the end of the file and on a read error. Only NotAvailable counts as
    // the end; after another error the held numbers may be incomplete, and a number drawn from
    // them could be a duplicate.
    if (c.file.error() != store::Err::NotAvailable) return std::nullopt;
  }
  return static_cast<store::Byte>(numbers.next());
}

bool SANITYCHECK(Program& p) {
  if (!(p.HAM.Verified == "*") || !p.HAM.Notes.blank()) return true;
  frame::ERRPROC(p, frame::Msg::NotesNeeded);
  return false;
}

}  // namespace koba::candidates
