#include "sessions/session_form.h"

#include <fmt/format.h>

#include "candidates/callsign.h"
#include "examiners/vec_list.h"
#include "frame/messages.h"
#include "history/warnings.h"
#include "sessions/working_set.h"
#include "slots/slot_table.h"

namespace koba::sessions {

using frame::FieldDef;
using frame::Form;
using frame::Leave;
using frame::Program;

bool valid_session_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

namespace {

constexpr int kSlotCols[4][3] = {{6, 13, 17}, {24, 31, 35}, {42, 49, 53}, {60, 67, 71}};

// The letter: a capital or a digit, and with the date no other session's pair.
frame::LeaveCheck letter_check() {
  const frame::LeaveCheck duplicate = frame::unique_key_check(1);
  return [duplicate](Form& f) {
    if (!valid_session_letter(f.p.SES.Letter[0])) {
      f.message("USE A LETTER A-Z OR A DIGIT");
      f.p.beep();
      return Leave::stay();
    }
    return duplicate(f);
  };
}

frame::LeaveCheck slot_count_check() {
  return [](Form& f) {
    if (f.p.SES.Slots < 0 || f.p.SES.Slots > 16) {
      f.p.beep();
      return Leave::stay();
    }
    if (!slots::slot_count_entered(f.p.SES, f.p.DEF)) return Leave{Leave::Complete, 0};
    return Leave::next();
  };
}

// Mode 0 after the save: settled under a hold in one transaction, message 12 afterwards.
int settle_slots(Form& f) {
  Program& p = f.p;
  if (f.request() == 3) return -1;
  bool occupied = false;
  {
    store::Transaction t(p.store);
    p.SESSION().hold();
    if (!p.SESSION().get_recno(f.recno())) return -1;
    occupied = slots::settle_slot_table(p.SES);
    if (!p.SESSION().put() || t.commit() != store::Err::None) {
      p.store.rollback();
      frame::STOPBOX(p, "SESSION: " + std::string(p.store.last_error_text()));
      return -1;
    }
  }
  if (!occupied) return -1;
  frame::ERRPROC(p, 12);
  return slot_field(16, 2);
}

// A deleted session takes its candidates out of the history, in the same transaction as the
// record itself; the working files go too when they hold that session.
bool delete_with_history(Form& f) {
  if (f.request() != 3) return true;
  Program& p = f.p;
  const SessionId id{p.SES.Date, p.SES.Letter};
  const store::SessionRecord record = p.SES;
  screen::Window w(p.screen(), 6, 46, screen::kMenuAttr, screen::Frame::Double);
  w.put_centred(3, "Deleting associated candidate");
  w.put_centred(4, "records for this session.  Please Wait...");
  p.console.show();
  bool ok = delete_history_of(p, id);
  const auto working = working_session(p);
  if (ok && working && *working == id) ok = empty_working_files(p);
  p.SES = record;
  if (!ok) {
    p.store.rollback();
    frame::STOPBOX(p, "VICTIMG: " + std::string(p.store.last_error_text()));
  }
  return ok;
}

}  // namespace

frame::FormDef session_form(Program& p) {
  store::SessionRecord& s = p.SES;
  frame::FormDef d;
  d.file = store::FileId::Session;
  d.rows = 19;
  d.cols = 74;
  d.title = "Create/Modify/Delete Session";
  d.message_row = 18;
  d.message_col = 23;
  d.help = "GETSESSION";
  d.texts = {{18, 3, "ALT-V for VE list"},
             {10, 28, "History Deleted:"},
             {12, 3, "#  Time WPM Max   #  Time WPM Max   #  Time WPM Max   #  Time WPM Max"}};
  d.fields = {
      {"Date        :", 4, 3, 4, 17, frame::date_field(s.Date)},
      {":", 4, 25, 4, 26, frame::text_field(s.Letter, 1, frame::Case::Upper), letter_check(), "SESSID  "},
      {"Session Fee :", 4, 51, 4, 65, frame::money_field(s.Fee, 6), {}, "SESFEE  "},
      {"Liaison     :", 5, 3, 5, 17, frame::text_field(s.Liaison, 6, frame::Case::Upper),
       candidates::call_sign_check(s.Liaison), "LIAISON "},
      {"Retained    :", 5, 51, 5, 65, frame::money_field(s.Retained, 6), {}, "RETAIN"},
      {"CSCE VE's   :", 6, 3, 6, 17, frame::text_field(s.CsceVE1, 6, frame::Case::Upper)},
      {"", 0, 0, 6, 24, frame::text_field(s.CsceVE2, 6, frame::Case::Upper)},
      {"", 0, 0, 6, 31, frame::text_field(s.CsceVE3, 6, frame::Case::Upper)},
      {"610 VE's    :", 7, 3, 7, 17, frame::text_field(s.VE610_1, 6, frame::Case::Upper)},
      {"", 0, 0, 7, 24, frame::text_field(s.VE610_2, 6, frame::Case::Upper)},
      {"", 0, 0, 7, 31, frame::text_field(s.VE610_3, 6, frame::Case::Upper)},
      {"VEC:", 7, 51, 7, 56, frame::text_field(s.Vec, 16),
       frame::lookup_check(
           store::FileId::VecList, 1, [](Program& q) { q.VEC.Name = q.SES.Vec.view(); },
           [](Program& q) { q.SES.Vec = q.VEC.Name.view(); }, examiners::VECLIST)},
      {"Location    :", 8, 3, 8, 17, frame::text_field(s.City, 24), {}, "SESSLOC "},
      {",", 8, 42, 8, 43, frame::text_field(s.State, 2, frame::Case::Upper)},
      {"Call District:", 8, 52, 8, 67, frame::text_field(s.CallDistrict, 2, frame::Case::Upper),
       candidates::call_area_check(s.CallDistrict)},
      {"Sponsor     :", 9, 3, 9, 17, frame::text_field(s.Sponsor, 32), {}, "SESSPONS"},
      {"VEC Receipt:", 9, 52, 9, 65, frame::date_field(s.VecReceipt)},
      {"Sequence Max:", 11, 4, 11, 18, frame::number_field(s.SeqMax, 3), {}, "SEQWRAP "},
      {"Code slots:", 11, 53, 11, 65, frame::number_field(s.Slots, 3), slot_count_check(), "CWSLOTS"},
  };
  for (int k = 1; k <= 16; ++k) {
    const auto i = static_cast<std::size_t>(k - 1);
    const int row = 13 + (k - 1) / 4;
    const int* cols = kSlotCols[(k - 1) % 4];
    const std::string number = std::to_string(k) + ")";
    d.fields.push_back({number, row, cols[0] - 1 - static_cast<int>(number.size()), row, cols[0],
                        frame::time_field(s.SlotTime[i], false), {}, "CWSLOTS"});
    d.fields.push_back({"", 0, 0, row, cols[1], frame::number_field(s.SlotWpm[i], 2),
                        [k](Form& f) {
                          if (slots::slot_speed_entered(f.p.SES, k)) return Leave::next();
                          f.p.beep();
                          return Leave::stay();
                        },
                        "CWSLOTS"});
    d.fields.push_back({"", 0, 0, row, cols[2], frame::number_field(s.SlotMax[i], 2),
                        [k](Form& f) {
                          if (f.p.last_key().code != screen::Key::Enter) return Leave::next();
                          if (!slots::slot_max_entered(f.p.SES, k, f.p.DEF)) return Leave{Leave::Complete, 0};
                          return Leave::next();
                        },
                        "CWSLOTS"});
  }
  d.draw_extra = [](Form& f) { f.window().put(10, 45, f.p.SES.HistoryDeleted == "Y" ? "Yes" : "No "); };
  d.hot_keys = {{screen::Key::alt('v'), [](Form& f) { examiners::SHOW_VES(f.p); }}};
  d.before_write = delete_with_history;
  d.after_write = settle_slots;
  return d;
}

void GETSESSION(Program& p) {
  const frame::FormDef d = session_form(p);
  frame::run_form(p, d);
}

void DELSESSION(Program& p) {
  screen::Window w(p.screen(), 6, 46, screen::kMenuAttr, screen::Frame::Double);
  w.put_centred(3, "Deleting associated candidate");
  w.put_centred(4, "records for this session.  Please Wait...");
  p.console.show();
  {
    store::Transaction t(p.store);
    if (!delete_history_of(p, {p.gSesDate, p.gSesLetter}) || t.commit() != store::Err::None) {
      p.store.rollback();
      frame::STOPBOX(p, "VICTIMG: " + std::string(p.store.last_error_text()));
    }
  }
  no_current_session(p);
}

void CLEARSESSION(Program& p) {
  const auto working = working_session(p);
  store::SessionRecord record;
  bool have_record = false;
  if (working) {
    have_record = read_session(p, *working);
    record = p.SES;
    if (!have_record) {
      // No record for the working files' session: its candidates are not known to be merged.
      record = store::SessionRecord{};
      record.Date = working->date;
      record.Letter = working->letter;
      record.Unmerged = -1;
    }
    if (record.Unmerged != 0 && !history::LOSSOFDATA(p, record)) return;
  }
  store::Transaction t(p.store);
  bool ok = t.ok();
  if (ok && have_record && record.Unmerged > 0) {
    p.SESSION().hold();
    ok = read_session(p, *working);
    p.SES.Unmerged = 0;  // its unmerged changes are given up
    ok = ok && p.SESSION().put();
  }
  ok = ok && empty_working_files(p);
  if (!ok || t.commit() != store::Err::None) {
    p.store.rollback();
    frame::STOPBOX(p, "VICTIMS: " + std::string(p.store.last_error_text()));
    return;
  }
  no_current_session(p);
}

}  // namespace koba::sessions
