// Crash safety of the program's own multi-file steps: choosing a session (the working files
// loaded, the previous session's examiner list kept, or its unmerged work given up), deleting a
// session with its history (and the working files when it is current), clearing and merging the
// current session, adding an examiner at a session and taking one off (three counters),
// recounting every examiner's sessions, and the debug operations over every candidate. Each is
// run through its real procedure and keys in a child process over a copy of the same data
// folder, with the K-th write, sync, truncate or delete failing, for K = 1, 2, ... until the
// step runs through; after every run a fresh station finds the files intact and the step
// wholly done or wholly undone.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "app/debug_menu.h"
#include "examiners/attending.h"
#include "frame/session_record.h"
#include "frame/startup.h"
#include "history/merge.h"
#include "platform/dates.h"
#include "sessions/session_form.h"
#include "sessions/session_list.h"
#include "support/fault_sweep.h"
#include "support/fault_vfs.h"
#include "support/test_folder.h"
#include "support/test_station.h"

namespace koba::app {
namespace {

using frame::Program;
using frame::TestStation;
using store::testing::Fault;
using testing::Outcome;

const store::Long kDayA = platform::day_from_ymd(1995, 3, 1);
const store::Long kDayB = platform::day_from_ymd(1995, 3, 8);
constexpr int kCandidates = 6;


// What a fresh station finds.
struct Found {
  long working = 0, history = 0, examiners = 0;
  bool a_exists = false, b_exists = false;
  store::SessionRecord a, b;
  store::ExaminerRecord k1ccc;
  bool memos_intact = true;
};

Found found_on(TestStation& s) {
  Found f;
  f.working = s.p.VICTIMS().count();
  f.history = s.p.VICTIMG().count();
  f.examiners = s.p.ATTVE().count();
  s.p.VICTIMS().set_physical();
  while (s.p.VICTIMS().next()) {
    f.memos_intact = f.memos_intact && s.p.HAM.Notes.trimmed() == "notes of " + std::string(s.p.HAM.LastName.trimmed());
  }
  const std::optional<store::SessionRecord> a = frame::read_session_record(s.p, {kDayA, store::Str<1>("A")});
  const std::optional<store::SessionRecord> b = frame::read_session_record(s.p, {kDayB, store::Str<1>("B")});
  f.a_exists = a.has_value();
  f.b_exists = b.has_value();
  f.a = a.value_or(store::SessionRecord{});
  f.b = b.value_or(store::SessionRecord{});
  f.k1ccc.Call = "K1CCC";
  const store::BufferBinding into(s.p.store, store::FileId::VeInfo, f.k1ccc);
  (void)s.p.VEINFO().get(1);
  return f;
}

// The data folder every step starts from: session A current (its examiner W1AW in the working
// files, no candidates), session B in the history with twelve candidates and two examiners,
// K1CCC registered but at no session.
void make_before_state(const std::string& folder, platform::FakeClock& clock) {
  ASSERT_TRUE(create_data_folder(folder, supplied_folder()).ok);
  TestStation s(folder, clock);
  s.open_all();
  store::Transaction t(s.p.store);
  for (const auto& [date, letter, unmerged] : {std::tuple{kDayA, "A", 0}, std::tuple{kDayB, "B", 3}}) {
    s.p.SESSION().clear();
    s.p.SES.Date = date;
    s.p.SES.Letter = letter;
    s.p.SES.Unmerged = static_cast<store::Short>(unmerged);
    s.p.SES.City = "Dover";
    s.p.SES.Vec = "ARRL VEC";
    s.p.SES.CallDistrict = "01";
    if (date == kDayB) {
      s.p.SES.VeCount = 2;
      s.p.SES.VeCall[0] = "K1AAA";
      s.p.SES.VeCall[1] = "K1BBB";
      s.p.SES.VeFlag[0] = s.p.SES.VeFlag[1] = "E";
      s.p.SES.CandCount = kCandidates;
    }
    ASSERT_TRUE(s.p.SESSION().add());
  }
  for (int i = 0; i < kCandidates; ++i) {
    s.p.VICTIMG().clear();
    s.p.VIC.SesDate = kDayB;
    s.p.VIC.SesLetter = "B";
    s.p.VIC.LastName = "CANDIDATE" + std::to_string(10 + i);
    s.p.VIC.Notes = "notes of CANDIDATE" + std::to_string(10 + i);
    ASSERT_TRUE(s.p.VICTIMG().add());
  }
  for (const char* call : {"W1AW", "K1AAA", "K1BBB", "K1CCC"}) {
    s.p.VEINFO().clear();
    s.p.VES.Call = call;
    s.p.VES.LastName = "EXAMINER";
    s.p.VES.Class = "Extra";
    ASSERT_TRUE(s.p.VEINFO().add());
  }
  s.p.ATT.Call = "W1AW";
  s.p.ATT.Class = "Extra";
  s.p.ATT.SesDate = kDayA;
  s.p.ATT.SesLetter = "A";
  ASSERT_TRUE(s.p.ATTVE().add());
  ASSERT_EQ(t.commit(), store::Err::None);
}

using Run = std::function<void(TestStation&)>;
using Judge = std::function<Outcome(const Found&)>;

// The before-state in `before`, and `prepare` (when given) run once on it without faults.
void prepare_folder(platform::FakeClock& clock, const std::string& before, const Run& prepare) {
  clock.set_day_time(kDayB, platform::time_from_hms(9, 0));
  make_before_state(before, clock);
  if (prepare) {
    TestStation s(before, clock);
    s.open_all();
    frame::KOBA_INIT(s.p);
    prepare(s);
  }
}

// Runs the step in a child over a copy of the before-state for K = 1, 2, ...
void sweep(Fault fault, const Run& run, const Judge& judge, const Run& prepare = {}) {
  platform::FakeClock clock;
  store::TestFolder before(false);
  prepare_folder(clock, before.path(), prepare);
  testing::FaultSweep step;
  step.fault = fault;
  step.run = run;
  step.judge = testing::judge_on_station(clock, [&](TestStation& s, std::string& why) {
    const Found found = found_on(s);
    const Outcome o = judge(found);
    if (o == Outcome::Broken) {
      why = "working " + std::to_string(found.working) + ", history " + std::to_string(found.history) + ", examiners " +
            std::to_string(found.examiners);
    }
    return o;
  });
  testing::sweep_faults(before.path(), clock, step);
}

// The same for a step judged record for record (testing::sweep_whole_step).
void sweep_whole(Fault fault, const Run& run, const Run& check_after, const Run& prepare = {}) {
  platform::FakeClock clock;
  store::TestFolder before(false);
  prepare_folder(clock, before.path(), prepare);
  testing::sweep_whole_step(before.path(), clock, fault, run, check_after);
}

store::SessionRecord read_session(Program& p, store::Long date, const char* letter) {
  return frame::read_session_record(p, {date, store::Str<1>(letter)}).value_or(store::SessionRecord{});
}

// Choosing B: its candidates and examiners loaded, A's examiner list kept in A's record.
void choose_b(TestStation& s) {
  store::SessionRecord listed = read_session(s.p, kDayB, "B");
  s.p.console.set_last_key(screen::Key::CtrlEnter);
  (void)sessions::SETSESSION(s.p, listed, frame::Action::Change);
}
Outcome chosen(const Found& f) {
  if (!f.memos_intact) return Outcome::Broken;
  if (f.working == 0 && f.examiners == 1 && f.a.VeCount == 0) return Outcome::Before;
  if (f.working == kCandidates && f.examiners == 2 && f.a.VeCount == 1 && f.a.VeCall[0] == "W1AW") return Outcome::After;
  return Outcome::Broken;
}

// Deleting B (not the current session): its record and its history go together.
void delete_b(TestStation& s) {
  store::SessionRecord listed = read_session(s.p, kDayB, "B");
  s.term.keys("Ctrl-Enter");  // the loss-of-data warning: B is not merged
  s.term.keys("Enter");       // the form's delete confirmation
  (void)sessions::SETSESSION(s.p, listed, frame::Action::Delete);
}
Outcome deleted(const Found& f) {
  if (f.working != 0 || f.examiners != 1) return Outcome::Broken;
  if (f.b_exists && f.history == kCandidates) return Outcome::Before;
  if (!f.b_exists && f.history == 0) return Outcome::After;
  return Outcome::Broken;
}

// Clearing the current session once B is current: B's unmerged work given up, the working
// files emptied.
void clear_b(TestStation& s) {
  s.term.keys("Ctrl-Enter");  // the loss-of-data warning
  sessions::CLEARSESSION(s.p);
}
Outcome cleared(const Found& f) {
  if (f.working == kCandidates && f.examiners == 2 && f.b.Unmerged == 3) return Outcome::Before;
  if (f.working == 0 && f.examiners == 0 && f.b.Unmerged == 0) return Outcome::After;
  return Outcome::Broken;
}

// Adding K1CCC at A: the attending record, the examiner's count and the session's count.
void attend_k1ccc(TestStation& s) {
  s.term.keys("Ins").type("K1CCC").keys("Enter");
  s.term.keys("Esc");  // the list left
  examiners::ATTENDVELIST(s.p);
}
Outcome attended(const Found& f) {
  if (f.examiners == 1 && f.k1ccc.Attended == 0 && f.a.VeCount == 0 && f.a.Unmerged == 0) return Outcome::Before;
  if (f.examiners == 2 && f.k1ccc.Attended == 1 && f.a.VeCount == 1 && f.a.Unmerged == 1) return Outcome::After;
  return Outcome::Broken;
}

// Merging B once it is current (it was merged before: its history is replaced).
void merge_b(TestStation& s) {
  s.term.keys("Ctrl-Enter");  // the warning: B was merged before
  history::MERGESESSION(s.p);
}
Outcome merged(const Found& f) {
  if (f.working == kCandidates && f.examiners == 2 && f.history == kCandidates && f.b.Unmerged > 0) return Outcome::Before;
  if (f.working == 0 && f.examiners == 0 && f.history == kCandidates && f.b.Unmerged == 0 && f.b.VeCount == 2) {
    return Outcome::After;
  }
  return Outcome::Broken;
}

// Taking K1CCC off A again: the attending record, the examiner's count and the session's count.
void remove_k1ccc(TestStation& s) {
  s.term.keys("Del Enter");  // K1CCC is the first of the list
  examiners::ATTENDVELIST(s.p);
}
void k1ccc_removed(TestStation& s) {
  EXPECT_EQ(s.p.ATTVE().count(), 1);
  s.p.VES.Call = "K1CCC";
  ASSERT_TRUE(s.p.VEINFO().get(1));
  EXPECT_EQ(s.p.VES.Attended, 0);
  const store::SessionRecord a = read_session(s.p, kDayA, "A");
  EXPECT_EQ(a.VeCount, 0);
  EXPECT_EQ(a.Unmerged, 2);
}

// Choosing A once B is current: B's unmerged work given up in its record, A loaded.
void choose_a(TestStation& s) {
  store::SessionRecord listed = read_session(s.p, kDayA, "A");
  s.p.console.set_last_key(screen::Key::CtrlEnter);
  s.term.keys("Ctrl-Enter");  // the loss-of-data warning: B is not merged
  (void)sessions::SETSESSION(s.p, listed, frame::Action::Change);
}
void a_chosen(TestStation& s) {
  EXPECT_EQ(s.p.VICTIMS().count(), 0);
  ASSERT_EQ(s.p.ATTVE().count(), 1);
  s.p.ATTVE().set_physical();
  ASSERT_TRUE(s.p.ATTVE().next());
  EXPECT_EQ(s.p.ATT.Call.trimmed(), "W1AW");
  EXPECT_EQ(read_session(s.p, kDayB, "B").Unmerged, 0);
}

// Deleting B while it is current: its record, its history and the working files go together.
void b_deleted(TestStation& s) {
  s.p.SES.Date = kDayB;
  s.p.SES.Letter = "B";
  EXPECT_FALSE(s.p.SESSION().get(1));
  EXPECT_EQ(s.p.VICTIMG().count(), 0);
  EXPECT_EQ(s.p.VICTIMS().count(), 0);
  EXPECT_EQ(s.p.ATTVE().count(), 0);
}

// Recounting every examiner's sessions (no session current): K1AAA and K1BBB were at B.
void clear_a(TestStation& s) { sessions::CLEARSESSION(s.p); }
void recount_examiners(TestStation& s) { examiners::VECOUNTS(s.p); }
void examiners_recounted(TestStation& s) {
  for (const auto& [call, attended] : {std::pair{"W1AW", 0}, {"K1AAA", 1}, {"K1BBB", 1}, {"K1CCC", 0}}) {
    s.p.VES.Call = call;
    ASSERT_TRUE(s.p.VEINFO().get(1));
    EXPECT_EQ(s.p.VES.Attended, attended) << call;
    if (attended > 0) {
      EXPECT_EQ(s.p.VES.LastSesDate, kDayB) << call;
    }
  }
}

// The debug operation that uncompletes every candidate of B.
void uncomplete_all(TestStation& s) { DBGPROC2(s.p); }
void all_uncompleted(TestStation& s) {
  s.p.VICTIMS().set_physical();
  while (s.p.VICTIMS().next()) EXPECT_EQ(s.p.HAM.Completed.trimmed(), "N") << s.p.HAM.LastName.str();
}

// "Uncomplete Session" once B is current: every candidate reset in one step, then the recount
// (a step of its own, after the sort program). Between the two the counters are still those of
// before, as after any interrupted recount.
void uncomplete_session(TestStation& s) { DBGPROC4(s.p); }
Outcome session_uncompleted(TestStation& s, std::string& why) {
  int reset = 0;
  s.p.VICTIMS().set_physical();
  while (s.p.VICTIMS().next()) reset += s.p.HAM.Completed == "N";
  const store::SessionRecord b = read_session(s.p, kDayB, "B");
  const bool recounted = b.NoFeeCount == kCandidates && b.Unmerged == 4;
  const bool as_before = b.NoFeeCount == 0 && b.Unmerged == 3;
  if (reset == kCandidates && (recounted || as_before)) return Outcome::After;
  if (reset == 0 && as_before) return Outcome::Before;
  why = std::to_string(reset) + " candidates reset, " + std::to_string(b.NoFeeCount) + " without a fee, unmerged " +
        std::to_string(b.Unmerged);
  return Outcome::Broken;
}

TEST(ProgramCrashSafety, ChoosingASessionInterruptedAtEveryIoCall) { sweep(Fault::Crash, choose_b, chosen); }
TEST(ProgramCrashSafety, ChoosingASessionFailingAtEveryIoCall) { sweep(Fault::IoError, choose_b, chosen); }
TEST(ProgramCrashSafety, DeletingASessionWithItsHistoryInterruptedAtEveryIoCall) {
  sweep(Fault::Crash, delete_b, deleted);
}
TEST(ProgramCrashSafety, ClearingTheSessionInterruptedAtEveryIoCall) {
  sweep(Fault::Crash, clear_b, cleared, choose_b);
}
TEST(ProgramCrashSafety, MergingTheSessionInterruptedAtEveryIoCall) { sweep(Fault::Crash, merge_b, merged, choose_b); }
TEST(ProgramCrashSafety, MergingTheSessionFailingAtEveryIoCall) { sweep(Fault::IoError, merge_b, merged, choose_b); }
TEST(ProgramCrashSafety, AddingAnExaminerAtTheSessionInterruptedAtEveryIoCall) {
  sweep(Fault::Crash, attend_k1ccc, attended);
}

TEST(ProgramCrashSafety, RemovingAnExaminerFromTheSessionInterruptedAtEveryIoCall) {
  sweep_whole(Fault::Crash, remove_k1ccc, k1ccc_removed, attend_k1ccc);
}
TEST(ProgramCrashSafety, RemovingAnExaminerFromTheSessionFailingAtEveryIoCall) {
  sweep_whole(Fault::IoError, remove_k1ccc, k1ccc_removed, attend_k1ccc);
}
TEST(ProgramCrashSafety, ChoosingASessionOverUnmergedWorkInterruptedAtEveryIoCall) {
  sweep_whole(Fault::Crash, choose_a, a_chosen, choose_b);
}
TEST(ProgramCrashSafety, DeletingTheCurrentSessionInterruptedAtEveryIoCall) {
  sweep_whole(Fault::Crash, delete_b, b_deleted, choose_b);
}
TEST(ProgramCrashSafety, DeletingTheCurrentSessionFailingAtEveryIoCall) {
  sweep_whole(Fault::IoError, delete_b, b_deleted, choose_b);
}
TEST(ProgramCrashSafety, RecountingTheExaminersSessionsInterruptedAtEveryIoCall) {
  sweep_whole(Fault::Crash, recount_examiners, examiners_recounted, clear_a);
}
TEST(ProgramCrashSafety, UncompletingEveryCandidateInterruptedAtEveryIoCall) {
  sweep_whole(Fault::Crash, uncomplete_all, all_uncompleted, choose_b);
}

TEST(ProgramCrashSafety, UncompletingTheSessionInterruptedAtEveryIoCall) {
  platform::FakeClock clock;
  store::TestFolder before(false);
  prepare_folder(clock, before.path(), choose_b);
  testing::sweep_faults(before.path(), clock,
                        {Fault::Crash, uncomplete_session, testing::judge_on_station(clock, session_uncompleted)});
}

}  // namespace
}  // namespace koba::app
