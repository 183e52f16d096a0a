#include "elements/entry.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "frame/browse.h"
#include "frame/messages.h"
#include "platform/dates.h"
#include "platform/text.h"
#include "slots/code_slots.h"

namespace koba::elements {

using frame::Program;

namespace {

std::size_t at(int n) { return static_cast<std::size_t>(n - 1); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Slot times are compared as the values show them, to the minute.
bool same_minute(store::Long a, store::Long b) {
  const platform::Hms x = platform::hms_from_time(a), y = platform::hms_from_time(b);
  return x.hours == y.hours && x.minutes == y.minutes;
}

// ---- the skip rule of the element row ----

// A destination of the skip rule: the element arrived on, the one after or before it, or a
// fixed element index.
constexpr int kSame = -1, kNext = -2, kPrevious = -3;
struct SkipRow {
  std::string_view cls;
  Mask arriving;  // the elements arrived on
  int forwards, backwards;
};
// Classes and elements not listed keep the cursor where it arrived.
constexpr SkipRow kSkipRules[] = {
    {"Novice", 1 | 8, kNext, kPrevious},  // 1A, 2
    {"Tech", 8 | 16, 6, 3},               // 2, 3A
    {"TechPlus", 8 | 16, 6, 3},           // 2, 3A
    {"TechPlus", 1, 2, 0},                // 1A
    {"General", 1 | 2, 3, 0},             // 1A, 1B
    {"General", 8 | 16 | 32, 7, 3},       // 2, 3A, 3B
    {"Advanced", 1 | 2, 3, 0},            // 1A, 1B
    {"Advanced", 8 | 16 | 32 | 64, 8, 3}, // 2, 3A, 3B, 4A
};

// ---- the pick lists ----

struct PickList {
  int rows, cols;
  std::vector<frame::TextDef> headers;
  int first_row, word_col;
};
const PickList kElementChoices{12, 19, {{2, 3, "Enter CSCE Date"}, {3, 3, "(mm/dd/yy) or"}, {4, 3, "Code Slot or"}}, 5, 7};
const PickList kValueChoices{10, 12, {{2, 3, "CodeSlot"}}, 3, 3};
constexpr int kPickRows = 7;

bool pick_word(Program& p, const PickList& list) {
  // No update procedure: Ins and Del only beep.
  const frame::BrowseDef d{
      .file = store::FileId::ElemStat,
      .key = 1,
      .rows = list.rows,
      .cols = list.cols,
      .texts = list.headers,
      .first_row = list.first_row,
      .page_rows = kPickRows,
      .bar_col = 2,
      .bar_width = list.cols - 2,
      .draw_row = [&list](frame::Browse& b, int row) { b.window().put(row, list.word_col, b.p.ELE.Status.str()); },
      .start_at_buffer = true,
      .help = "ECHOICES",
  };
  return frame::choose_from(p, d);
}

// The words a run of checks over a record's elements found already, in the file's spelling.
using WordsFound = std::vector<Str<8>>;

// The status-word part of the entry check: the word found as typed or by its first letter,
// else the pick list opened at the nearest word. A word in `known` is taken without a look.
bool look_up_word(Program& p, Str<8>& value, WordsFound* known) {
  if (known != nullptr && std::find(known->begin(), known->end(), value) != known->end()) {
    p.ELE.Status = value;
    return true;
  }
  const StatusWord found = find_status_word(p, value);
  if (found.word) {
    value = *found.word;
    if (known != nullptr) known->push_back(value);
    return true;
  }
  // A file that cannot be read is told as such, not as a word to pick from a list.
  if (found.error != store::Err::None) {
    frame::ERRPROC(p, frame::Msg::StoreError);
    return false;
  }
  if (!ECHOICES(p)) return false;
  value = p.ELE.Status;
  return true;
}

}  // namespace

StatusWord find_status_word(Program& p, const Str<8>& typed) {
  store::RecordFile& f = p.ELEMSTAT();
  f.clear();
  p.ELE.Status = typed;
  if (f.get(1)) return {p.ELE.Status};
  if (f.error() != store::Err::RecordNotFound) return {std::nullopt, f.error()};
  const std::string_view text = platform::trim(typed.view());
  const char first = text.empty() ? ' ' : platform::upper(text.front());
  f.clear();
  p.ELE.Status = std::string(1, first);
  f.set(1);
  if (f.next()) {
    if (p.ELE.Status.first() == first) return {p.ELE.Status};
  } else if (f.error() != store::Err::NotAvailable) {
    return {std::nullopt, f.error()};
  } else {
    // Past the last word: the nearest is the last one.
    f.clear(store::Fill::Highest);
    f.set(1);
    if (!f.previous()) f.clear();
  }
  return {};
}

Direction direction_of(screen::Key key) {
  switch (key.code) {
    case screen::Key::Left:
    case screen::Key::Esc:
    case screen::Key::BackTab:
    case screen::Key::Up: return Direction::Backwards;
    default: return Direction::Forwards;
  }
}

DateCheck check_csce_date(store::Long session_date, Which which, const Str<8>& value) {
  const std::string_view v = value.view();
  const std::size_t begin = v.find_first_not_of(' ');
  const std::size_t end = v.find_last_not_of(' ');
  bool date_like = begin != std::string_view::npos;
  for (std::size_t i = begin; date_like && i <= end; ++i) {
    const char c = v[i];
    date_like = is_digit(c) || c == ':' || c == '/' || c == '-';
  }
  // Positions (from 1, in the field) of the first "/" and of the next one after it.
  std::size_t second_slash = 0;
  bool has_slash = false;
  if (date_like) {
    const std::size_t first = v.find('/');
    has_slash = first != std::string_view::npos;
    if (has_slash) {
      const std::size_t next = v.find('/', first + 1);
      if (next != std::string_view::npos) second_slash = next + 1;
    }
  }
  const store::Long d = platform::parse_date(v).value_or(0);
  if (which == Which::HistoryRecord) return d > 0 ? DateCheck::Accepted : DateCheck::NotADate;
  // A certificate may come from an earlier session of the same day (age 0), never from a later
  // day.
  const store::Long age = session_date - d;
  if (d > 0 && age >= 0 && age <= 365 && date_like && second_slash > 3) return DateCheck::Accepted;
  if (date_like && has_slash) return DateCheck::Refused;
  return DateCheck::NotADate;
}

SlotEntry read_slot_entry(const store::SessionRecord& s, int n, const Str<8>& value) {
  const int slots = std::min<int>(s.Slots, slots::kMaxSlots);
  if (n < 1 || n > 3 || slots <= 0) return {};
  const std::string_view t = platform::trim(value.view());
  if (t.empty()) return {};
  if (platform::upper(t.front()) == 'W') return {SlotEntry::Allocate};
  if (!std::all_of(t.begin(), t.end(), [](char c) { return is_digit(c) || c == ':' || c == '-'; })) return {};
  // The parts: a time hh:mm before the "-", and up to two digits of a slot number after it.
  const std::size_t dash = t.find('-');
  std::optional<store::Long> time;
  bool time_unreadable = false;
  if (t.find(':') != std::string_view::npos) {
    time = platform::parse_time(t.substr(0, dash));
    if (!time) time_unreadable = true;  // a time that matches no slot
  }
  int k = 0;
  if (dash != std::string_view::npos) {
    for (std::size_t i = dash + 1; i < t.size() && i <= dash + 2 && is_digit(t[i]); ++i) k = k * 10 + (t[i] - '0');
  }
  if ((time || time_unreadable) && k == 0) {
    for (int j = 1; j <= slots && time; ++j) {
      if (same_minute(s.SlotTime[at(j)], *time)) {
        k = j;
        break;
      }
    }
  }
  if (k < 1 || k > slots) return {};
  if (time_unreadable || (time && !same_minute(s.SlotTime[at(k)], *time))) return {SlotEntry::Refused, frame::Msg::SlotTimeDiffers};
  if (s.SlotWpm[at(k)] != slots::code_speed(n)) return {SlotEntry::Refused, frame::Msg::SlotSpeedDiffers};
  const Str<8> complete = slots::slot_text(s, k);
  if (t != complete.trimmed() && s.SlotStatus[at(k)] == "C") return {SlotEntry::Refused, frame::Msg::SlotClosed};
  return {SlotEntry::Accepted, {}, complete};
}

bool valid_stored_value(const store::SessionRecord& s, int n, const Str<8>& value, Which which) {
  switch (value_kind(n, value, s.Slots)) {
    case Value::Blank:
    case Value::Wants:
    case Value::Taking:
    case Value::Grading:
    case Value::Pass:
    case Value::Fail:
    case Value::Exempt:
    case Value::Credit: return true;
    case Value::CsceDate: return check_csce_date(s.Date, which, value) == DateCheck::Accepted;
    case Value::Slot: {
      const SlotEntry e = read_slot_entry(s, n, value);
      return e.kind == SlotEntry::Accepted && e.value == value;
    }
    case Value::Other: break;
  }
  return false;
}

bool ISCWSLOT(const store::SessionRecord& s, int n, const Str<8>& value) {
  return value_kind(n, value, s.Slots) == Value::Slot;
}

int FIRSTELEM(const Elements& elements, Short slots) {
  int last_final = 0;
  for (int n = 1; n <= 8; ++n) {
    const Value v = value_kind(n, elements[at(n)], slots);
    if (is_pending(v)) return n - 1;
    if (is_final(v)) last_final = n;
  }
  return last_final;
}

int VALIDELEM(int n, Direction direction, const Str<8>& held_class) {
  for (const SkipRow& r : kSkipRules) {
    if (!(held_class == r.cls) || n < 1 || n > 8 || (r.arriving & bit_of(n)) == 0) continue;
    const int to = direction == Direction::Forwards ? r.forwards : r.backwards;
    switch (to) {
      case kSame: return n;
      case kNext: return n + 1;
      case kPrevious: return n - 1;
      default: return to;
    }
  }
  return n;
}

std::string element_code(int n, const Str<8>& value, Short slots) {
  switch (value_kind(n, value, slots)) {
    case Value::Slot: return fmt::format("{:>2}", slots::slot_number(value));
    case Value::Credit: return " X";
    case Value::CsceDate: return " C";
    case Value::Blank: return "  ";
    default: return std::string(" ") + value.first();
  }
}

int CWELEM(Program& p, int n) {
  const SlotEntry e = read_slot_entry(p.SES, n, p.gNewEl[at(n)]);
  switch (e.kind) {
    case SlotEntry::NotASlot: return 0;
    case SlotEntry::Allocate: return slots::ALLOCATECW(p, n) > 0 ? 1 : -1;
    case SlotEntry::Refused: frame::ERRPROC(p, e.message); return -1;
    case SlotEntry::Accepted: p.gNewEl[at(n)] = e.value; return 1;
  }
  return 0;
}

int EDITELEM(Program& p, int n, Which which) {
  switch (check_csce_date(p.SES.Date, which, p.gNewEl[at(n)])) {
    case DateCheck::Accepted: return 1;
    case DateCheck::Refused: frame::ERRPROC(p, frame::Msg::InvalidCsceDate); return -1;
    case DateCheck::NotADate: break;
  }
  return which == Which::SessionCandidate ? CWELEM(p, n) : 0;
}

namespace {
int check_element(Program& p, int n, Which which, WordsFound* known) {
  Str<8>& value = p.gNewEl[at(n)];
  if (value.blank()) return 1;
  const int edited = EDITELEM(p, n, which);
  const int result = edited != 0 ? (edited == 1 ? 1 : 0) : (look_up_word(p, value, known) ? 1 : 0);
  (which == Which::SessionCandidate ? p.HAM : p.VIC).Elements = p.gNewEl;
  return result;
}
}  // namespace

int CHECKELEM(Program& p, int n, Which which) { return check_element(p, n, which, nullptr); }

int check_elements(Program& p, Which which) {
  WordsFound known;
  for (int n = 1; n <= 8; ++n) {
    if (check_element(p, n, which, &known) == 0) return n;
  }
  return 0;
}

bool ECHOICES(Program& p) { return pick_word(p, kElementChoices); }
bool ECHOICES2(Program& p) { return pick_word(p, kValueChoices); }

}  // namespace koba::elements
