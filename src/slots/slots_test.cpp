// Code slots: reading slot values, choosing and claiming a slot (with the confirmation before
// any write and the re-check inside the step), the counts as candidates move between slots, the
// release rule, and the Open/Close Code Slots screen writing only the statuses it edits.
#include <limits>

#include <gtest/gtest.h>

#include "platform/dates.h"
#include "slots/code_slots.h"
#include "slots/slot_screen.h"
#include "support/folder_station.h"
#include "support/test_station.h"

namespace koba::slots {
namespace {

using frame::shows;
using frame::TestStation;
using platform::day_from_ymd;
using platform::time_from_hms;

const store::Long kSessionDay = day_from_ymd(1995, 3, 1);

// One slot of a test session, in the order the braces give its values. Left at their defaults, the
// last two make the slot open and without a fixed speed, so the release rule applies to it once it
// is empty.
struct Slot {
  int hour, minute;
  Short wpm, max, assigned;
  const char* status = "O";
  Short preset = 0;
};

// Builds a session whose slot numbers follow the order of the list and whose count is the list's
// length. The index is not checked, so a list must stay within the sixteen slots of the record.
SessionRecord session_with(std::initializer_list<Slot> slots) {
  SessionRecord s;
  s.Date = kSessionDay;
  s.Letter = "A";
  s.Unmerged = -1;
  int k = 0;
  for (const Slot& slot : slots) {
    const auto i = static_cast<std::size_t>(k++);
    s.SlotTime[i] = time_from_hms(slot.hour, slot.minute);
    s.SlotWpm[i] = slot.wpm;
    s.SlotMax[i] = slot.max;
    s.SlotAssigned[i] = slot.assigned;
    s.SlotStatus[i] = slot.status;
    s.SlotPreset[i] = slot.preset;
  }
  s.Slots = static_cast<Short>(k);
  return s;
}

TEST(SlotValues, TheSlotAValueNamesCountsOnlyWhenInUse) {
  // Four slots are in use, so 4 is the highest number that can count. The table separates form
  // from use: "10:00-9" and "10:00-" both have the form of a slot value but give 0, one for a
  // number past the count and the other for having no number.
  const SessionRecord s = session_with({{9, 0, 5, 4, 0}, {9, 45, 13, 4, 0}, {10, 30, 20, 4, 0}, {11, 15, 5, 4, 0}});
  struct Case {
    const char* value;
    bool slot_value;
    int in_use;
  } cases[] = {
      {"09:30-3", true, 3},   {"13:45-12", true, 0},  // slot 12 is not in use
      {"10:00-4", true, 4},   {"10:00-9", true, 0},   {"10:00-0", true, 0},
      {"10:00-", true, 0},    {"9:30-3", false, 0},   {"10:15", false, 0},
      {"Pass", false, 0},     {"06/15/91", false, 0}, {"10:15-x", false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_slot_value(c.value), c.slot_value) << c.value;
    EXPECT_EQ(slot_in_use(s, c.value), c.in_use) << c.value;
  }
  // The value has seven characters and its field eight, hence the blank at the end; the hour keeps
  // its leading zero.
  EXPECT_EQ(slot_text(s, 2).str(), "09:45-2 ");
}

TEST(SlotChoice, LowestOpenSlotAtTheSpeedWithRoomElseLowestFree) {
  struct Case {
    const char* what;
    SessionRecord s;
    ClosedSlots closed;
    int slot;
    bool free;
  } cases[] = {
      {"two at 13 with room", session_with({{9, 0, 20, 4, 0}, {9, 45, 13, 4, 1}, {10, 30, 13, 4, 0}}), ClosedSlots::Skipped, 2, false},
      {"the one at 13 full", session_with({{9, 0, 13, 4, 4}, {9, 45, 0, 4, 0}, {10, 30, 0, 4, 0}}), ClosedSlots::Skipped, 2, true},
      {"a free slot before one with room", session_with({{9, 0, 0, 4, 0}, {9, 45, 13, 4, 0}}), ClosedSlots::Skipped, 2, false},
      {"closed, skipped", session_with({{9, 0, 13, 4, 0, "C"}, {9, 45, 13, 4, 0}}), ClosedSlots::Skipped, 2, false},
      {"closed, counted", session_with({{9, 0, 13, 4, 0, "C"}, {9, 45, 13, 4, 0}}), ClosedSlots::Counted, 1, false},
      {"kept counts as open", session_with({{9, 0, 13, 4, 0, "K"}}), ClosedSlots::Skipped, 1, false},
      {"all closed or full", session_with({{9, 0, 13, 4, 4}, {9, 45, 5, 4, 0}, {10, 30, 0, 4, 0, "C"}}), ClosedSlots::Skipped, 0, false},
  };
  for (const Case& c : cases) {
    // The speed asked for is 13 in every case, so slots at 5 or 20 are passed over. A slot already
    // at 13 wins over a free one with a lower number, because free slots are considered only when
    // none at the speed has room.
    const SlotChoice got = choose_slot(c.s, 13, c.closed);
    EXPECT_EQ(got.slot, c.slot) << c.what;
    EXPECT_EQ(got.free, c.free) << c.what;
  }
  // The recount gives a free slot the speed in the record it rebuilds.
  SessionRecord s = session_with({{9, 0, 13, 1, 1}, {9, 45, 0, 4, 0}});
  // Element 2 is tested at 13 WPM. Slot 1 holds 1 of 1, so free slot 2 is taken and given that
  // speed in s.
  EXPECT_EQ(allocate_for_recount(s, 2, ClosedSlots::Skipped), 2);
  EXPECT_EQ(s.SlotWpm[1], 13);
  // Element 3 needs 20 WPM. It would have had slot 2 before the call above, but that slot is now
  // at 13 and no free one is left, so the order of these two calls matters.
  EXPECT_EQ(allocate_for_recount(s, 3, ClosedSlots::Skipped), -1);
}

TEST(SlotCounts, CandidatesMovingBetweenSlotsAndTheReleaseRule) {
  struct Case {
    const char* what;
    CodeChange change;  // of 1B
    std::array<Short, 4> assigned;
    std::array<Short, 4> wpm;
    std::vector<int> released;
  } cases[] = {
      {"placed in slot 2", {"", "09:45-2", false}, {1, 2, 0, 1}, {13, 13, 0, 13}, {}},
      {"moved from slot 1 to slot 4", {"09:00-1", "11:15-4", false}, {0, 1, 0, 2}, {13, 13, 0, 13}, {}},
      {"slot 1 passed: still counted there", {"09:00-1", "Pass", true}, {1, 1, 0, 1}, {13, 13, 0, 13}, {}},
      {"left slot 4, no fixed speed: released", {"11:15-4", "Wants", false}, {1, 1, 0, 0}, {13, 13, 0, 0}, {4}},
      {"left slot 1, fixed speed: kept", {"09:00-1", "", false}, {0, 1, 0, 1}, {13, 13, 0, 13}, {}},
      {"slot 9 is not in use", {"09:00-9", "11:15-99", false}, {1, 1, 0, 1}, {13, 13, 0, 13}, {}},
      {"unchanged", {"09:45-2", "09:45-2", false}, {1, 1, 0, 1}, {13, 13, 0, 13}, {}},
  };
  for (const Case& c : cases) {
    // The record is built anew for each case, so counts do not carry over. Slot 1 alone has a
    // fixed speed; slots 2 and 4 have 13 as a speed given by allocation, which is why leaving slot
    // 4 releases it and leaving slot 1 does not.
    SessionRecord s = session_with({{9, 0, 13, 4, 1, "O", 13}, {9, 45, 13, 4, 1}, {10, 30, 0, 4, 0}, {11, 15, 13, 4, 1}});
    const std::vector<int> released = UPDATECWCNTS(s, {CodeChange{}, c.change, CodeChange{}});
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(s.SlotAssigned[i], c.assigned[i]) << c.what << ", slot " << i + 1;
      EXPECT_EQ(s.SlotWpm[i], c.wpm[i]) << c.what << ", slot " << i + 1;
    }
    EXPECT_EQ(released, c.released) << c.what;
  }
  // A slot's count at the largest its field holds stays there when one more is placed.
  SessionRecord full = session_with({{9, 0, 13, 4, 1}});
  full.SlotAssigned[0] = std::numeric_limits<Short>::max();
  (void)UPDATECWCNTS(full, {CodeChange{}, CodeChange{"", "09:00-1", false}, CodeChange{}});
  EXPECT_EQ(full.SlotAssigned[0], std::numeric_limits<Short>::max());
  // A closed slot is not released; the recount's release covers every slot in use.
  SessionRecord s = session_with({{9, 0, 13, 4, 0, "C"}, {9, 45, 20, 4, 0}, {10, 30, 5, 4, 0, "O", 5}, {11, 15, 5, 4, 1}});
  // Only slot 2 meets every condition: slot 1 is closed, slot 3 has a fixed speed and slot 4 still
  // holds a candidate.
  EXPECT_EQ(release_unused_slots(s), std::vector<int>{2});
}

// ---- on a data folder ----

struct SlotsTest : app::FolderStationTest {
  SlotsTest() : FolderStationTest(kSessionDay) {}
  // Puts the session in the data file as well as in p().SES, because ALLOCATECW and CODESLOTMNT
  // read the record afresh. The two globals are given the same date and letter as the record
  // added.
  void make_current(const SessionRecord& s) {
    p().SES = s;
    ASSERT_TRUE(p().SESSION().add());
    p().gSesDate = s.Date;
    p().gSesLetter = s.Letter;
  }
  // Reads the session through a second station on the same folder, so that a test sees what was
  // written to the file and not what p() holds in memory.
  SessionRecord stored() {
    TestStation r(folder.path(), clock);
    r.open_all();
    r.p.SES.Date = kSessionDay;
    r.p.SES.Letter = "A";
    // EXPECT is used here because the ASSERT macros return without a value and so need a void
    // function.
    EXPECT_TRUE(r.p.SESSION().get(1));
    return r.p.SES;
  }
  // Another station changes the session record.
  void elsewhere(const std::function<void(SessionRecord&)>& change) {
    TestStation r(folder.path(), clock);
    r.open_all();
    r.p.SES.Date = kSessionDay;
    r.p.SES.Letter = "A";
    ASSERT_TRUE(r.p.SESSION().get(1));
    change(r.p.SES);
    ASSERT_TRUE(r.p.SESSION().put());
  }
  // Allocates for 1B, which is element 2 but index 1 of gNewEl. The "W" put there first lets a
  // test tell a proposed value or a cleared element from one left alone.
  int allocate_1b() {
    p().gNewEl[1] = "W";
    return ALLOCATECW(p(), 2);
  }
};

TEST_F(SlotsTest, AnOpenSlotWithRoomIsTakenWithoutAQuestionAndWithoutAWrite) {
  make_current(session_with({{9, 0, 20, 4, 0}, {9, 45, 13, 4, 3}, {10, 30, 13, 4, 0}}));
  // Slot 2 holds 3 of 4 and slot 3 is empty, yet slot 2 is taken: the lowest number decides, not
  // the most room.
  EXPECT_EQ(allocate_1b(), 2);
  EXPECT_EQ(p().gNewEl[1].str(), "09:45-2 ");
  EXPECT_EQ(term().beeps(), 0) << "no message";
  EXPECT_EQ(stored().SlotAssigned[1], 3) << "counted when the candidate is saved";
}

TEST_F(SlotsTest, AFreeSlotIsClaimedOnlyAfterTheConfirmation) {
  make_current(session_with({{9, 0, 13, 4, 4}, {9, 45, 0, 4, 0}, {10, 30, 0, 4, 0}}));
  // Esc: the slot stays free; the proposed value stays for the operator to change.
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Allocated CW slot 09:45-2 as 13 WPM."));
    EXPECT_TRUE(shows(sc, "Press Escape to abort, or Control-Enter to accept."));
    EXPECT_FALSE(p().store.in_transaction()) << "nothing is held while the operator is asked";
  });
  term().keys("Enter Esc");  // Enter is not an answer
  EXPECT_EQ(allocate_1b(), -1);
  EXPECT_EQ(p().gNewEl[1].str(), "09:45-2 ");
  // The value left in gNewEl does not reserve the slot: in the file it still has no speed, so the
  // next call proposes slot 2 again.
  EXPECT_EQ(stored().SlotWpm[1], 0);
  // Ctrl-Enter: slot 2 gets the speed.
  term().keys("Ctrl-Enter");
  EXPECT_EQ(allocate_1b(), 2);
  EXPECT_EQ(stored().SlotWpm[1], 13);
  EXPECT_EQ(p().SES.SlotWpm[1], 13);
}

TEST_F(SlotsTest, AFreeSlotTakenElsewhereDuringTheQuestionIsChosenAgain) {
  make_current(session_with({{9, 0, 13, 4, 4}, {9, 45, 0, 4, 0}, {10, 30, 0, 4, 0}}));
  // While slot 2 is proposed, another station gives it 20 WPM and places someone in slot 3.
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Allocated CW slot 09:45-2 as 13 WPM."));
    elsewhere([](SessionRecord& s) {
      // Index 1 is slot 2, which stops being free for 13 WPM, and index 0 is slot 1, whose count
      // drops from 4 to 2 of 4. The re-check after Ctrl-Enter therefore rejects slot 2, and the
      // new choice finds room in slot 1.
      s.SlotWpm[1] = 20;
      s.SlotAssigned[1] = 1;
      s.SlotAssigned[0] = 2;
    });
  });
  term().keys("Ctrl-Enter");
  // Slot 1 has room again: taken without a question, nothing written.
  EXPECT_EQ(allocate_1b(), 1);
  EXPECT_EQ(p().gNewEl[1].str(), "09:00-1 ");
  const SessionRecord now = stored();
  EXPECT_EQ(now.SlotWpm[1], 20) << "the other station's speed is kept";
  // Slot 3 was still free, but a slot at 13 WPM with room comes first, so it is not given a speed.
  EXPECT_EQ(now.SlotWpm[2], 0);
}

TEST_F(SlotsTest, NoSlotOpenWithRoom) {
  // Each slot is ruled out for a different reason: the first is full, the second is at 5 WPM and
  // the third is free but closed.
  make_current(session_with({{9, 0, 13, 4, 4}, {9, 45, 5, 4, 0}, {10, 30, 0, 4, 0, "C"}}));
  term().then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "All slots at this speed are either closed or full.")); });
  term().keys("Esc");
  EXPECT_EQ(allocate_1b(), -1);
  // The element is cleared here, whereas refusing a proposed slot leaves its value in place.
  EXPECT_TRUE(p().gNewEl[1].blank());
  EXPECT_EQ(term().leftover(), "");
}

// ---- the Open/Close Code Slots screen ----

TEST_F(SlotsTest, TheScreenShowsEverySlotAndSavesTheStatuses) {
  make_current(session_with({{9, 0, 5, 4, 1}, {9, 45, 13, 10, 3, "C"}, {10, 30, 20, 4, 0, "K"}}));
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Open/Close Code Slots"));
    EXPECT_TRUE(shows(sc, "Session:  3/01/95 A"));
    EXPECT_TRUE(shows(sc, "Code slots  : 3"));
    EXPECT_TRUE(shows(sc, "#   Time WPM Max Cur  Status      #   Time WPM Max Cur  Status"));
    // A status fills column 26 and the right half's number begins at 3 + 34 = 37, which leaves
    // columns 27 to 36 blank, ten in all.
    const std::string gap(10, ' ');
    EXPECT_TRUE(shows(sc, " 1)  9:00   5   4   1  O" + gap + " 2)  9:45  13  10   3  C"));
    EXPECT_TRUE(shows(sc, " 3) 10:30  20   4   0  K" + gap + " 4)         0   0   0"));
    EXPECT_TRUE(shows(sc, gap + "16)         0   0   0"));
  });
  // Slot 1 closed, slot 2 opened; Enter on slot 3, the last in use, completes.
  term().type("C").keys("Enter").type("O").keys("Enter Enter");
  CODESLOTMNT(p());
  const SessionRecord now = stored();
  EXPECT_EQ(now.SlotStatus[0].str(), "C");
  EXPECT_EQ(now.SlotStatus[1].str(), "O");
  // Enter passed over slot 3 without typing, so its "K" is stored as it was.
  EXPECT_EQ(now.SlotStatus[2].str(), "K");
  EXPECT_EQ(p().SES.SlotStatus[1].str(), "O");
}

TEST_F(SlotsTest, TheScreenKeepsWhatOtherStationsChangedMeanwhile) {
  make_current(session_with({{9, 0, 5, 4, 1}, {9, 45, 13, 10, 3}, {10, 30, 20, 4, 0}}));
  // While the operator keeps slot 1, another station counts a candidate and closes slot 3.
  term().type("K");
  term().then([&](const screen::Screen&) {
    // This runs after the screen has read the record and before Ctrl-Enter saves it. Slot 3 was
    // "O" when opened and is "O" as edited, so the merge counts it as left alone and takes the
    // stored "C". Slot 1 is still "O" in the file, so the operator's "K" goes in without a
    // conflict.
    elsewhere([](SessionRecord& s) {
      s.CandCount = 7;
      s.SlotAssigned[1] = 4;
      s.SlotStatus[2] = "C";
    });
  });
  term().keys("Ctrl-Enter");
  CODESLOTMNT(p());
  const SessionRecord now = stored();
  EXPECT_EQ(now.SlotStatus[0].str(), "K");
  EXPECT_EQ(now.SlotStatus[2].str(), "C");
  // The counters survive because the save changes only statuses, in a record it has just read
  // again.
  EXPECT_EQ(now.CandCount, 7);
  EXPECT_EQ(now.SlotAssigned[1], 4);
  EXPECT_EQ(p().SES.CandCount, 7) << "the station now holds the record as stored";
}

TEST_F(SlotsTest, ASlotChangedHereAndElsewhereShowsTheStoredStatuses) {
  make_current(session_with({{9, 0, 5, 4, 1}, {9, 45, 13, 10, 3}}));
  term().type("K");
  // Slot 1 was opened as "O", is edited to "K" and is now stored as "C". A conflict needs all
  // three to differ; had the other station also chosen "K", the save would have gone through.
  term().then([&](const screen::Screen&) { elsewhere([](SessionRecord& s) { s.SlotStatus[0] = "C"; }); });
  term().keys("Ctrl-Enter");
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "CHANGED BY ANOTHER STATION"));
    EXPECT_TRUE(shows(sc, " 1)  9:00   5   4   1  C"));
  });
  term().keys("Tab").type("C").keys("Ctrl-Enter");  // slot 2 closed now
  CODESLOTMNT(p());
  const SessionRecord now = stored();
  // The refused save replaced both the opened and the edited statuses with the stored ones, so the
  // "K" is gone. The second save sees slot 2 as the only change and writes that.
  EXPECT_EQ(now.SlotStatus[0].str(), "C");
  EXPECT_EQ(now.SlotStatus[1].str(), "C");
}

TEST_F(SlotsTest, ASessionWithoutSlotsShowsNothing) {
  // An empty list gives a count of 0, and CODESLOTMNT returns on that before it builds the form.
  make_current(session_with({}));
  CODESLOTMNT(p());
  EXPECT_FALSE(shows(term().shown(), "Open/Close Code Slots"));
  EXPECT_EQ(term().leftover(), "");
}

}  // namespace
}  // namespace koba::slots
