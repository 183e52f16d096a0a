// The session counters: what one save changes, saves through real steps (refused, held
// elsewhere, a released slot, a history record), the recount, a long random sequence of saves
// that the recount must agree with, and two processes saving candidates of one session at once.
#include "elements/counts.h"

#include <sys/wait.h>
#include <unistd.h>

#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "frame/session_record.h"
#include "platform/dates.h"
#include "slots/code_slots.h"
#include "support/file_text.h"
#include "support/folder_station.h"
#include "support/test_station.h"

namespace koba::elements {
namespace {

using frame::Action;
using frame::shows;
using frame::StepEnd;
using frame::TestStation;
using platform::day_from_ymd;
using platform::time_from_hms;

// The session records and the stations' clocks share this day. The recount releases empty code
// slots only when the session is held today, so a session dated otherwise would leave the release
// checks below with nothing to see.
const store::Long kToday = day_from_ymd(1995, 3, 1);

// Four code slots: 1 at a fixed 5 WPM, 2 at 13 with no fixed speed, 3 free, 4 at a fixed 13.
SessionRecord session_record(store::Long date = kToday) {
  // Counters not set here are expected to start at zero, and several tests rely on it. The letter
  // and date together are the key under which the record is found again.
  SessionRecord s;
  s.Date = date;
  s.Letter = "A";
  s.Fee = 14.0;
  const int times[][2] = {{9, 0}, {9, 45}, {10, 30}, {11, 15}};
  // A slot is released when its last candidate leaves and its SlotPreset is 0. Slot 2 (speed 13,
  // preset 0) then falls back to 0, while slot 4 (speed 13, preset 13) keeps its speed even when
  // empty.
  const Short wpm[] = {5, 13, 0, 13}, preset[] = {5, 0, 0, 13};
  for (std::size_t i = 0; i < 4; ++i) {
    s.SlotTime[i] = time_from_hms(times[i][0], times[i][1]);
    s.SlotWpm[i] = wpm[i];
    s.SlotPreset[i] = preset[i];
    s.SlotMax[i] = 50;
    s.SlotStatus[i] = "O";
  }
  // Only slots up to this number are in use, which is what makes values such as "10:00-9" and
  // "10:30-9" count in no slot.
  s.Slots = 4;
  return s;
}

// The values fill Elements from index 0, and the rest stay blank. Indexes 0 to 2 are the code
// elements 1A, 1B and 1C, which alone may name a slot, and index 4 is 3A. The list may hold at
// most eight values.
CandidateRecord candidate(std::initializer_list<const char*> elements, const char* completed = "N",
                          const char* new_class = "None") {
  CandidateRecord c;
  c.SesDate = kToday;
  c.SesLetter = "A";
  c.LastName = "LEE";
  c.Completed = completed;
  c.NewClass = new_class;
  c.CsceState = "N";
  c.Req610 = "N";
  std::size_t i = 0;
  for (const char* v : elements) c.Elements[i++] = v;
  return c;
}

// Runs count_change on records in memory, with no files or step. Each case describes its effect as
// an edit of the starting counters, so a counter that moves without being named in the case fails
// as surely as one that does not move.
TEST(CountChange, WhatOneSaveChanges) {
  struct Case {
    const char* what;
    Action mode;
    CandidateRecord before, after;
    std::function<void(SessionRecord&)> expected;  // applied to the counters before the save
  } cases[] = {
      {"an add with Wants in 3A", Action::Add, {}, candidate({"", "", "", "", "Wants"}),
       [](SessionRecord& s) { ++s.CandCount, ++s.ElTaking[4], ++s.NoFeeCount; }},
      {"3A from Taking to Pass", Action::Change, candidate({"", "", "", "", "Taking"}),
       candidate({"", "", "", "", "Pass"}), [](SessionRecord& s) { ++s.ElPassed[4]; }},
      {"a completed Tech deleted", Action::Delete, candidate({"", "", "", "Pass", "Pass"}, "Y", "Tech"), {},
       [](SessionRecord& s) {
         // ElTaking and ElPassed start at zero here, so the expected values are -1. The counters
         // are signed and a difference is applied as it stands, without being raised to zero.
         // NoFeeCount stays put because the passed 3A already made a fee due.
         --s.CandCount, --s.DoneCount, --s.NewTech;
         --s.ElTaking[3], --s.ElPassed[3], --s.ElTaking[4], --s.ElPassed[4];
       }},
      {"completed, new class Tech to General", Action::Change, candidate({}, "Y", "Tech"), candidate({}, "Y", "General"),
       [](SessionRecord& s) { --s.NewTech, ++s.NewGeneral; }},
      {"uncompleted", Action::Change, candidate({}, "Y", "Tech"), candidate({}, "N", "Tech"),
       [](SessionRecord& s) { --s.DoneCount, --s.NewTech; }},
      {"completed as General, forms due", Action::Change, candidate({}),
       [] {
         CandidateRecord c = candidate({}, "Y", "General");
         c.CsceState = "Y";
         c.Req610 = "Y";
         return c;
       }(),
       [](SessionRecord& s) { ++s.DoneCount, ++s.NewGeneral, ++s.PendCsce, ++s.Pend610; }},
      {"certificate printed", Action::Change,
       [] {
         CandidateRecord c = candidate({});
         c.CsceState = "Y";
         return c;
       }(),
       [] {
         CandidateRecord c = candidate({});
         c.CsceState = "P";
         return c;
       }(),
       [](SessionRecord& s) { --s.PendCsce; }},
      {"an add in slot 2", Action::Add, {}, candidate({"", "09:45-2"}),
       [](SessionRecord& s) { ++s.CandCount, ++s.ElTaking[1], ++s.SlotAssigned[1], ++s.NoFeeCount; }},
      {"moved to slot 9, which is not in use", Action::Change, candidate({"", "11:15-4"}), candidate({"", "10:00-9"}),
       [](SessionRecord& s) { --s.SlotAssigned[3]; }},
      {"1B passed in slot 4: still counted there", Action::Change, candidate({"", "11:15-4"}), candidate({"", "Pass"}),
       [](SessionRecord& s) { ++s.ElPassed[1], --s.NoFeeCount; }},
      {"a no-fee candidate deleted", Action::Delete, candidate({"Pass", "", "", "Fail"}), {},
       [](SessionRecord& s) { --s.CandCount, --s.NoFeeCount, --s.ElTaking[0], --s.ElPassed[0], --s.ElTaking[3], --s.ElFailed[3]; }},
      {"3A taken: no longer no-fee", Action::Change, candidate({"", "", "", "", "Wants"}), candidate({"", "", "", "", "Taking"}),
       [](SessionRecord& s) { --s.NoFeeCount; }},
  };
  for (const Case& c : cases) {
    SessionRecord s = session_record();
    // Starting at 5 gives the decrements in the table room above zero. The counters not listed
    // start at zero.
    s.CandCount = s.DoneCount = s.NoFeeCount = s.NewTech = 5;
    // Two candidates sit in slot 4, so moving one out leaves one and the slot is not emptied. That
    // fits the check that no case in the table releases a slot.
    s.SlotAssigned[3] = 2;
    SessionRecord expected = s;
    c.expected(expected);
    const CountChange r = count_change(s, c.mode, c.before, c.after);
    // Compares the records field by field through the file's layout, which covers the slot speeds
    // and session data as well as the counters.
    EXPECT_TRUE(store::same_record(store::layout_of(store::FileId::Session), &s, &expected)) << c.what;
    EXPECT_TRUE(r.changed) << c.what;
    EXPECT_TRUE(r.released.empty()) << c.what;
  }
  // Saved without a change: nothing counts, and the candidate did not change.
  SessionRecord s = session_record();
  const SessionRecord unchanged = s;
  const CandidateRecord same = candidate({"Pass", "09:45-2"}, "Y", "Novice");
  EXPECT_FALSE(count_change(s, Action::Change, same, same).changed);
  EXPECT_TRUE(store::same_record(store::layout_of(store::FileId::Session), &s, &unchanged));
  // The address touches no counter, yet the candidate must be reported as changed: UPDATECOUNTS
  // raises the unmerged count on that flag, not on whether a counter moved.
  CandidateRecord moved = same;
  moved.Address = "1 MAIN ST";
  EXPECT_TRUE(count_change(s, Action::Change, same, moved).changed);
  // Before the save of an uncompleted candidate the new class goes; a completed one keeps it.
  CandidateRecord uncompleted = candidate({}, "N", "Tech"), completed = candidate({}, "Y", "Tech");
  settle_new_class(uncompleted);
  settle_new_class(completed);
  EXPECT_EQ(uncompleted.NewClass.trimmed(), "None");
  EXPECT_EQ(completed.NewClass.trimmed(), "Tech");
}

// A counter at the largest (or smallest) it holds stays there, step by step and in the recount.
TEST(CountChange, ACounterNeverWraps) {
  constexpr Short kMost = std::numeric_limits<Short>::max(), kLeast = std::numeric_limits<Short>::min();
  SessionRecord s = session_record();
  // With the counters at the top, one more add must leave them there. The same limit is then
  // checked through count_candidate, which the recount uses, so both ways of counting stop at the
  // same value.
  s.CandCount = s.NoFeeCount = s.ElTaking[4] = kMost;
  (void)count_change(s, Action::Add, {}, candidate({"", "", "", "", "Wants"}));
  EXPECT_EQ(s.CandCount, kMost);
  EXPECT_EQ(s.NoFeeCount, kMost);
  EXPECT_EQ(s.ElTaking[4], kMost);
  count_candidate(s, candidate({"", "", "", "", "Wants"}));
  EXPECT_EQ(s.CandCount, kMost);
  EXPECT_EQ(s.ElTaking[4], kMost);
  // The opposite end: deleting a completed Tech would take one off each of these three counters,
  // which already hold the least value.
  s.CandCount = s.DoneCount = s.NewTech = kLeast;
  (void)count_change(s, Action::Delete, candidate({}, "Y", "Tech"), {});
  EXPECT_EQ(s.CandCount, kLeast);
  EXPECT_EQ(s.DoneCount, kLeast);
  EXPECT_EQ(s.NewTech, kLeast);
}

// ---- saves through real steps ----

struct CountsTest : app::FolderStationTest {
  CountsTest() : FolderStationTest(kToday) {}
  void SetUp() override {
    FolderStationTest::SetUp();
    make_current(session_record());
  }
  // Stores the record and makes it the current session. The record alone is not enough: gSesDate
  // and gSesLetter say which session is current, and a gSesDate of 0 means none is.
  void make_current(const SessionRecord& s) {
    p().SES = s;
    ASSERT_TRUE(p().SESSION().add());
    p().gSesDate = s.Date;
    p().gSesLetter = s.Letter;
  }
  // Reads the session through a second station with its own record buffers. The answer is
  // therefore what the file holds, not what p().SES has in memory, and p().SES is left
  // undisturbed. It uses EXPECT because a gtest ASSERT cannot be used in a function that returns a
  // value.
  SessionRecord stored(store::Long date = kToday) {
    TestStation r(folder.path(), clock);
    r.open_all();
    r.p.SES.Date = date;
    r.p.SES.Letter = "A";
    EXPECT_TRUE(r.p.SESSION().get(1));
    return r.p.SES;
  }
  // A candidate save as the forms make it: the candidate's write, then the counters, in one
  // step. `recno` is the record's number (set by an add).
  StepEnd save(Action mode, const CandidateRecord& before, const CandidateRecord& after, store::RecNo& recno,
               bool refuse_afterwards = false) {
    // The candidate's write comes first because UPDATECOUNTS must run after it, and both share one
    // step so that they are kept or undone together. A change or delete needs the recno that an
    // earlier add returned.
    return frame::write_step(p(), [&]() -> frame::Step {
      store::RecordFile& f = p().VICTIMS();
      if (mode == Action::Add) {
        p().HAM = after;
        if (!f.add()) return frame::failed(f);
        recno = f.recno();
      } else {
        // The hold is asked for before the read that takes it, so the record cannot be altered by
        // another station between being read and being written or erased. A hold that cannot be
        // had at once fails the step.
        f.hold(store::Wait::No);
        if (!f.get_recno(recno)) return frame::failed(f);
        p().HAM = after;
        if (!(mode == Action::Delete ? f.erase() : f.put())) return frame::failed(f);
      }
      frame::Step s = UPDATECOUNTS(p(), mode, before, after, Which::SessionCandidate);
      // Refusing only after UPDATECOUNTS has reported Written means that the candidate and the
      // session record were both already written inside the step, so the test sees a real rollback
      // of both and not a save that stopped early.
      if (refuse_afterwards && s.end == StepEnd::Written) return frame::refused();
      return s;
    }, {.working_files = frame::WorkingFiles::Checked});
  }
};

TEST_F(CountsTest, ASaveCountsInTheSameStepAndARefusedOneCountsNothing) {
  store::RecNo ann = 0, bob = 0;
  ASSERT_EQ(save(Action::Add, {}, candidate({"", "", "", "", "Wants"}), ann), StepEnd::Written);
  EXPECT_EQ(stored().CandCount, 1);
  EXPECT_EQ(stored().Unmerged, 1);
  EXPECT_EQ(p().SES.CandCount, 1) << "the station holds the record as now stored";
  // A save refused after the counters ran: neither the candidate nor a counter is written, and
  // the station's copy of the session is as before.
  EXPECT_EQ(save(Action::Add, {}, candidate({"", "", "", "", "Wants"}), bob, true), StepEnd::Refused);
  EXPECT_EQ(p().VICTIMS().count(), 1);
  EXPECT_EQ(stored().CandCount, 1);
  EXPECT_EQ(stored().ElTaking[4], 1);
  EXPECT_EQ(p().SES.CandCount, 1);
  // A session never merged keeps -1.
  {
    // Another station makes the change so that the first station's copy of the session is out of
    // date. The next save can keep the -1 only if it reads the record again instead of adjusting
    // its old copy.
    TestStation other(folder.path(), clock);
    other.open_all();
    other.p.SES.Date = kToday;
    other.p.SES.Letter = "A";
    ASSERT_TRUE(other.p.SESSION().get(1));
    other.p.SES.Unmerged = -1;
    ASSERT_TRUE(other.p.SESSION().put());
  }
  ASSERT_EQ(save(Action::Change, candidate({"", "", "", "", "Wants"}), candidate({"", "", "", "", "Pass"}), ann),
            StepEnd::Written);
  EXPECT_EQ(stored().Unmerged, -1);
  EXPECT_EQ(stored().ElPassed[4], 1);
}

// The 999th candidate is stored; a save that would add a thousandth is refused whole, with a
// word to the operator, and the session's counters stay as they were.
TEST_F(CountsTest, ASessionHoldsAtMost999Candidates) {
  store::RecNo first = 0, last = 0, one_more = 0;
  ASSERT_EQ(save(Action::Add, {}, candidate({"", "", "", "", "Wants"}), first), StepEnd::Written);
  {  // as if 997 more had been registered

    TestStation other(folder.path(), clock);
    other.open_all();
    other.p.SES.Date = kToday;
    other.p.SES.Letter = "A";
    ASSERT_TRUE(other.p.SESSION().get(1));
    // Only the counter is raised, to 998, and no candidates are added. The next add brings it to
    // 999 and is still accepted, and the file itself then holds just two candidates. The limit is
    // thus judged by CandCount, not by counting records.
    other.p.SES.CandCount = kMaxSessionCandidates - 1;
    ASSERT_TRUE(other.p.SESSION().put());
  }
  ASSERT_EQ(save(Action::Add, {}, candidate({"", "", "", "", "Wants"}), last), StepEnd::Written);
  EXPECT_EQ(stored().CandCount, kMaxSessionCandidates);
  // The screen check and the key are queued before the save, since the message waits for a key
  // inside the call. The same pattern serves the other tests that expect a message.
  term().then([](const screen::Screen& screen) { EXPECT_TRUE(shows(screen, kNoMoreCandidates)); });
  term().keys("Esc");
  EXPECT_EQ(save(Action::Add, {}, candidate({"", "", "", "", "Wants"}), one_more), StepEnd::Refused);
  EXPECT_EQ(p().VICTIMS().count(), 2);
  EXPECT_EQ(stored().CandCount, kMaxSessionCandidates);
  // The two accepted adds account for the 2; the refused third add left nothing behind in the
  // element counters either.
  EXPECT_EQ(stored().ElTaking[4], 2);
  // A change of a stored candidate still counts.
  ASSERT_EQ(save(Action::Change, candidate({"", "", "", "", "Wants"}), candidate({"", "", "", "", "Pass"}), last),
            StepEnd::Written);
  // The limit concerns adds only. With the session at 999, a change from Wants to Pass is still
  // written and counted.
  EXPECT_EQ(stored().ElPassed[4], 1);
}

TEST_F(CountsTest, ASessionRecordHeldElsewhereWritesNothingOfTheSave) {
  // This station would wait far longer than the step does before taking the hold as stale.
  p().store.set_hold_timeout(6000);
  TestStation other(folder.path(), clock);
  other.open_all();
  other.p.SES.Date = kToday;
  other.p.SES.Letter = "A";
  // The hold is taken by the read that follows it. From then on this test's own station cannot
  // take the session record until the other one releases it.
  other.p.SESSION().hold();
  ASSERT_TRUE(other.p.SESSION().get(1));
  // The step waits outside its transaction, in the waiting window, until the operator stops
  // waiting: the stop box, and nothing written.
  term().then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Ctrl-Esc to stop waiting")); });
  term().keys("Ctrl-Esc");
  term().then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Press Esc to quit program, Enter to continue")); });
  term().keys("Enter");
  store::RecNo r = 0;
  // Giving up the wait ends the step as Failed, not Refused. The candidate was due to be added
  // before the counters, so an empty VICTIMS shows that this add did not survive.
  EXPECT_EQ(save(Action::Add, {}, candidate({"Wants"}), r), StepEnd::Failed);
  EXPECT_EQ(p().VICTIMS().count(), 0);
  other.p.SESSION().release();
  EXPECT_EQ(stored().CandCount, 0);
}

TEST_F(CountsTest, ASlotReleasedIsToldAfterTheCommit) {
  store::RecNo r = 0;
  ASSERT_EQ(save(Action::Add, {}, candidate({"", "09:45-2"}), r), StepEnd::Written);
  EXPECT_EQ(stored().SlotAssigned[1], 1);
  // Set inside the screen check and tested after the save, so the test fails both when the message
  // comes inside the transaction and when it never comes at all.
  bool outside = false;
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "CW slot 09:45-2 has been deallocated."));
    EXPECT_TRUE(shows(sc, "It is now available for any code speed."));
    outside = !p().store.in_transaction();
    // A second station already reads speed 0 while the message is on the screen, so the operator
    // is told of a release only once others can see it.
    EXPECT_EQ(stored().SlotWpm[1], 0) << "already written when shown";
  });
  term().keys("Enter");
  // Changing 1B from the slot value to Wants takes out the only candidate in slot 2: SlotAssigned
  // goes from 1 to 0, and the speed, not being fixed, from 13 to 0. Step by step, Wants itself is
  // placed in no slot.
  ASSERT_EQ(save(Action::Change, candidate({"", "09:45-2"}), candidate({"", "Wants"}), r), StepEnd::Written);
  EXPECT_TRUE(outside);
  EXPECT_EQ(term().leftover(), "");
  EXPECT_EQ(p().SES.SlotWpm[1], 0);
  // A slot with a fixed speed keeps it.
  ASSERT_EQ(save(Action::Change, candidate({"", "Wants"}), candidate({"", "11:15-4"}), r), StepEnd::Written);
  // Slot 4 becomes empty here too, but its preset of 13 keeps the speed, and no keystroke is
  // queued because no message is expected.
  ASSERT_EQ(save(Action::Delete, candidate({"", "11:15-4"}), {}, r), StepEnd::Written);
  EXPECT_EQ(stored().SlotWpm[3], 13);
  EXPECT_EQ(stored().SlotAssigned[3], 0);
}

TEST_F(CountsTest, AHistoryRecordCountsInItsOwnSession) {
  // An older session stands beside the current one, so that counting in the wrong record shows up
  // in either of them.
  const store::Long earlier = day_from_ymd(1994, 11, 5);
  {
    TestStation other(folder.path(), clock);
    other.open_all();
    other.p.SES = session_record(earlier);
    other.p.SES.Unmerged = 0;
    ASSERT_TRUE(other.p.SESSION().add());
  }
  CandidateRecord before = candidate({"", "", "", "Pass", "Fail"});
  before.SesDate = earlier;
  CandidateRecord after = before;
  after.Elements[4] = "Pass";
  const SessionRecord current = stored();
  {
    TestStation other(folder.path(), clock);
    other.open_all();
    other.p.SES.Date = earlier;
    other.p.SES.Letter = "A";
    ASSERT_TRUE(other.p.SESSION().get(1));
    // Sets the counters to what the stored candidate already accounts for: one pass at index 3 and
    // one fail at index 4. The change from Fail to Pass should then move ElFailed[4] from 1 to 0
    // and ElPassed[4] from 0 to 1, with ElTaking[4] staying at 1.
    other.p.SES.ElTaking[3] = other.p.SES.ElTaking[4] = other.p.SES.ElPassed[3] = other.p.SES.ElFailed[4] = 1;
    ASSERT_TRUE(other.p.SESSION().put());
  }
  // No candidate is written in this step: UPDATECOUNTS works from the two records passed to it,
  // and finds the session by the date and letter they carry.
  const StepEnd end = frame::write_step(p(), [&] {
    return UPDATECOUNTS(p(), Action::Change, before, after, Which::HistoryRecord);
  });
  ASSERT_EQ(end, StepEnd::Written);
  const SessionRecord then = stored(earlier);
  EXPECT_EQ(then.ElPassed[4], 1);
  EXPECT_EQ(then.ElFailed[4], 0);
  EXPECT_EQ(then.ElTaking[4], 1);
  EXPECT_EQ(then.Unmerged, 0) << "history changes are not unmerged changes of a session";
  EXPECT_EQ(p().SES.Date, kToday) << "the current session is in memory again";
  const SessionRecord now = stored();
  EXPECT_TRUE(store::same_record(store::layout_of(store::FileId::Session), &current, &now));
}

// ---- the recount ----

TEST_F(CountsTest, TheRecountRunsTheSortProgramAndRebuildsEveryCounter) {
  // Three candidates and two examiners in the working files; counters all wrong.
  CandidateRecord ann = candidate({"", "Wants", "", "Pass", "Pass"}, "Y", "Tech");
  ann.CsceState = "Y";
  CandidateRecord bob = candidate({"Taking", "", "10:30-9"}, "N", "Tech");  // slot 9 is not in use
  bob.Req610 = "Y";
  CandidateRecord cy = candidate({"", "", "Wants"});
  // The candidates are added directly, without UPDATECOUNTS, so nothing has counted them before
  // the recount does.
  for (const CandidateRecord* c : {&ann, &bob, &cy}) {
    p().HAM = *c;
    ASSERT_TRUE(p().VICTIMS().add());
  }
  for (const char* call : {"W1AW", "K1ABC"}) {
    p().ATTVE().clear();
    p().ATT.Call = call;
    p().ATT.SesDate = kToday;
    p().ATT.SesLetter = "A";
    ASSERT_TRUE(p().ATTVE().add());
  }
  {
    TestStation other(folder.path(), clock);
    other.open_all();
    other.p.SES.Date = kToday;
    other.p.SES.Letter = "A";
    ASSERT_TRUE(other.p.SESSION().get(1));
    other.p.SES.CandCount = 40;
    other.p.SES.NewExtra = 3;
    // Wrong values go into all sixteen slots, also those beyond the ones in use, to show that the
    // recount zeroes the whole array before it counts.
    other.p.SES.SlotAssigned.fill(7);
    other.p.SES.Unmerged = 2;
    // A fifth slot at 5 WPM without a fixed speed, which nobody will be placed in.
    other.p.SES.Slots = 5;
    other.p.SES.SlotTime[4] = time_from_hms(12, 0);
    // The preset is left at 0, so this slot can be released. Slot 4 ends the recount empty as
    // well, but keeps its fixed 13.
    other.p.SES.SlotWpm[4] = 5;
    other.p.SES.SlotMax[4] = 50;
    other.p.SES.SlotStatus[4] = "O";
    ASSERT_TRUE(other.p.SESSION().put());
  }
  // The fifth slot, holding nobody, is released (the session is today), and told after the write.
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "CW slot 12:00-5 has been deallocated."));
    EXPECT_FALSE(p().store.in_transaction());
  });
  term().keys("Enter");
  ASSERT_TRUE(recompute_session_counts(p()));
  // The station's runner records the command and returns a prepared status and output, so the test
  // can check what would be run, and later tests can make the sort fail.
  ASSERT_EQ(station->runner.calls.size(), 1u);
  EXPECT_EQ(station->runner.calls[0].command, "kobasort");
  EXPECT_EQ(station->runner.calls[0].arguments, (std::vector<std::string>{"--progress", "ACTIVE"}));
  EXPECT_FALSE(station->runner.calls[0].shell);
  EXPECT_EQ(term().leftover(), "");
  EXPECT_FALSE(shows(p().screen(), "SHARING FILE")) << "the status rows are drawn afresh";

  const SessionRecord s = stored();
  EXPECT_EQ(s.VeCount, 2);
  EXPECT_EQ(s.CandCount, 3);
  EXPECT_EQ(s.DoneCount, 1);
  EXPECT_EQ(s.PendCsce, 1);
  EXPECT_EQ(s.Pend610, 1);
  EXPECT_EQ(s.NoFeeCount, 2);  // bob's 1C slot value and cy's Wants do not make a fee due
  EXPECT_EQ(s.NewTech, 1) << "bob is not completed";
  EXPECT_EQ(s.NewExtra, 0);
  // Index 2 is 2: bob's "10:30-9" counts as taking 1C although its slot is not in use, and cy's
  // Wants is the other. Ann's Pass values count under both taking and passed.
  EXPECT_EQ(s.ElTaking, (std::array<Short, 8>{1, 1, 2, 1, 1, 0, 0, 0}));
  EXPECT_EQ(s.ElPassed, (std::array<Short, 8>{0, 0, 0, 1, 1, 0, 0, 0}));
  // ann's 1B (Wants) is placed in slot 2, the first at 13 WPM; bob's 1A (Taking) in slot 1, the
  // first at 5; cy's 1C (Wants) claims the free slot 3 for 20 WPM; bob's slot 9 counts nowhere.
  EXPECT_EQ(s.SlotAssigned, (std::array<Short, 16>{1, 1, 1, 0, 0}));
  EXPECT_EQ(s.SlotWpm, (std::array<Short, 16>{5, 13, 20, 13, 0}));
  // The recount is itself an unmerged change, so the 2 set above becomes 3.
  EXPECT_EQ(s.Unmerged, 3);
  // The candidates' values are not changed by the placing.
  p().VICTIMS().set_physical();
  ASSERT_TRUE(p().VICTIMS().next());
  EXPECT_EQ(p().HAM.Elements[1].trimmed(), "Wants");
}

TEST_F(CountsTest, ARecountStopsWhereTheSortFoundTheWorkingFilesDamagedAndSaysWhy) {
  p().HAM = candidate({"", "Wants"});
  ASSERT_TRUE(p().VICTIMS().add());
  const SessionRecord before = stored();
  // The status and the text stand for a sort that managed one of the two files. The remarks on the
  // screen and in the log take the file name and the reason from this output.
  station->runner.status = 1;
  station->runner.output =
      "kobasort: VICTIMS.DAT: checking and packing, file 1 of 2\n"
      "kobasort: VICTIMS.DAT: could not be done: DATA FILE IS DAMAGED\n"
      "kobasort: ATTVE.DAT: checking and packing, file 2 of 2\n"
      "kobasort: 1 of 2 files checked and packed\n";
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Recompute Session Counts"));
    EXPECT_TRUE(shows(sc, "Checked and packed 1 of 2 files."));
    EXPECT_TRUE(shows(sc, "VICTIMS.DAT could not be done (DATA FILE IS DAMAGED)")) << station->dump();
    EXPECT_TRUE(shows(sc, "Restore it from the last backup."));
    EXPECT_TRUE(shows(sc, "The counts were not recomputed."));
  });
  term().keys("Enter");
  UNFUBAR(p());
  EXPECT_EQ(term().leftover(), "");
  // One candidate is in VICTIMS but was never counted, so the stored count is 0. It must still be
  // 0 after the failed sort, and it becomes 1 at the end of the test, when the sort succeeds.
  EXPECT_EQ(stored().CandCount, before.CandCount) << "nothing was counted";
  EXPECT_NE(file_bytes(folder.path() + "/KOBA.LOG").find("Recompute Session Counts: Checked and packed 1 of 2 files. "
                                                         "VICTIMS.DAT could not be done"),
            std::string::npos);
  // A sort that went well: the summary says what was counted.
  station->runner.status = 0;
  station->runner.output.clear();
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Session 3/01/95:A recounted: 1 candidate, 0 completed, 0")) << station->dump();
  });
  term().keys("Enter");
  UNFUBAR(p());
  EXPECT_EQ(stored().CandCount, 1);
}

TEST_F(CountsTest, AfterTheRecountTheOperatorIsToldWhichSlotIsOverItsMax) {
  // Slot 1 (5 WPM) takes 2 but three values name it; slot 4 (13 WPM) is full, not over.
  ASSERT_TRUE(frame::read_current_session(p()));
  // The candidates below give slot 1 three against a maximum of 2, and slot 4 one against a
  // maximum of 1. Wants in 1B goes to slot 2, the first at 13 WPM, which leaves the counts at 3,
  // 1, 0 and 1.
  p().SES.SlotMax[0] = 2;
  p().SES.SlotMax[3] = 1;
  ASSERT_TRUE(p().SESSION().put());
  for (const CandidateRecord& c : {candidate({"09:00-1"}), candidate({"09:00-1"}), candidate({"09:00-1"}),
                                   candidate({"", "11:15-4"}), candidate({"", "Wants"})}) {
    p().HAM = c;
    ASSERT_TRUE(p().VICTIMS().add());
  }
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "A code slot holds more candidates than its Max:"));
    EXPECT_TRUE(shows(sc, "CW slot 09:00-1 holds 3 candidates; its Max is 2."));
    EXPECT_FALSE(shows(sc, "11:15-4"));
    EXPECT_TRUE(shows(sc, "Move some to another slot or raise its Max (session form)."));
    EXPECT_FALSE(p().store.in_transaction());
  });
  term().keys("Esc");
  UNFUBAR(p());
  EXPECT_EQ(stored().SlotAssigned, (std::array<Short, 16>{3, 1, 0, 1}));
  // Within their maximum, nothing to tell.
  p().SES.SlotMax[0] = 3;
  ASSERT_TRUE(p().SESSION().put());
  UNFUBAR(p());
  EXPECT_EQ(term().leftover(), "");
}

TEST_F(CountsTest, TheRecountNeedsASession) {
  p().gSesDate = 0;
  term().then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Select a session first.")); });
  term().keys("Esc");
  EXPECT_FALSE(recompute_session_counts(p()));
  // The check for a current session comes before the sort, so no program is started.
  EXPECT_TRUE(station->runner.calls.empty());
}

// Every counter the recount rebuilds but the slot counts, which differ as documented.
void expect_same_counters(const SessionRecord& kept, const SessionRecord& recounted, const std::string& when) {
  // Unmerged is left out on purpose: the recount raises it, so it differs from the kept value and
  // the tests that need it compare it themselves.
  EXPECT_EQ(kept.CandCount, recounted.CandCount) << when;
  EXPECT_EQ(kept.DoneCount, recounted.DoneCount) << when;
  EXPECT_EQ(kept.NoFeeCount, recounted.NoFeeCount) << when;
  EXPECT_EQ(kept.VeCount, recounted.VeCount) << when;
  EXPECT_EQ(kept.PendCsce, recounted.PendCsce) << when;
  EXPECT_EQ(kept.Pend610, recounted.Pend610) << when;
  EXPECT_EQ(kept.NewNovice, recounted.NewNovice) << when;
  EXPECT_EQ(kept.NewTech, recounted.NewTech) << when;
  EXPECT_EQ(kept.NewTechPlus, recounted.NewTechPlus) << when;
  EXPECT_EQ(kept.NewGeneral, recounted.NewGeneral) << when;
  EXPECT_EQ(kept.NewAdvanced, recounted.NewAdvanced) << when;
  EXPECT_EQ(kept.NewExtra, recounted.NewExtra) << when;
  EXPECT_EQ(kept.ElTaking, recounted.ElTaking) << when;
  EXPECT_EQ(kept.ElPassed, recounted.ElPassed) << when;
  EXPECT_EQ(kept.ElFailed, recounted.ElFailed) << when;
}

// A random candidate, or a random change of one.
struct Generator {
  std::mt19937 random;
  explicit Generator(unsigned seed) : random(seed) {}
  // Gives 0 to n - 1, so n must be at least 1. The seed fixes the raw numbers, but how the
  // distribution maps them is left to the standard library, so the sequence can differ between
  // libraries.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  template <std::size_t N>
  const char* pick(const char* const (&from)[N]) { return from[below(static_cast<int>(N))]; }

  static constexpr const char* kWritten[] = {"", "", "Wants", "Taking", "Grading", "Pass", "Fail", "Exempt", "Credit", "02/11/95"};
  // Slots 1 to 4 are in use, while "10:00-9" and "10:00-0" name none that is. The blank is listed
  // twice, which makes it twice as likely as any other value.
  static constexpr const char* kCode[] = {"", "", "Wants", "Taking", "Pass", "Fail", "Credit", "09:00-1", "09:45-2",
                                          "10:30-3", "11:15-4", "10:00-9", "10:00-0"};
  static constexpr const char* kClasses[] = {"None", "Novice", "Tech", "TechPlus", "General", "Advanced", "Extra"};
  static constexpr const char* kForms[] = {"N", "Y", "P"};

  // The argument is a number of draws, not of fields changed: a draw may hit the same field again
  // or pick the value it already has. A new class may also be set on a candidate who is not
  // completed, which must then count in no class.
  void change(CandidateRecord& c, int fields) {
    for (int i = 0; i < fields; ++i) {
      switch (below(7)) {
        case 0: case 1: case 2: {
          const int n = below(8);
          c.Elements[static_cast<std::size_t>(n)] = n < 3 ? pick(kCode) : pick(kWritten);
          break;
        }
        case 3: c.Completed = below(2) ? "Y" : "N"; break;
        case 4: c.NewClass = pick(kClasses); break;
        case 5: (below(2) ? c.CsceState : c.Req610) = pick(kForms); break;
        case 6: c.FeePaid = below(2) ? 0.0 : 14.0; break;
      }
    }
  }
  CandidateRecord fresh() {
    CandidateRecord c = candidate({});
    change(c, below(10));
    return c;
  }
};

TEST_F(CountsTest, AnySequenceOfSavesAgreesWithTheRecount) {
  Generator g(20'260'611);
  struct Held {
    store::RecNo recno;
    CandidateRecord c;
  };
  // Mirrors the stored candidates with their record numbers, and is the source of each save's
  // "before" record.
  std::vector<Held> held;
  // The slot counts the saves keep: the slot values in use now, and those that became a result
  // in their slot (still counted there until the next recount).
  std::array<int, 16> sat{};
  for (int step = 0; step < 300; ++step) {
    // Adds take four draws in ten, changes five and deletes one, and the first save is always an
    // add because there is nothing to change. Three hundred saves cannot reach the limit of 999
    // candidates.
    const int op = held.empty() ? 0 : g.below(10);
    Action mode = op < 4 ? Action::Add : op < 9 ? Action::Change : Action::Delete;
    CandidateRecord before, after;
    std::size_t which = 0;
    if (mode == Action::Add) {
      after = g.fresh();
    } else {
      which = static_cast<std::size_t>(g.below(static_cast<int>(held.size())));
      before = held[which].c;
      after = before;
      if (mode == Action::Change) g.change(after, g.below(4));
    }
    for (std::size_t i = 0; i < 3; ++i) {
      // One branch is a temporary, so the expression yields a temporary copy, which the const
      // reference keeps alive until the end of the loop body.
      const Str<8>& was = mode == Action::Add ? Str<8>() : before.Elements[i];
      const Str<8>& is = mode == Action::Delete ? Str<8>() : after.Elements[i];
      if (was == is) continue;
      // A slot value that turns into Pass or Fail leaves its seat counted. For example, "09:45-2"
      // becoming "Pass" adds one to sat[1], and nothing takes it off later, even if that candidate
      // is changed again or deleted.
      if (const int k = slots::slot_in_use(p().SES, was); k != 0 && (is == "Pass" || is == "Fail")) ++sat[static_cast<std::size_t>(k - 1)];
    }
    store::RecNo recno = mode == Action::Add ? 0 : held[which].recno;
    ASSERT_EQ(save(mode, before, after, recno), StepEnd::Written) << "step " << step;
    if (mode == Action::Add) held.push_back({recno, after});
    if (mode == Action::Change) held[which].c = after;
    if (mode == Action::Delete) held.erase(held.begin() + static_cast<std::ptrdiff_t>(which));
  }
  const SessionRecord kept = stored();
  std::array<int, 16> in_slots = sat;
  for (const Held& h : held) {
    for (std::size_t i = 0; i < 3; ++i) {
      // slot_in_use numbers slots from 1 and gives 0 for a value that names no slot in use, hence
      // the test and the subtraction. The expected count of a slot is its leftover seats plus the
      // candidates whose value names it now.
      if (const int k = slots::slot_in_use(kept, h.c.Elements[i]); k != 0) ++in_slots[static_cast<std::size_t>(k - 1)];
    }
  }
  for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(kept.SlotAssigned[k], in_slots[k]) << "slot " << k + 1;
  EXPECT_EQ(kept.CandCount, static_cast<Short>(held.size()));

  ASSERT_TRUE(recompute_session_counts(p()));
  const SessionRecord recounted = stored();
  expect_same_counters(kept, recounted, "after 300 saves");
  // The slot counts are not compared with the recount, since it drops the leftover seats and
  // places values such as Wants; only its own rise in Unmerged is checked here.
  EXPECT_EQ(recounted.Unmerged, kept.Unmerged + 1);
}

// ---- two stations ----

TEST(TwoStations, SavingCandidatesOfOneSessionAtOnceLosesNoCount) {
  store::TestFolder folder{false};
  ASSERT_TRUE(app::create_data_folder(folder.path(), app::supplied_folder()).ok);
  platform::FakeClock clock;
  clock.set_day_time(kToday, time_from_hms(9, 0));
  {
    // This station goes out of scope before the forks, so each child opens the data folder for
    // itself.
    TestStation s(folder.path(), clock);
    s.open_all();
    s.p.SES = session_record();
    ASSERT_TRUE(s.p.SESSION().add());
  }
  constexpr int kSaves = 40;
  // Each station adds candidates and changes each once, every save a step of its own.
  auto station = [&](int id) -> int {
    platform::FakeClock c{clock.now_ms()};
    TestStation s(folder.path(), c);
    s.open_all();
    // Only the key of the current session is set. The counters must come from the record that
    // UPDATECOUNTS reads under its hold, since a copy kept here would miss the other process's
    // saves.
    s.p.gSesDate = kToday;
    s.p.gSesLetter = "A";
    for (int i = 0; i < kSaves; ++i) {
      CandidateRecord before;
      // Only station 0 fills index 0, so that counter should end at 40, while both fill index 3,
      // which should end at 80. An unequal pair shows whose saves were lost.
      CandidateRecord after = candidate({id == 0 ? "Wants" : "", "", "", "Wants", i % 2 ? "Taking" : ""});
      after.LastName = "STATION" + std::to_string(id);
      store::RecNo recno = 0;
      for (Action mode : {Action::Add, Action::Change}) {
        const StepEnd end = frame::write_step(s.p, [&]() -> frame::Step {
          store::RecordFile& f = s.p.VICTIMS();
          if (mode == Action::Add) {
            s.p.HAM = after;
            if (!f.add()) return frame::failed(f);
            recno = f.recno();
          } else {
            f.hold(store::Wait::No);
            if (!f.get_recno(recno)) return frame::failed(f);
            s.p.HAM = after;
            if (!f.put()) return frame::failed(f);
          }
          return UPDATECOUNTS(s.p, mode, before, after, Which::SessionCandidate);
        }, {.working_files = frame::WorkingFiles::Checked, .stop_box = false});
        // Failure travels back as the exit status, because a gtest check that failed in a child
        // would not reach the parent's results.
        if (end != StepEnd::Written) return 1;
        // After the add, the stored record becomes the "before" of the change, and Wants at index
        // 3 becomes Pass: taking stays as it is and passed rises by one.
        before = after;
        after.Elements[3] = "Pass";
      }
    }
    return 0;
  };
  pid_t children[2];
  for (int id = 0; id < 2; ++id) {
    children[id] = fork();
    ASSERT_GE(children[id], 0);
    // _exit ends the child at once, without running destructors or exit handlers, so the child
    // neither cleans up the parent's objects, such as the test folder, nor goes on with the
    // remaining tests.
    if (children[id] == 0) _exit(station(id));
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to read, so WIFEXITED is tested first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a station's save failed";
  }
  TestStation s(folder.path(), clock);
  s.open_all();
  const std::optional<SessionRecord> stored = frame::read_session_record(s.p, {kToday, store::Str<1>("A")});
  ASSERT_TRUE(stored);
  const SessionRecord& kept = *stored;
  EXPECT_EQ(kept.CandCount, 2 * kSaves);
  EXPECT_EQ(kept.ElTaking[3], 2 * kSaves);
  EXPECT_EQ(kept.ElPassed[3], 2 * kSaves);
  EXPECT_EQ(kept.ElTaking[0], kSaves);
  // Two stations make 40 adds and 40 changes each, 160 saves in all, and each of them changes its
  // candidate. A lost update on the session record would leave this lower.
  EXPECT_EQ(kept.Unmerged, 4 * kSaves);
  s.p.gSesDate = kToday;
  s.p.gSesLetter = "A";
  // Recounts from the working files without the sort program, then compares the result, now in
  // s.p.SES, with the counters the two processes kept between them.
  ASSERT_EQ(recount_session(s.p), StepEnd::Written);
  expect_same_counters(kept, s.p.SES, "after both stations");
}

}  // namespace
}  // namespace koba::elements
