#include "sessions/session_form.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "callsigns/callsign.h"
#include "examiners/vec_list.h"
#include "frame/key_help.h"
#include "frame/messages.h"
#include "sessions/warnings.h"
#include "sessions/working_set.h"
#include "slots/code_slots.h"
#include "slots/slot_table.h"

namespace koba::sessions {

using frame::FieldDef;
using frame::Form;
using frame::Leave;
using frame::Program;

bool valid_session_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string slot_field(int k, SlotPart part) {
  // The order must match the enumerators of SlotPart, whose value is the index: slot_field(3,
  // SlotPart::Wpm) gives "SlotWpm3".
  static constexpr const char* kParts[] = {"SlotTime", "SlotWpm", "SlotMax"};
  return kParts[static_cast<int>(part)] + std::to_string(k);
}

namespace {

// One row for each of the four slots side by side on a screen line: the columns of its time, speed
// and maximum.
constexpr int kSlotCols[4][3] = {{6, 13, 17}, {24, 31, 35}, {42, 49, 53}, {60, 67, 71}};

// The letter: a capital or a digit, and with the date no other session's pair.
frame::LeaveCheck letter_check(const store::SessionRecord& s) {
  const frame::LeaveCheck duplicate = frame::unique_key_check(1);
  return [duplicate, &s](Form& f) {
    if (!valid_session_letter(s.Letter.first())) {
      f.message("USE A LETTER A-Z OR A DIGIT");
      f.p.beep();
      return Leave::stay();
    }
    return duplicate(f);
  };
}

frame::LeaveCheck slot_count_check(store::SessionRecord& s) {
  return [&s](Form& f) {
    if (s.Slots < 0 || s.Slots > slots::kMaxSlots) {
      f.p.beep();
      return Leave::stay();
    }
    if (!slots::slot_count_entered(s, f.p.DEF)) return Leave::complete();
    return Leave::next();
  };
}

// The slot table is settled in the save's own step, so that no stored record has its count below
// an occupied slot or a slot in use closed: past the count, a slot holding candidates raises the
// count to it, any other is cleared; every closed slot in use is opened again. A raised count is
// told (message 12) once the save has committed, and the form stays open on the table.
struct SlotsSettled {
  bool occupied = false;
};

std::string tell_occupied_slots(Form& f, SlotsSettled& settled) {
  if (!settled.occupied) return {};
  settled.occupied = false;
  frame::ERRPROC(f.p, frame::Msg::SlotsHoldCandidates);
  return slot_field(16, SlotPart::Max);
}

// A deleted session takes its candidates out of the history, in the same step as the record
// itself; the working files go too when they hold that session.
frame::Step delete_with_history(Form& f, const store::SessionRecord& s) {
  Program& p = f.p;
  const SessionId id = frame::session_of(s);
  screen::Window w(p.screen(), 6, 46, screen::kMenuAttr, screen::Frame::Double);
  w.put_centred(3, "Deleting associated candidate");
  w.put_centred(4, "records for this session.  Please Wait...");
  p.console.show();
  frame::Step deleted = delete_history_of(p, id);
  if (deleted.end == frame::StepEnd::Written) {
    const auto working = working_session(p);
    if (working && *working == id) deleted = empty_working_files(p);
  }
  return deleted;
}

// Candidates placed in a slot whose start time the form changed are given the slot's new time in
// the save's step: a value naming the slot by its old time no longer matches it (message 13), and
// every later save of those candidates would stop there. Only the working files' candidates are
// checked against the slots; a session they do not hold is left alone.
frame::Step follow_slot_times(Form& f, const store::SessionRecord& now) {
  Program& p = f.p;
  if (f.request() != frame::Action::Change) return frame::written();
  const store::SessionRecord before = f.reference_record<store::SessionRecord>();
  if (before.Date != now.Date || !(before.Letter == now.Letter)) return frame::written();
  std::array<bool, slots::kMaxSlots> moved{};
  bool any = false;
  for (std::size_t i = 0; i < moved.size(); ++i) {
    moved[i] = before.SlotTime[i] != now.SlotTime[i] && now.SlotTime[i] != 0;
    any = any || moved[i];
  }
  const auto working = working_session(p);
  if (!any || !working || !(*working == SessionId{now.Date, now.Letter})) return frame::written();
  auto moved_slot = [&](const store::Str<8>& value) {
    if (!slots::is_slot_value(value)) return 0;
    const int k = slots::slot_number(value);
    return k >= 1 && k <= slots::kMaxSlots && moved[static_cast<std::size_t>(k - 1)] ? k : 0;
  };
  store::OwnRecord<store::CandidateRecord> candidate(p.store, store::FileId::Victims);
  store::RecordFile& candidates = candidate.file;
  std::vector<store::RecNo> placed;
  candidates.set_physical();
  while (candidates.next()) {
    for (int n = 0; n < 3; ++n) {
      if (moved_slot(candidate.record.Elements[static_cast<std::size_t>(n)]) != 0) {
        placed.push_back(candidates.recno());
        break;
      }
    }
  }
  frame::Step s = candidates.error() == store::Err::NotAvailable ? frame::written() : frame::failed(candidates);
  for (std::size_t i = 0; i < placed.size() && s.end == frame::StepEnd::Written; ++i) {
    candidates.hold(store::Wait::No);
    if (!candidates.get_recno(placed[i])) {
      s = frame::failed(candidates);
      break;
    }
    for (store::Str<8>& value : std::span(candidate.record.Elements).first(3)) {
      if (const int k = moved_slot(value); k != 0) value = slots::slot_text(now, k);
    }
    s = frame::checked(candidates.put(), candidates);
  }
  return s;
}

// What the form edits; everything else (the counters, the examiner list, the slots' places and
// states) is kept by the stations' saves and the status line while the form is open.
// It must name every member the fields of session_form() below edit: one left out would be
// taken from the stored record at a save that meets another station's change.
void copy_form_members(const void* from, void* to) {
  // The void pointers carry no type, so both must point to session records.
  const auto& a = *static_cast<const store::SessionRecord*>(from);
  auto& b = *static_cast<store::SessionRecord*>(to);
  b.Date = a.Date;
  b.Letter = a.Letter;
  b.Fee = a.Fee;
  b.Liaison = a.Liaison;
  b.Retained = a.Retained;
  b.CsceVE1 = a.CsceVE1;
  b.CsceVE2 = a.CsceVE2;
  b.CsceVE3 = a.CsceVE3;
  b.VE610_1 = a.VE610_1;
  b.VE610_2 = a.VE610_2;
  b.VE610_3 = a.VE610_3;
  b.Vec = a.Vec;
  b.City = a.City;
  b.State = a.State;
  b.CallDistrict = a.CallDistrict;
  b.Sponsor = a.Sponsor;
  b.VecReceipt = a.VecReceipt;
  b.SeqMax = a.SeqMax;
  b.Slots = a.Slots;
  b.SlotTime = a.SlotTime;
  b.SlotWpm = a.SlotWpm;
  // No field is bound to this member; listed here, the form's value is kept with the slot values
  // at such a save.
  b.SlotPreset = a.SlotPreset;
  b.SlotMax = a.SlotMax;
}

}  // namespace

frame::FormDef session_form(store::SessionRecord& s) {
  frame::FormDef d;
  d.file = store::FileId::Session;
  d.rows = 19;
  d.cols = 74;
  d.title = "Create/Modify/Delete Session";
  d.message_row = 18;
  d.message_col = 23;
  d.help = "GETSESSION";
  d.texts = {{10, 28, "History Deleted:"},
             {12, 3, "#  Time WPM Max   #  Time WPM Max   #  Time WPM Max   #  Time WPM Max"}};
  using frame::Case;
  d.fields = {
      {.name = "Date", .label = {"Date        :", 4, 3}, .at = {4, 17}, .binding = frame::date_field(s.Date)},
      {.name = "Letter", .label = {":", 4, 25}, .at = {4, 26}, .binding = frame::text_field(s.Letter, 1, Case::Upper),
       .check = letter_check(s), .help = "SESSID  "},
      {.name = "Fee", .label = {"Session Fee :", 4, 51}, .at = {4, 65}, .binding = frame::money_field(s.Fee, frame::kAmountWidth),
       .help = "SESFEE  "},
      {.name = "Liaison", .label = {"Liaison     :", 5, 3}, .at = {5, 17},
       .binding = frame::text_field(s.Liaison, 6, Case::Upper), .check = callsigns::call_sign_check(s.Liaison),
       .help = "LIAISON "},
      {.name = "Retained", .label = {"Retained    :", 5, 51}, .at = {5, 65}, .binding = frame::money_field(s.Retained, frame::kAmountWidth),
       .help = "RETAIN"},
      {.name = "CsceVE1", .label = {"CSCE VE's   :", 6, 3}, .at = {6, 17}, .binding = frame::text_field(s.CsceVE1, 6, Case::Upper)},
      {.name = "CsceVE2", .at = {6, 24}, .binding = frame::text_field(s.CsceVE2, 6, Case::Upper)},
      {.name = "CsceVE3", .at = {6, 31}, .binding = frame::text_field(s.CsceVE3, 6, Case::Upper)},
      {.name = "VE610_1", .label = {"610 VE's    :", 7, 3}, .at = {7, 17}, .binding = frame::text_field(s.VE610_1, 6, Case::Upper)},
      {.name = "VE610_2", .at = {7, 24}, .binding = frame::text_field(s.VE610_2, 6, Case::Upper)},
      {.name = "VE610_3", .at = {7, 31}, .binding = frame::text_field(s.VE610_3, 6, Case::Upper)},
      {.name = "Vec", .label = {"VEC:", 7, 51}, .at = {7, 56}, .binding = frame::text_field(s.Vec, 16),
       .check = frame::lookup_check(
           store::FileId::VecList, 1, [&s](Program& q) { q.VEC.Name = s.Vec.view(); },
           [&s](Program& q) { s.Vec = q.VEC.Name.view(); }, examiners::VECLIST)},
      {.name = "City", .label = {"Location    :", 8, 3}, .at = {8, 17}, .binding = frame::text_field(s.City, 24),
       .help = "SESSLOC "},
      {.name = "State", .label = {",", 8, 42}, .at = {8, 43}, .binding = frame::text_field(s.State, 2, Case::Upper)},
      {.name = "CallDistrict", .label = {"Call District:", 8, 52}, .at = {8, 67},
       .binding = frame::text_field(s.CallDistrict, 2, Case::Upper), .check = callsigns::call_area_check(s.CallDistrict)},
      {.name = "Sponsor", .label = {"Sponsor     :", 9, 3}, .at = {9, 17}, .binding = frame::text_field(s.Sponsor, 32),
       .help = "SESSPONS"},
      {.name = "VecReceipt", .label = {"VEC Receipt:", 9, 52}, .at = {9, 65}, .binding = frame::date_field(s.VecReceipt)},
      {.name = "SeqMax", .label = {"Sequence Max:", 11, 4}, .at = {11, 18}, .binding = frame::number_field(s.SeqMax, 3),
       .help = "SEQWRAP "},
      {.name = "Slots", .label = {"Code slots:", 11, 53}, .at = {11, 65}, .binding = frame::number_field(s.Slots, 3),
       .check = slot_count_check(s), .help = "CWSLOTS"},
  };
  for (int k = 1; k <= 16; ++k) {
    const auto i = static_cast<std::size_t>(k - 1);
    const int row = 13 + (k - 1) / 4;
    const int* cols = kSlotCols[(k - 1) % 4];
    const std::string number = std::to_string(k) + ")";
    d.fields.push_back({.name = slot_field(k, SlotPart::Time),
                        .label = {number, row, cols[0] - 1 - static_cast<int>(number.size())},
                        .at = {row, cols[0]},
                        .binding = frame::time_field(s.SlotTime[i], false),
                        .help = "CWSLOTS"});
    d.fields.push_back({.name = slot_field(k, SlotPart::Wpm),
                        .at = {row, cols[1]},
                        .binding = frame::number_field(s.SlotWpm[i], 2),
                        .check = [k, &s](Form& f) {
                          if (slots::slot_speed_entered(s, k, f.reference_record<store::SessionRecord>())) {
                            return Leave::next();
                          }
                          f.p.beep();
                          return Leave::stay();
                        },
                        .help = "CWSLOTS"});
    d.fields.push_back({.name = slot_field(k, SlotPart::Max),
                        .at = {row, cols[2]},
                        .binding = frame::number_field(s.SlotMax[i], 2),
                        .check = [k, &s](Form& f) {
                          if (f.p.last_key().code != screen::Key::Enter) return Leave::next();
                          if (!slots::slot_max_entered(s, k, f.p.DEF)) return Leave::complete();
                          return Leave::next();
                        },
                        .help = "CWSLOTS"});
  }
  d.draw_extra = [&s](Form& f) { f.window().put(10, 45, s.HistoryDeleted == "Y" ? "Yes" : "No "); };
  frame::add_keys(d, {{screen::Key::alt('v'), {18, 3, "ALT-V for VE list"}, [&s](Form& f) { examiners::SHOW_VES(f.p, s); }}});
  auto settled = std::make_shared<SlotsSettled>();
  d.before_write = [settled, &s](Form& f) {
    if (f.request() == frame::Action::Delete) return delete_with_history(f, s);
    settled->occupied = slots::settle_slot_table(s);
    return frame::written();
  };
  d.written_in_step = [&s](Form& f) { return follow_slot_times(f, s); };
  d.after_write = [settled](Form& f) { return tell_occupied_slots(f, *settled); };
  d.copy_edited = copy_form_members;
  return d;
}

frame::Ended GETSESSION(Program& p, store::SessionRecord& s, frame::Action request) {
  const store::BufferBinding form_record(p.store, store::FileId::Session, s);
  const frame::FormDef d = session_form(s);
  return frame::run_form(p, d, request);
}

void DELSESSION(Program& p) {
  screen::Window w(p.screen(), 6, 46, screen::kMenuAttr, screen::Frame::Double);
  w.put_centred(3, "Deleting associated candidate");
  w.put_centred(4, "records for this session.  Please Wait...");
  p.console.show();
  // The session is taken from gSesDate and gSesLetter, not from p.SES, and copied before
  // no_current_session() is called.
  const SessionId id{p.gSesDate, p.gSesLetter};
  (void)frame::write_step(p, [&] { return delete_history_of(p, id); });
  no_current_session(p);
}

void CLEARSESSION(Program& p) {
  const auto working = working_session(p);
  store::SessionRecord record;
  bool have_record = false;
  // Empty working files (a session chosen that has no one yet) hold nothing to lose.
  if (working && (p.VICTIMS().count() > 0 || p.ATTVE().count() > 0)) {
    record = leaving_record(p, *working, have_record);
    if (record.Unmerged != 0 && !LOSSOFDATA(p, record)) return;
  }
  if (!others_agree(p, kClearingSession)) return;
  const frame::StepEnd end = frame::write_step(p, [&]() -> frame::Step {
    // The working files may have changed hands while the operator answered.
    if (working_session(p) != working) return frame::refused([](Program& q) { frame::show_notice(q, kWorkingFilesChanged); });
    if (have_record && record.Unmerged > 0) {
      if (frame::Step s = give_up_unmerged(p, *working); s.end != frame::StepEnd::Written) return s;
    }
    return empty_working_files(p);
  });
  if (end == frame::StepEnd::Written) no_current_session(p);
}

}  // namespace koba::sessions
