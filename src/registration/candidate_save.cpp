/*
 * Supplies what the candidate forms share: the form box, the element fields and jump keys, the
 * checks before a save and the steps around the write. install_candidate_save() hooks those steps
 * into a form, which works on the candidate in p.HAM. Checks that look at elements first copy
 * HAM.Elements to gNewEl, so that the two agree when CHECKELEM runs. A delete passes through the
 * same hooks but skips the checks, the fee and the changes to the record.
 */
#include "registration/candidate_save.h"

#include "candidates/callsign.h"
#include "elements/classes.h"
#include "elements/counts.h"
#include "elements/entry.h"
#include "examiners/attending.h"
#include "fees/fees.h"
#include "frame/messages.h"
#include "platform/dates.h"

namespace koba::registration {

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

// Takes n from 1 to 8; it indexes the table unchecked at n - 1.
std::string element_field(int n) { return "El" + std::string(elements::kElements[static_cast<std::size_t>(n - 1)].name); }

std::vector<frame::FieldDef> element_fields(Program& p, int label_row, int row, const std::array<int, 8>& cols,
                                            std::string before, std::string after) {
  std::vector<frame::FieldDef> fields;
  for (int n = 1; n <= 8; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    fields.push_back(
        {.name = element_field(n),
         .label = {std::string(elements::kElements[i].name), label_row, cols[i] + 3},
         .at = {row, cols[i]},
         .binding = frame::text_field(p.HAM.Elements[i]),
         .check = [n](Form& f) {
           Program& q = f.p;
           q.gNewEl = q.HAM.Elements;
           const bool blank = q.gNewEl[static_cast<std::size_t>(n - 1)].blank();
           // A cleared element skips CHECKELEM, but EFFCLASS still runs on the elements that are
           // left.
           if (!blank && elements::CHECKELEM(q, n, Which::SessionCandidate) == 0) return Leave::stay();
           (void)elements::EFFCLASS(q);
           return Leave::next();
         },
         .help = "ELEMENTS",
         .arrive = [n, before, after](Form& f, Key moved_by) -> std::string {
           // VALIDELEM names the element to land on, given the direction of the key: n itself
           // stays here, 0 or less leaves the row for `before`, 9 or more for `after`.
           const int to = elements::VALIDELEM(n, elements::direction_of(moved_by), f.p.HAM.Class);
           if (to == n) return {};
           if (to <= 0) return before;
           if (to >= 9) return after;
           return element_field(to);
         }});
  }
  return fields;
}

// The check keeps a reference, so `call` must outlive the form that uses it.
frame::LeaveCheck signer_check(store::Call& call) {
  return [&call](Form& f) { return examiners::NGVE(f.p, 1, call.view()) == 0 ? Leave::next() : Leave::stay(); };
}

std::vector<frame::HotKey> element_jump_keys(std::string f10_field) {
  std::vector<frame::HotKey> keys;
  for (int n = 1; n <= 8; ++n) {
    // Element 1 is on F2 and element 8 on F9, which needs these keys to have consecutive values.
    keys.push_back({Key(Key::F2 + n - 1), [n](Form& f) { f.go_to(element_field(n)); }});
  }
  keys.push_back({Key(Key::F10), [f10_field](Form& f) { f.go_to(f10_field); }});
  return keys;
}

frame::Binding birth_date_field(Program& p, store::Long& date) {
  frame::Binding b = frame::date_field(date);
  // The original parser is captured before b.parse is replaced, and `p` and `date` by reference,
  // so both must outlive the binding. A birth date after today goes back a century: with today in
  // 2024, 2031 becomes 1931, while today's own date stays.
  b.parse = [read = b.parse, &p, &date](const std::string& text) {
    if (!read(text)) return false;
    if (date > p.today()) {
      const platform::Ymd d = platform::ymd_from_day(date);
      date = platform::day_from_ymd(d.year - 100, d.month, d.day);
    }
    return true;
  };
  return b;
}

// Stops at the first failure with the cursor on the field at fault. The fee comes last, so a save
// refused here collects nothing.
bool checks_before_save(Form& f, EffectiveClass effective) {
  if (f.request() == Action::Delete) return true;
  Program& p = f.p;
  if (candidates::NGCALL(p, p.HAM.Call.view()) != 0) {
    f.go_to("Call");
    return false;
  }
  p.gNewEl = p.HAM.Elements;
  for (int n = 1; n <= 8; ++n) {
    if (p.gNewEl[static_cast<std::size_t>(n - 1)].blank()) continue;
    if (elements::CHECKELEM(p, n, Which::SessionCandidate) == 0) {
      f.go_to(element_field(n));
      return false;
    }
  }
  if (effective == EffectiveClass::Worked) (void)elements::EFFCLASS(p);
  fees::collect_fee(p);
  return true;
}

frame::Step prepare_candidate_write(Form& f) {
  Program& p = f.p;
  if (f.request() == Action::Delete) return frame::written();
  // A candidate without a call sign is always stored with class "None"; EFFCLASS is called after
  // that change, not before it.
  elements::settle_new_class(p.HAM);
  if (p.HAM.Call.blank()) {
    p.HAM.Class = "None";
    (void)elements::EFFCLASS(p);
  }
  return frame::written();
}

frame::Step count_candidate_write(Form& f) {
  return elements::UPDATECOUNTS(f.p, f.request(), f.reference_record<store::CandidateRecord>(), f.p.HAM,
                                Which::SessionCandidate);
}

std::string candidate_saved(Form& f) {
  if (f.request() == Action::Delete || SANITYCHECK(f.p)) return {};
  // The record is already written here, so a failed check cannot hold it back. The action becomes
  // Change so that the next save does not add it again, and the name of the field to complete is
  // returned.
  f.p.gAction = Action::Change;
  return "Notes";
}

// Without SaveChecks::Checked the counts are still updated, but no fee is collected and neither
// the call sign, the elements nor the notes are checked.
void install_candidate_save(frame::FormDef& d, SaveChecks checks, EffectiveClass effective) {
  d.working_files = frame::WorkingFiles::Checked;
  d.before_write = prepare_candidate_write;
  d.written_in_step = count_candidate_write;
  if (checks == SaveChecks::Checked) {
    d.before_step = [effective](Form& f) { return checks_before_save(f, effective); };
    d.after_write = candidate_saved;
  }
}

// True means in order: a candidate marked "*" in Verified must have notes.
bool SANITYCHECK(Program& p) {
  if (!(p.HAM.Verified == "*") || !p.HAM.Notes.blank()) return true;
  frame::ERRPROC(p, 23);
  return false;
}

}  // namespace koba::registration
