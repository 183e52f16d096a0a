#include "app/status_line.h"

#include <algorithm>
#include <optional>

#include "exchange/backup.h"
#include "frame/session_record.h"
#include "frame/working_files.h"
#include "frame/write.h"
#include "platform/dates.h"
#include "platform/formats.h"

namespace koba::app {

using frame::Program;
using platform::format_number;

namespace {

// Both lists step by four: three digits and a gap. Their order follows the headings in
// draw_counts, so ElTaking[3] goes to column 27 with E2-.
constexpr int kElementCols[8] = {15, 19, 23, 27, 31, 35, 39, 43};
constexpr int kClassCols[6] = {48, 52, 56, 60, 64, 68};

void put(Program& p, int row, int col, std::string_view text) { p.screen().put(row, col, text, screen::kNormal); }

void draw_clock(Program& p) {
  put(p, 23, 73, platform::format_date_short(p.today()));
  put(p, 24, 73, platform::format_time_hhmmss(p.time_of_day()));
  // Keeps the figure within its six digits: 8,000,000 shows as 999999 and a negative value as 0.
  const long long free = std::clamp<long long>(p.free_memory(), 0, 999'999);
  put(p, 25, 73, format_number(free, 6));
}

void draw_counts(Program& p, const store::SessionRecord& s) {
  put(p, 23, 1, platform::format_date_short(s.Date));
  put(p, 23, 9, ":" + s.Letter.str());
  put(p, 23, 12, "CAN E1A E1B E1C E2- E3A E3B E4A E4B");
  put(p, 23, 48, "NOV TEC TPL GEN ADV EXT");
  put(p, 24, 1, "TOTAL");
  put(p, 24, 12, format_number(s.CandCount, 3));
  put(p, 25, 1, "REMAINING");
  put(p, 25, 12, format_number(s.CandCount - s.DoneCount, 3));
  for (int i = 0; i < 8; ++i) {
    put(p, 24, kElementCols[i], format_number(s.ElTaking[static_cast<std::size_t>(i)], 3));
    put(p, 25, kElementCols[i],
        format_number(s.ElTaking[static_cast<std::size_t>(i)] - s.ElPassed[static_cast<std::size_t>(i)] -
                          s.ElFailed[static_cast<std::size_t>(i)], 3));
  }
  const int news[6] = {s.NewNovice, s.NewTech, s.NewTechPlus, s.NewGeneral, s.NewAdvanced, s.NewExtra};
  for (int i = 0; i < 6; ++i) put(p, 24, kClassCols[i], format_number(news[i], 3));
  put(p, 25, 48, "PEND CSCE:     610:    ");
  put(p, 25, 58, format_number(s.PendCsce, 3));
  put(p, 25, 68, format_number(s.Pend610, 3));
}

// Closing code slots: the session record is re-read under a hold, so that another station's
// changes to it are kept, and SES takes it as written. The status line never waits: a record
// held at another station is left for the next second. While a form of this station edits a
// session record the closing waits until it is closed: the station's own write would otherwise
// make that form report a change by another station.
void close_code_slots(Program& p) {
  if (p.SES.Slots <= 0 || p.DEF.CloseSlotsPast == "N") return;
  if (p.SES.Date != p.gSesDate || !(p.SES.Letter == p.gSesLetter)) return;
  if (p.form_open_on(store::FileId::Session) || p.store.in_transaction()) return;
  std::array<store::Str<1>, 16> wanted;
  if (!slot_statuses_due(p.SES, p.time_of_day(), wanted)) return;
  (void)frame::write_step(p, [&]() -> frame::Step {
    const frame::Step s = frame::edit_session_record(p, frame::current_session(p), [&](store::SessionRecord& record) {
      if (!slot_statuses_due(record, p.time_of_day(), wanted)) return frame::refused();
      for (int k = 0; k < record.Slots && k < 16; ++k) {
        record.SlotStatus[static_cast<std::size_t>(k)] = wanted[static_cast<std::size_t>(k)];
      }
      return frame::written();
    });
    return s.end == frame::StepEnd::Failed ? frame::refused() : s;
  }, {.stop_box = false});
}

// The current session's record as stored now (other stations' saves move its counters), read
// into a record of its own. Nothing inside a transaction, or when it cannot be read.
std::optional<store::SessionRecord> stored_current_session(Program& p) {
  if (p.gSesDate == 0 || p.store.in_transaction() || !p.SESSION().is_open()) return std::nullopt;
  const store::RecNo last_read = p.SESSION().recno();
  std::optional<store::SessionRecord> stored = frame::read_session_record(p, frame::current_session(p));
  // The file's record last read is given back as it was.
  if (last_read != 0 && p.SESSION().recno() != last_read) {
    store::OwnRecord<store::SessionRecord> again(p.store, store::FileId::Session);
    (void)again.file.get_recno(last_read);
  }
  return stored;
}

// A station follows the session the working files were given at another station (chosen,
// cleared, merged or replaced there), at once, as start-up would; never while a form is open or
// a step runs. The change is logged; the station's next step on the working files tells it too.
void learn_working_session(Program& p) {
  if (!p.open_forms.empty() || p.store.in_transaction()) return;
  if (!p.VICTIMS().is_open() || !p.ATTVE().is_open() || !p.SESSION().is_open()) return;
  std::optional<frame::SessionId> held;
  if (p.gSesDate == 0) {
    if (frame::known_working_session(p, held) && held) frame::take_over_working_session(p, held);
    return;
  }
  // With a session of its own, the control data's word alone: one small read each second.
  if (!frame::kept_working_session(p, held)) return;
  const frame::SessionId mine = frame::current_session(p);
  if (held && *held == mine) return;
  frame::follow_working_session(p, held);
}

}  // namespace

// The comparison is strict: a slot at 5000 is "O" at 5000 and "C" at 5001. A slot time of 0 never
// closes, and entries of wanted beyond Slots are left untouched.
bool slot_statuses_due(const store::SessionRecord& s, store::Long time_of_day, std::array<store::Str<1>, 16>& wanted) {
  bool differs = false;
  for (int k = 0; k < s.Slots && k < 16; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (s.SlotStatus[i] == "K") {
      wanted[i] = "K";
    } else {
      wanted[i] = s.SlotTime[i] != 0 && time_of_day > s.SlotTime[i] ? "C" : "O";
    }
    if (!(wanted[i] == s.SlotStatus[i])) differs = true;
  }
  return differs;
}

void STATUSLINE(Program& p) {
  if (p.gStatusOff != 0) p.console.set_idle(nullptr);
  p.store.heartbeat();  // other stations see this one is still running
  bool covered = false;
  const std::string today = platform::format_date_short(p.today());
  for (store::Short* shown : {&p.gCsceShown, &p.g610Shown}) {
    if (*shown == 0) continue;
    if (p.screen().text(23, 73, 8) != today) {
      covered = true;  // a preview still covers the rows
    } else {
      *shown = 0;
    }
  }
  if (!covered) {
    draw_clock(p);
    learn_working_session(p);
    if (p.gSesDate != 0 && p.SES.Date == p.gSesDate) {
      // The counters as stored, so that every station shows what every other one saved.
      const std::optional<store::SessionRecord> stored = stored_current_session(p);
      draw_counts(p, stored ? *stored : p.SES);
    }
  }
  close_code_slots(p);
  if (p.DEF.BackupInterval != 0 && !p.DEF.BackupCommand.blank() &&
      p.time_of_day() - p.gLastBackup > p.DEF.BackupInterval) {
    exchange::DOBACKUP(p, exchange::Backup::Automatic);
  }
}

}  // namespace koba::app
