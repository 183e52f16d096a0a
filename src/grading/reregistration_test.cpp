// Re-registration: the finished attempt and the new one, their elements, fees and counters;
// a save refused or cut anywhere leaves the candidate and the counters as they were.
#include <gtest/gtest.h>

#include "candidates/registration.h"
#include "elements/counts.h"
#include "grading/update_status.h"
#include "support/fault_sweep.h"
#include "support/grading_station.h"

namespace koba::grading {
namespace {

using frame::shows;

// Drives re-registration through the update form. Keys are queued first and grade() then plays
// them on the record, so the messages expected have to be queued in the order in which they
// appear.
struct ReregistrationTest : GradingStationTest {
  // Alt-R on record r, message 19 acknowledged.
  void reregister(store::RecNo r) {
    term().keys("Alt-R");
    term().then([this](const screen::Screen& sc) {
      EXPECT_TRUE(shows(sc, "Has been re-registered.")) << station->dump();

      EXPECT_TRUE(shows(sc, "Candidate must receive a different test version"));
    });
    // Acknowledges the message; the form is not opened until grade() runs below.
    term().keys("Enter");
    grade(r);
  }
  // One open slot with room for ten, so a failed 1A can be given the place 10:00-1.
  void with_slot() {
    ASSERT_TRUE(p().SESSION().get(1));
    p().SES.Slots = 1;
    p().SES.SlotTime[0] = platform::time_from_hms(10, 0);
    p().SES.SlotStatus[0] = "O";
    p().SES.SlotWpm[0] = 5;
    p().SES.SlotMax[0] = 10;
    ASSERT_TRUE(p().SESSION().put());
  }
};

// elements_of joins the eight elements with bars, so "||||Fail|||" is a failure in 3A alone. The
// pass in 2 moves to the new attempt, and the failed element stays behind as "Fail" and is "Wants"
// in the retake.
TEST_F(ReregistrationTest, TheFinishedAttemptKeepsTheFailuresAndTheNewOneWantsThemAgain) {
  struct Case {
    const char* what;
    std::initializer_list<const char*> elements;
    const char* finished;
    const char* retake;
    double finished_fee, retake_fee;
  } cases[] = {
      {"2 passed, 3A failed: the retake owes its own fee", {"", "", "", "Pass", "Fail"}, "||||Fail|||", "|||Pass|Wants|||", 15, 0},
      {"element 2 failed: no fee was due, it goes with the retake", {"", "", "", "Fail"}, "|||Fail||||", "|||Wants||||", 0, 15},
  };
  for (const Case& k : cases) {
    // The case's description doubles as the last name, which is compared between the two attempts
    // at the end.
    store::CandidateRecord c = candidate(k.what, "None", k.elements);
    c.Notes = "first try";
    const store::RecNo r = store_candidate(c);
    const long before = static_cast<long>(stored_candidates().size());
    // With no fee due on the finished attempt, the form says that the payment goes to the retake,
    // and two Enters are needed instead of one.
    if (k.finished_fee == 0) {
      term().keys("Alt-R");
      term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "However, it will be applied to re-registration.")); });
      term().keys("Enter Enter");
      grade(r);
    } else {
      reregister(r);
    }
    const auto all = stored_candidates();
    ASSERT_EQ(static_cast<long>(all.size()), before + 1) << k.what;
    // Record numbers start at 1 and the vector at 0. The finished attempt keeps its record, and
    // the retake is added at the end of the file.
    const store::CandidateRecord& finished = all[static_cast<std::size_t>(r - 1)];
    const store::CandidateRecord& retake = all.back();
    EXPECT_EQ(elements_of(finished), k.finished) << k.what;
    EXPECT_EQ(finished.Completed.trimmed(), "Y") << k.what;
    EXPECT_EQ(finished.Attempt, 1) << k.what;
    EXPECT_EQ(finished.NewClass.trimmed(), "None") << k.what;
    EXPECT_EQ(finished.CsceState.trimmed(), "N") << k.what;
    // The fee belongs to one attempt only: 15 and 0 in the first case, 0 and 15 in the second.
    EXPECT_EQ(finished.FeePaid, k.finished_fee) << k.what;
    EXPECT_EQ(finished.Notes.trimmed(), "first try") << k.what;
    EXPECT_EQ(elements_of(retake), k.retake) << k.what;
    EXPECT_EQ(retake.Completed.trimmed(), "N") << k.what;
    EXPECT_EQ(retake.Attempt, 2) << k.what;
    EXPECT_EQ(retake.FeePaid, k.retake_fee) << k.what;
    EXPECT_TRUE(retake.Notes.blank()) << k.what;
    EXPECT_EQ(retake.LastName, finished.LastName) << k.what;
  }
  const store::SessionRecord s = stored_session();
  const store::SessionRecord again = recounted();
  // Two cases with two attempts each give four candidates, of whom the two finished attempts count
  // as done.
  EXPECT_EQ(s.CandCount, 4);
  EXPECT_EQ(s.DoneCount, 2);
  EXPECT_EQ(s.CandCount, again.CandCount);
  EXPECT_EQ(s.DoneCount, again.DoneCount);
  EXPECT_EQ(s.NoFeeCount, again.NoFeeCount);
  EXPECT_EQ(s.ElTaking, again.ElTaking);
  EXPECT_EQ(s.ElPassed, again.ElPassed);
  EXPECT_EQ(s.ElFailed, again.ElFailed);
  // The retake's fee is asked for once it is under way.
  term().keys("F6").type("taking").keys("Ctrl-Enter");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "A session fee must be collected.")); });
  term().keys("Ctrl-Enter");
  grade(2);
  EXPECT_EQ(stored(2).FeePaid, 15);
  EXPECT_EQ(elements_of(stored(2)), "|||Pass|Taking|||");
}

// The retake of a failed code element needs a place in a slot, unlike a written element, which
// simply becomes "Wants". Both outcomes are tried: a slot with room, then none.
TEST_F(ReregistrationTest, AFailedCodeElementIsPlacedInASlotOrLeftForTheTeam) {
  with_slot();
  const store::RecNo r = store_candidate(candidate("KING", "None", {"Fail", "", "", "Pass", "Fail"}));
  reregister(r);
  EXPECT_EQ(elements_of(stored(r + 1)), "10:00-1|||Pass|Wants|||");
  EXPECT_EQ(stored_session().SlotAssigned[0], 2) << "the one who sat the test (placed by the recount) and the retake";
  // The slot closed: no place for the next one (messages 16 and 20), the element left blank.
  ASSERT_TRUE(p().SESSION().get(1));
  p().SES.SlotStatus[0] = "K";
  // The limit of 1 is also below the two already assigned, so the slot is full as well as closed.
  p().SES.SlotMax[0] = 1;
  ASSERT_TRUE(p().SESSION().put());
  const store::RecNo s = store_candidate(candidate("LANE", "None", {"Fail", "", "", "", "Fail"}));
  term().keys("Alt-R");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "All slots at this speed are either closed or full.")); });
  term().keys("Enter");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Could not re-allocate a code slot for the candidate.")); });
  term().keys("Enter Enter");
  grade(s);
  // Only the code element is left blank. The retake itself goes ahead, with 3A wanted again and
  // the attempt number raised to 2.
  EXPECT_EQ(elements_of(stored(s + 1)), "||||Wants|||");
  EXPECT_EQ(stored(s + 1).Attempt, 2);
}

// A refused Alt-R must leave the single record as it was: not completed, with its pass still in
// place and no second attempt added.
TEST_F(ReregistrationTest, NothingFailedNothingToRetakeAndTheOperatorIsToldWhy) {
  const store::RecNo r = store_candidate(candidate("MOSS", "None", {"", "", "", "Pass"}));
  term().keys("Alt-R");
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "PAT MOSS"));
    EXPECT_TRUE(shows(sc, "Has failed no element."));
    EXPECT_TRUE(shows(sc, "Nothing to retake: the candidate was not re-registered."));
  });
  // The refusal leaves the form open with a change pending, so the script has to leave it: Esc
  // brings up the question and Ctrl-Esc ends it without saving.
  term().keys("Esc");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Record will be Changed")); });
  term().keys("Ctrl-Esc");
  grade(r);
  ASSERT_EQ(stored_candidates().size(), 1u);
  EXPECT_EQ(elements_of(stored(r)), "|||Pass||||");
  EXPECT_EQ(stored(r).Completed.trimmed(), "N");
}

// The attempt's number would wrap to 0 past 255: the 255th attempt is the last.
TEST_F(ReregistrationTest, TheLastAttemptANumberHoldsIsNotReregistered) {
  store::CandidateRecord last = candidate("MOSS", "None", {"", "", "", "Fail"});
  // Element 2 is failed here, so there is something to retake and the attempt number alone is the
  // reason for the refusal.
  last.Attempt = 255;
  const store::RecNo r = store_candidate(last);
  term().keys("Alt-R");
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "PAT MOSS"));
    EXPECT_TRUE(shows(sc, "Attempt 255 is the last a candidate can have:"));
  });
  term().keys("Esc");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Record will be Changed")); });
  term().keys("Ctrl-Esc");
  grade(r);
  // Neither a second record nor a changed number may result, and the attempt must not be marked as
  // completed.
  ASSERT_EQ(stored_candidates().size(), 1u);
  EXPECT_EQ(stored(r).Attempt, 255);
  EXPECT_EQ(stored(r).Completed.trimmed(), "N");
}

TEST_F(ReregistrationTest, TheRetakeIsARegistrationOfItsOwnAndKeepsTheReasonForAnIdentityException) {
  ASSERT_TRUE(p().SESSION().get(1));
  // Sequence numbers 1 and 2 are taken by the two candidates below, so a limit of 9 leaves the
  // retake free to get 3.
  p().SES.SeqMax = 9;
  ASSERT_TRUE(p().SESSION().put());
  store::CandidateRecord c = candidate("MUÑOZ", "None", {"", "", "", "Pass", "Fail"});
  // The asterisk marks the identity exception whose reason stands in Notes. An ordinary retake
  // starts with blank notes, but here they must be carried over.
  c.Verified = "*";
  c.Notes = "Known to K1AAA; no photo ID";
  c.SeqNo = 1;
  const store::RecNo r = store_candidate(c);
  store::CandidateRecord other = candidate("ŁUKASZ", "None", {"", "", "", "Pass"});
  other.SeqNo = 2;
  (void)store_candidate(other);
  reregister(r);
  const store::CandidateRecord retake = stored_candidates().back();
  EXPECT_EQ(retake.Attempt, 2);
  EXPECT_EQ(retake.SeqNo, 3) << "the retake's number is its own";
  EXPECT_EQ(stored(r).SeqNo, 1);
  EXPECT_EQ(retake.Verified.trimmed(), "*");
  EXPECT_EQ(retake.Notes.trimmed(), "Known to K1AAA; no photo ID");
  // Its next save at the registration form needs no reason typed again (message 23).
  const int beeps = term().beeps();
  term().keys("Ctrl-Enter");
  // The records are the finished attempt at r, the other candidate at r + 1 and the retake at r +
  // 2.
  ASSERT_TRUE(p().VICTIMS().get_recno(r + 2));
  EXPECT_EQ(candidates::REGVICTIM(p(), frame::Action::Change), frame::Ended::Done);
  EXPECT_EQ(term().beeps(), beeps) << "no message box";
}

// Makes the record change underneath the open form, so that the save behind Alt-R finds a newer
// one in the store. Neither the finished attempt nor the new one may then be written.
TEST_F(ReregistrationTest, ASaveRefusedForAnotherStationsChangeAddsNoAttempt) {
  const store::RecNo r = store_candidate(candidate("NASH", "None", {"", "", "", "Pass", "Fail"}));
  const store::SessionRecord before = stored_session();
  term().then([&](const screen::Screen&) {
    // A second station on the same folder stores its change while this one has the form open,
    // before Alt-R is pressed. Doing so earlier would only give the form the newer record to start
    // from.
    frame::TestStation other(folder.path(), clock);
    other.open_all();
    ASSERT_TRUE(other.p.VICTIMS().get_recno(r));
    other.p.HAM.DayPhone = 5551234567;
    ASSERT_TRUE(other.p.VICTIMS().put());
  });
  term().keys("Alt-R");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "CHANGED BY ANOTHER STATION")); });
  term().keys("Ctrl-Enter");  // saved again: the other station's record, no re-registration
  grade(r);
  const auto all = stored_candidates();
  ASSERT_EQ(all.size(), 1u);
  // The other station's telephone number must survive, with the elements and counters untouched by
  // the refused step.
  EXPECT_EQ(all[0].DayPhone, 5551234567);
  EXPECT_EQ(elements_of(all[0]), "|||Pass|Fail|||");
  EXPECT_EQ(all[0].Completed.trimmed(), "N");
  EXPECT_EQ(stored_session().CandCount, before.CandCount);
  EXPECT_EQ(stored_session().DoneCount, before.DoneCount);
}

// The re-registration through the store's faults: a crash or an I/O error at any write of its
// step leaves either both attempts with their counters, or the candidate and counters as they
// were.
struct ReregistrationCrashSafety : ReregistrationTest {
  store::CandidateRecord original;
  store::SessionRecord original_session;
  store::RecNo r = 0;
  void SetUp() override {
    ReregistrationTest::SetUp();
    original = candidate("OWEN", "None", {"", "", "", "Pass", "Fail"});
    r = store_candidate(original);
    // Read back after storing, so that the later comparison is with the record as the store holds
    // it.
    original = stored(r);
    original_session = stored_session();
  }
  // Puts together the two halves of a sweep: run performs the re-registration on a given station,
  // and judge reads the files and sorts the result into Before, After or Broken.
  testing::FaultSweep sweep(store::testing::Fault fault) {
    testing::FaultSweep s;
    s.fault = fault;
    s.run = [this](frame::TestStation& t) {
      // Printing is turned off so that the sweep is about the re-registration's own writes.
      t.p.gPrintEnabled = "N";
      t.term.keys("Alt-R Enter");
      ASSERT_TRUE(t.p.VICTIMS().get_recno(r));
      (void)UPDATESTAT(t.p, frame::Action::Change);
    };
    s.judge = testing::judge_on_station(clock, [this](frame::TestStation& t, std::string& why) {
      std::vector<store::CandidateRecord> all;
      // In physical order the original candidate comes first and the retake second, which the
      // checks on all[0] and all[1] depend on.
      t.p.VICTIMS().set_physical();
      while (t.p.VICTIMS().next()) all.push_back(t.p.HAM);
      // The judging station has no session selected yet, so the date and letter are filled in
      // before the session is looked up.
      t.p.SES.Date = t.p.gSesDate = today();
      t.p.SES.Letter = "A";
      if (!t.p.SESSION().get(1)) {
        why = "no session record";
        return testing::Outcome::Broken;
      }
      const store::SessionRecord s = t.p.SES;
      const std::string miscounted = testing::counters_unlike_recount(t.p, s);
      const bool counts_agree = miscounted.empty();
      // Before requires the one candidate to be unchanged field by field and the session's counts
      // to equal the saved ones. An unchanged record beside a raised count is no match and falls
      // through to Broken.
      if (all.size() == 1 && store::same_record(store::layout_of(store::FileId::Victims), &all[0], &original) &&
          s.CandCount == original_session.CandCount && s.DoneCount == original_session.DoneCount &&
          s.ElTaking == original_session.ElTaking && s.Unmerged == original_session.Unmerged) {
        return testing::Outcome::Before;
      }
      // After requires both attempts and counters that agree with a fresh count. With only one of
      // the two written, or the counters left behind, the step has landed in part.
      if (all.size() == 2 && counts_agree && s.CandCount == 2 && elements_of(all[0]) == "||||Fail|||" &&
          all[0].Completed == "Y" && elements_of(all[1]) == "|||Pass|Wants|||" && all[1].Attempt == 2) {
        return testing::Outcome::After;
      }
      // Describes the mixed state for the failure report: how many candidates there are, which
      // counters disagree, and the elements, completion and attempt number of each record.
      why = std::to_string(all.size()) + " candidates, counted " + std::to_string(s.CandCount) +
            (counts_agree ? "" : ", counters not as the candidates: " + miscounted);
      for (const auto& c : all) why += "; " + elements_of(c) + " " + c.Completed.str() + " " + std::to_string(c.Attempt);
      return testing::Outcome::Broken;
    });
    return s;
  }
};

TEST_F(ReregistrationCrashSafety, InterruptedAtEveryWriteItLandsWhollyOrNotAtAll) {
  // A crash cuts the step off, whereas the I/O error below is reported to a program that goes on
  // running; both are held to the same judge.
  testing::sweep_faults(folder.path(), clock, sweep(store::testing::Fault::Crash));
}

TEST_F(ReregistrationCrashSafety, FailingAtEveryWriteItLandsWhollyOrNotAtAll) {
  testing::sweep_faults(folder.path(), clock, sweep(store::testing::Fault::IoError));
}

}  // namespace
}  // namespace koba::grading
