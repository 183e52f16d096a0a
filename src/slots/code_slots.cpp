/*
 * Assigns candidates to timed code slots and keeps each slot's speed and count in the session
 * record. A slot with speed 0 is free; the first candidate placed in it fixes its speed, and it
 * becomes free again once nothing is assigned or preset, unless it is closed. The interactive
 * allocation chooses on the session in memory, asks the operator, then claims the slot on the
 * stored record and chooses again if that record has changed against it. The counting functions
 * change only the record they are given, and the caller then reports released or overfull slots.
 */
#include "slots/code_slots.h"

#include <algorithm>

#include <fmt/format.h>

#include "frame/messages.h"
#include "frame/working_files.h"
#include "frame/write.h"

namespace koba::slots {

using frame::Program;

namespace {

constexpr std::string_view kOverMaximum = "A code slot holds more candidates than its Max:";
constexpr std::string_view kOverMaximumHelp = "Move some to another slot or raise its Max (session form).";
constexpr std::size_t kOverMaximumPerBox = 2;

// Speeds of the code elements 1A, 1B and 1C.
constexpr std::array<Short, 3> kCodeSpeeds = {5, 13, 20};

// Slots are numbered from 1 and the arrays from 0. A k of 0 would wrap to a huge index, so k has
// to be checked before this is called.
std::size_t at(int k) { return static_cast<std::size_t>(k - 1); }
int slots_in_use(const SessionRecord& s) { return std::clamp<int>(s.Slots, 0, kMaxSlots); }
bool closed(const SessionRecord& s, int k) { return s.SlotStatus[at(k)] == "C"; }

// Whether slot k can still take a candidate at this speed: open, and free or at the speed with
// room.
bool still_takes(const SessionRecord& s, int k, Short speed) {
  // The range test comes first because closed() already indexes the arrays with k.
  if (k < 1 || k > slots_in_use(s) || closed(s, k)) return false;
  const Short wpm = s.SlotWpm[at(k)];
  return wpm == 0 || (wpm == speed && s.SlotAssigned[at(k)] < s.SlotMax[at(k)]);
}

}  // namespace

// Element 2 gives 13. Any other n than 1 to 3 gives 0, the same value that marks a free slot, so
// callers that store the speed need a valid n.
Short code_speed(int n) { return n >= 1 && n <= 3 ? kCodeSpeeds[static_cast<std::size_t>(n - 1)] : Short{0}; }

// Tells a slot such as "10:30-12" from other contents by its shape: the first colon at position 2,
// the first hyphen at 5, and nothing but digits, blanks and these two signs. An empty value fails
// at the colon test.
bool is_slot_value(const Str<8>& value) {
  const std::string_view v = value.trimmed();
  if (v.find(':') != 2 || v.find('-') != 5) return false;
  return std::all_of(v.begin(), v.end(), [](char c) { return c == ' ' || c == ':' || c == '-' || (c >= '0' && c <= '9'); });
}

// Reads positions 6 and 7 of the untrimmed value and skips blanks: "10:30- 7" gives 7, "10:30-12"
// gives 1 * 10 + 2 = 12. Two blanks or a character that is no digit give 0, which is no slot
// number.
int slot_number(const Str<8>& value) {
  int n = 0;
  bool digits = false;
  const std::string_view v = value.view();
  for (std::size_t i = 6; i < 8; ++i) {
    const char c = v[i];
    if (c == ' ') continue;
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
    digits = true;
  }
  return digits ? n : 0;
}

// Gives 0 for a number beyond the session's slots too: with Slots 5, "10:30-12" is not in use. A
// nonzero result can therefore be passed to at().
int slot_in_use(const SessionRecord& s, const Str<8>& value) {
  if (!is_slot_value(value)) return 0;
  const int k = slot_number(value);
  return k >= 1 && k <= slots_in_use(s) ? k : 0;
}

Str<8> slot_text(const SessionRecord& s, int k) { return Str<8>(frame::slot_value(s.SlotTime[at(k)], k)); }

// A slot already at the speed with room wins over a free one, even one with a lower number. With
// slot 1 free and slot 2 at 13 holding 3 of 5, speed 13 gets slot 2, while speed 20 gets slot 1
// marked free.
SlotChoice choose_slot(const SessionRecord& s, Short speed, ClosedSlots closed_slots) {
  int free = 0;
  for (int k = 1; k <= slots_in_use(s); ++k) {
    if (closed_slots == ClosedSlots::Skipped && closed(s, k)) continue;
    const Short wpm = s.SlotWpm[at(k)];
    if (wpm == speed && s.SlotAssigned[at(k)] < s.SlotMax[at(k)]) return {k, false};
    // Remembers the lowest free slot and goes on, since a later slot may already run at the speed.
    if (wpm == 0 && free == 0) free = k;
  }
  if (free != 0) return {free, true};
  return {};
}

int allocate_for_recount(SessionRecord& s, int n, ClosedSlots closed_slots) {
  const Short speed = code_speed(n);
  const SlotChoice c = choose_slot(s, speed, closed_slots);
  if (c.slot == 0) return -1;
  // Sets the speed in the caller's record so that the next call finds this slot in use at it.
  // SlotAssigned is left to the caller, who must count the candidate before asking again, or the
  // room is judged on the old count.
  if (c.free) s.SlotWpm[at(c.slot)] = speed;
  return c.slot;
}

namespace {

enum class Claim : std::uint8_t { Claimed, TakenMeanwhile, Gone, Failed };

// Gives the free slot k the speed, in one step on the session record as now stored. Taken
// meanwhile, SES takes the record as stored, so that the choice is made again on it.
Claim claim_slot(Program& p, int k, Short speed) {
  Claim outcome = Claim::Failed;
  const frame::StepEnd end = frame::write_step(p, [&]() -> frame::Step {
    // Stays Gone if the edit below never reaches its callback, because there is no session record
    // to change.
    outcome = Claim::Gone;
    frame::Step s = frame::edit_session_record(p, frame::current_session(p), [&](SessionRecord& record) {
      // Tested on the stored record, not on SES. If another station gave the slot this same speed
      // meanwhile and it has room, the claim still succeeds.
      if (!still_takes(record, k, speed)) {
        outcome = Claim::TakenMeanwhile;
        // The record is captured by value because the lambda is handed out of this edit and must
        // not refer to its record.
        return frame::refused([record](Program& q) { q.SES = record; });
      }
      record.SlotWpm[at(k)] = speed;
      outcome = Claim::Claimed;
      return frame::written();
    });
    if (s.end == frame::StepEnd::Failed) outcome = Claim::Failed;
    return s;
  });
  if (end == frame::StepEnd::Written) return Claim::Claimed;
  // Claimed here means the commit failed.
  return outcome == Claim::Claimed ? Claim::Failed : outcome;
}

}  // namespace

int ALLOCATECW(Program& p, int n) {
  if (n < 1 || n > 3) return -1;
  Str<8>& element = p.gNewEl[at(n)];
  const Short speed = code_speed(n);
  (void)frame::read_current_session(p);  // the slot table as now stored
  for (;;) {
    const SlotChoice c = choose_slot(p.SES, speed, ClosedSlots::Skipped);
    if (c.slot == 0) {
      frame::ERRPROC(p, frame::Msg::NoSlotFree);
      element.clear();
      return -1;
    }
    // Filled in before the operator is asked; a slot already at the speed needs no question and no
    // write here.
    element = slot_text(p.SES, c.slot);
    if (!c.free) return c.slot;
    p.gSlotNo = static_cast<Short>(c.slot);
    p.gSlotTime = p.SES.SlotTime[at(c.slot)];
    p.gSlotWpm = speed;
    if (frame::ERRFUNC(p, frame::Msg::SlotAllocated, frame::Box::B) != screen::Key::CtrlEnter) return -1;
    switch (claim_slot(p, c.slot, speed)) {
      case Claim::Claimed: return c.slot;
      // Goes round the outer loop: SES now holds the stored record, so the next choice sees what
      // the other station did.
      case Claim::TakenMeanwhile: continue;
      case Claim::Gone:
      case Claim::Failed: element.clear(); return -1;
    }
  }
}

bool release_if_unused(SessionRecord& s, int k) {
  if (k < 1 || k > kMaxSlots) return false;
  const std::size_t i = at(k);
  // The speed test keeps a slot that is already free from being reported as released.
  if (s.SlotAssigned[i] != 0 || s.SlotPreset[i] != 0 || s.SlotWpm[i] <= 0 || closed(s, k)) return false;
  s.SlotWpm[i] = 0;
  return true;
}

std::vector<int> release_unused_slots(SessionRecord& s) {
  std::vector<int> released;
  for (int k = 1; k <= slots_in_use(s); ++k) {
    if (release_if_unused(s, k)) released.push_back(k);
  }
  return released;
}

std::vector<int> UPDATECWCNTS(SessionRecord& s, const std::array<CodeChange, 3>& changes) {
  std::vector<int> released;
  auto release = [&](int k) {
    if (release_if_unused(s, k)) released.push_back(k);
  };
  for (const CodeChange& c : changes) {
    // Moving from slot 2 to slot 5 adds 1 to slot 5 and takes 1 from slot 2, which is released if
    // that leaves it unused. Values that name no slot in use change no count.
    if (c.before == c.after) continue;
    if (const int k = slot_in_use(s, c.after); k != 0) {
      store::add_to_counter(s.SlotAssigned[at(k)], 1);
      release(k);
    }
    if (const int k = slot_in_use(s, c.before); k != 0) {
      // When a result replaces the slot, the candidate stays counted there, so the slot is not
      // freed for another.
      if (!c.after_is_result) store::add_to_counter(s.SlotAssigned[at(k)], -1);
      release(k);
    }
  }
  return released;
}

void tell_released(Program& p, const SessionRecord& s, const std::vector<int>& released) {
  for (int k : released) {
    p.gSlotNo = static_cast<Short>(k);
    // Still available after the release, which clears only the slot's speed.
    p.gSlotTime = s.SlotTime[at(k)];
    (void)frame::ERRFUNC(p, frame::Msg::SlotDeallocated, frame::Box::B);
  }
}

std::vector<int> slots_over_maximum(const SessionRecord& s) {
  std::vector<int> over;
  for (int k = 1; k <= slots_in_use(s); ++k) {
    // A slot filled exactly to its Max is not over it.
    if (s.SlotAssigned[at(k)] > s.SlotMax[at(k)]) over.push_back(k);
  }
  return over;
}

namespace {
std::string over_maximum_line(const SessionRecord& s, int k) {
  return fmt::format("CW slot {} holds {} candidates; its Max is {}.", frame::slot_value(s.SlotTime[at(k)], k),
                     s.SlotAssigned[at(k)], s.SlotMax[at(k)]);
}
}  // namespace

std::vector<std::string> over_maximum_lines(const SessionRecord& s) {
  const std::vector<int> over = slots_over_maximum(s);
  if (over.empty()) return {};
  std::vector<std::string> lines{std::string(kOverMaximum)};
  for (int k : over) lines.push_back(over_maximum_line(s, k));
  lines.emplace_back(kOverMaximumHelp);
  return lines;
}

void tell_over_maximum(Program& p, const SessionRecord& s) {
  const std::vector<int> over = slots_over_maximum(s);
  // Five slots over their Max give three boxes with 2, 2 and 1 slots, each with its own heading
  // and advice; with none over, no box appears.
  for (std::size_t first = 0; first < over.size(); first += kOverMaximumPerBox) {
    std::vector<std::string> lines{std::string(kOverMaximum)};
    for (std::size_t i = first; i < over.size() && i < first + kOverMaximumPerBox; ++i) lines.push_back(over_maximum_line(s, over[i]));
    lines.emplace_back(kOverMaximumHelp);
    frame::show_notice(p, lines);
  }
}

}  // namespace koba::slots
