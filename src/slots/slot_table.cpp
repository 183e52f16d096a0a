/*
 * Fills in and checks the code-slot table of a session record while its form is edited, and
 * settles it after the save. The steps change the caller's record in place and write nothing to
 * the file. Values carry forward: the count step fills slot 1, and slot k then supplies slot k +
 * 1.
 */
#include "slots/slot_table.h"

namespace koba::slots {

namespace {
std::size_t at(int k) { return static_cast<std::size_t>(k - 1); }
// Times count hundredths of a second: 45 x 60 x 100 = 270000.
constexpr store::Long kDefaultInterval = 270000;  // 45 minutes
}  // namespace

bool slot_count_entered(store::SessionRecord& s, const store::DefaultsRecord& d) {
  if (s.Slots <= 0) return false;
  if (s.SlotWpm[0] == 0) s.SlotWpm[0] = 20;
  if (s.SlotMax[0] == 0) s.SlotMax[0] = d.SlotMax;
  return true;
}

bool valid_slot_speed(store::Short wpm) { return wpm == 0 || wpm == 5 || wpm == 13 || wpm == 20; }

bool slot_speed_entered(store::SessionRecord& s, int k, const store::SessionRecord& as_read) {
  const store::Short wpm = s.SlotWpm[at(k)];
  if (!valid_slot_speed(wpm)) return false;
  // With 13 WPM and fixed speed 0 as read, leaving 13 keeps 0, while entering 20 fixes 20.
  s.SlotPreset[at(k)] = wpm == as_read.SlotWpm[at(k)] ? as_read.SlotPreset[at(k)] : wpm;
  return true;
}

bool slot_max_entered(store::SessionRecord& s, int k, const store::DefaultsRecord& d) {
  const int next = k + 1;
  if (next > 16 || next > s.Slots) return false;
  if (s.SlotTime[at(next)] == 0 && s.SlotTime[at(k)] != 0) {
    s.SlotTime[at(next)] = s.SlotTime[at(k)] + (d.SlotInterval != 0 ? d.SlotInterval : kDefaultInterval);
  }
  if (s.SlotWpm[at(next)] == 0) {
    switch (s.SlotWpm[at(k)]) {
      case 20: s.SlotWpm[at(next)] = 13; break;
      case 13: s.SlotWpm[at(next)] = 5; break;
      case 5: s.SlotWpm[at(next)] = 20; break;
      default: break;
    }
  }
  if (s.SlotMax[at(next)] == 0) s.SlotMax[at(next)] = s.SlotMax[at(k)];
  return true;
}

bool settle_slot_table(store::SessionRecord& s) {
  bool occupied = false;
  // With a count of 2 and candidates in slot 5, slots 3 and 4 are cleared and the count becomes 5.
  for (int k = s.Slots + 1; k <= 16; ++k) {
    if (s.SlotAssigned[at(k)] != 0) {
      s.Slots = static_cast<store::Short>(k);
      occupied = true;
    } else {
      s.SlotTime[at(k)] = 0;
      s.SlotWpm[at(k)] = 0;
      s.SlotPreset[at(k)] = 0;
      s.SlotStatus[at(k)] = "C";
      s.SlotMax[at(k)] = 0;
    }
  }
  for (int k = 1; k <= s.Slots && k <= 16; ++k) {
    if (s.SlotStatus[at(k)] == "C") s.SlotStatus[at(k)] = "O";
  }
  return occupied;
}

}  // namespace koba::slots
