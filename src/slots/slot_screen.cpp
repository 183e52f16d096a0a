#include "slots/slot_screen.h"

#include <fmt/format.h>

#include "frame/messages.h"
#include "frame/working_files.h"
#include "frame/write.h"
#include "platform/dates.h"
#include "platform/formats.h"
#include "slots/code_slots.h"

namespace koba::slots {

using frame::Form;
using frame::Leave;
using frame::Program;
using platform::format_number;

namespace {

// The screen, box rows 1 to 17 and columns 1 to 69. A slot's line: its number, time, speed,
// capacity, candidates placed and status, at these columns on the left half; the right half
// (even slots) is 34 columns further on.
constexpr int kBoxRows = 17, kBoxCols = 69;
constexpr const char* kTitle = "Open/Close Code Slots";
constexpr const char* kHeading = "#   Time WPM Max Cur  Status      #   Time WPM Max Cur  Status";
constexpr int kHeadingRow = 6, kHeadingCol = 4;
constexpr int kFirstSlotRow = 7;
constexpr int kNumberCol = 3, kTimeCol = 7, kWpmCol = 14, kMaxCol = 18, kCurCol = 22, kStatusCol = 26;
constexpr int kRightHalf = 34;
constexpr int kMessageRow = 16, kMessageCol = 20;
constexpr std::string_view kRedefined = "The code slots were changed at another station; they are shown as now stored.";

// Two slots share a row: 1 and 2 are on row 7, 3 and 4 on row 8, 15 and 16 on row 14.
int slot_row(int k) { return kFirstSlotRow + (k - 1) / 2; }
// Odd slots use the column as given and even ones add 34, so the status of slot 2 stands in column
// 26 + 34 = 60.
int slot_col(int k, int col) { return k % 2 == 1 ? col : col + kRightHalf; }
std::size_t at(int k) { return static_cast<std::size_t>(k - 1); }

// The current session's slot table, with the statuses as edited.
void draw_slots(Form& f, const store::SessionRecord& s, const Statuses& edited) {
  screen::Window& w = f.window();
  w.put(4, 10, "Session:");
  w.put(4, 19, platform::format_date_short(s.Date));
  w.put(4, 28, s.Letter.str());
  w.put(4, 46, "Code slots  :");
  w.put(4, 59, format_number(s.Slots, 2));
  for (int k = 1; k <= kMaxSlots; ++k) {
    const int row = slot_row(k);
    w.put(row, slot_col(k, kNumberCol), fmt::format("{:>3}", std::to_string(k) + ")"));
    w.put(row, slot_col(k, kTimeCol), s.SlotTime[at(k)] == 0 ? "     " : platform::format_time_hhmm(s.SlotTime[at(k)]));
    w.put(row, slot_col(k, kWpmCol), format_number(s.SlotWpm[at(k)], 2));
    w.put(row, slot_col(k, kMaxCol), format_number(s.SlotMax[at(k)], 2));
    w.put(row, slot_col(k, kCurCol), format_number(s.SlotAssigned[at(k)], 2));
    // Slots not in use are shown as stored; they have no status field.
    if (k > s.Slots) w.put(row, slot_col(k, kStatusCol), edited[at(k)].str());
  }
}

// What the save found.
enum class Saved : std::uint8_t { Written, Conflict, Redefined, Gone, Failed };

// Writes the statuses the operator changed over the record as now stored, in one step; `stored`
// is the record as the step found it (as it wrote it, when written).
Saved save_statuses(Program& p, const Statuses& opened, const Statuses& edited, int slots,
                    store::SessionRecord& stored) {
  Saved saved = Saved::Failed;
  const frame::StepEnd end = frame::write_step(p, [&]() -> frame::Step {
    saved = Saved::Gone;
    frame::Step s = frame::edit_session_record(p, frame::current_session(p), [&](store::SessionRecord& record) {
      stored = record;
      const StatusMerge merge = merge_slot_statuses(opened, edited, record.SlotStatus, slots);
      if (record.Slots != slots || merge.conflict) {
        saved = record.Slots != slots ? Saved::Redefined : Saved::Conflict;
        return frame::refused();
      }
      for (int k = 1; k <= slots; ++k) record.SlotStatus[at(k)] = merge.statuses[at(k)];
      stored = record;
      saved = Saved::Written;
      return frame::written();
    });
    if (s.end == frame::StepEnd::Failed) saved = Saved::Failed;
    return s;
  });
  if (end == frame::StepEnd::Written) return Saved::Written;
  return saved == Saved::Written ? Saved::Failed : saved;
}

}  // namespace

StatusMerge merge_slot_statuses(const Statuses& opened, const Statuses& edited, const Statuses& stored, int slots) {
  StatusMerge m{stored, false};
  for (int k = 1; k <= slots && k <= kMaxSlots; ++k) {
    const std::size_t i = at(k);
    // An untouched slot keeps its stored status: opened O, edited O, stored C stays C. Opened O,
    // edited K, stored C is a conflict, while opened O, edited C, stored C is not, since both
    // sides agree.
    if (edited[i] == opened[i]) continue;
    if (!(stored[i] == opened[i]) && !(stored[i] == edited[i])) m.conflict = true;
    m.statuses[i] = edited[i];
  }
  return m;
}

// With three slots, Enter on slots 1 and 2 moves on and Enter on slot 3 completes the form.
Leave VALIDSLOT2(const store::SessionRecord& s, int k) { return k >= s.Slots ? Leave::complete() : Leave::next(); }

void CODESLOTMNT(Program& p) {
  for (;;) {
    if (!frame::read_current_session(p) || p.SES.Slots <= 0) return;
    const int slots = std::min<int>(p.SES.Slots, kMaxSlots);
    Statuses opened = p.SES.SlotStatus;
    Statuses edited = opened;
    bool reopen = false;
    frame::FormDef d;
    d.file = store::FileId::Session;
    d.record = false;
    d.rows = kBoxRows;
    d.cols = kBoxCols;
    d.title = kTitle;
    d.message_row = kMessageRow;
    d.message_col = kMessageCol;
    d.help = "CODESLOTS";
    d.texts = {{kHeadingRow, kHeadingCol, kHeading}};
    for (int k = 1; k <= slots; ++k) {
      d.fields.push_back({.name = "Status" + std::to_string(k),
                          .at = {slot_row(k), slot_col(k, kStatusCol)},
                          .binding = frame::choice_field(edited[at(k)], kSlotStatuses, {}, 1),
                          .check = [k](Form& f) { return VALIDSLOT2(f.p.SES, k); }});
    }
    d.draw_extra = [&edited](Form& f) { draw_slots(f, f.p.SES, edited); };
    d.before_write = [&](Form& f) -> frame::Step {
      store::SessionRecord stored;
      switch (save_statuses(p, opened, edited, slots, stored)) {
        case Saved::Written: return frame::written();
        case Saved::Conflict:
          // The stored statuses are shown; the operator goes on from them.
          p.SES = stored;
          opened = stored.SlotStatus;
          edited = opened;
          f.message("CHANGED BY ANOTHER STATION");
          p.beep();
          f.redisplay();
          return frame::refused();
        case Saved::Redefined:
          frame::show_notice(p, kRedefined);
          reopen = true;
          return frame::written();  // closes the screen, which opens again on the new table
        case Saved::Gone:
          frame::ERRPROC(p, frame::Msg::InvalidSession);
          return frame::written();
        case Saved::Failed: break;  // the stop box has been shown
      }
      return frame::refused();
    };
    (void)frame::run_form(p, d, frame::Action::Change);
    if (!reopen) return;
  }
}

}  // namespace koba::slots
