// Crash safety of the registration's saves: the candidate and the session's counters (and, for a
// new candidate, the sequence number taken from the count) land together or not at all, under a
// crash or an I/O error at any write of the save.
#include <gtest/gtest.h>

#include "platform/dates.h"
#include "support/candidate_station.h"
#include "support/fault_sweep.h"

namespace koba::candidates {
namespace {

using frame::Action;
using frame::TestStation;
using store::testing::Fault;

// A session numbering its candidates 1 to 3, with LEE registered for 3A.
struct RegistrationCrashSafety : RegistrationStationTest {
  store::RecNo lee = 0;
  void SetUp() override {
    RegistrationStationTest::SetUp();
    ASSERT_TRUE(p().SESSION().get(1));
    p().SES.SeqMax = 3;
    ASSERT_TRUE(p().SESSION().put());
    term().keys("Tab Tab").type("lee").keys("F6").type("w").keys("Ctrl-Enter");
    register_candidate();
    ASSERT_EQ(stored_candidates().size(), 1u);
    lee = p().VICTIMS().recno();
  }
  // The registration form on a station of the swept run, in mode `request` (on LEE unless Add).
  void open_form(TestStation& s, Action request) const {
    s.p.DEF.RequireAddress = "N";
    work_on_today(s);
    if (request == Action::Add) {
      s.p.VICTIMS().clear();
    } else {
      ASSERT_TRUE(s.p.VICTIMS().get_recno(lee));
    }
    (void)REGVICTIM(s.p, request);
  }
  void sweep(Fault fault, Action request, const std::function<void(TestStation&)>& keys,
             const std::function<void(const std::vector<store::CandidateRecord>&)>& check) {
    testing::sweep_whole_step(
        folder.path(), clock, fault,
        [&](TestStation& s) {
          keys(s);
          open_form(s, request);
        },
        [&](TestStation& s) {
          const store::SessionRecord session = todays_session(s);
          EXPECT_EQ(testing::counters_unlike_recount(s.p, session), "");
          EXPECT_EQ(session.Unmerged, 2);
          std::vector<store::CandidateRecord> all;
          s.p.VICTIMS().set_physical();
          while (s.p.VICTIMS().next()) all.push_back(s.p.HAM);
          check(all);
        });
  }
  void sweep_add(Fault fault) {
    sweep(
        fault, Action::Add,
        [](TestStation& s) { s.term.keys("Tab Tab").type("ortiz").keys("F4").type("w").keys("Ctrl-Enter"); },  // 1C Wants
        [](const std::vector<store::CandidateRecord>& all) {
          ASSERT_EQ(all.size(), 2u);
          EXPECT_EQ(all[1].LastName.trimmed(), "ORTIZ");
          EXPECT_EQ(all[1].SeqNo, 2) << "numbered in the order stored";
        });
  }
  void sweep_change(Fault fault) {
    sweep(
        fault, Action::Change,
        [](TestStation& s) { s.term.keys("F6").type("taking").keys("F7").type("w").keys("Ctrl-Enter"); },  // 3A Taking, 3B Wants
        [](const std::vector<store::CandidateRecord>& all) {
          ASSERT_EQ(all.size(), 1u);
          EXPECT_EQ(elements_of(all[0]), "||||Taking|Wants||");
        });
  }
  void sweep_delete(Fault fault) {
    sweep(
        fault, Action::Delete, [](TestStation& s) { s.term.keys("Enter"); },
        [](const std::vector<store::CandidateRecord>& all) { EXPECT_TRUE(all.empty()); });
  }
  // A "W" in 1A claims the session's free code slot (its own step, once the operator accepts it)
  // before the save places the candidate there: a claimed slot nobody was saved into is what an
  // operator leaving the form leaves, and counts as the save not done.
  void sweep_claim(Fault fault) {
    ASSERT_TRUE(p().SESSION().get(1));
    p().SES.Slots = 1;
    p().SES.SlotTime[0] = platform::time_from_hms(9, 0);
    p().SES.SlotMax[0] = 10;
    p().SES.SlotStatus[0] = "O";
    ASSERT_TRUE(p().SESSION().put());
    auto claim = [this](TestStation& s) {
      s.term.keys("Tab Tab").type("kim").keys("F2").type("w").keys("Enter");
      s.term.keys("Ctrl-Enter");  // the slot proposed at 5 WPM, accepted
      open_form(s, Action::Add);
    };
    testing::sweep_whole_step(
        folder.path(), clock, fault,
        [this](TestStation& s) {
          s.term.keys("Tab Tab").type("kim").keys("F2").type("w").keys("Enter Ctrl-Enter Ctrl-Enter");
          open_form(s, Action::Add);
        },
        [](TestStation& s) {
          const store::SessionRecord session = todays_session(s);
          EXPECT_EQ(session.SlotWpm[0], 5);
          EXPECT_EQ(session.SlotAssigned[0], 1);
          EXPECT_EQ(testing::counters_unlike_recount(s.p, session), "");
        },
        {claim});
  }
};

TEST_F(RegistrationCrashSafety, AddingInterruptedAtEveryIoCall) { sweep_add(Fault::Crash); }
TEST_F(RegistrationCrashSafety, AddingFailingAtEveryIoCall) { sweep_add(Fault::IoError); }
TEST_F(RegistrationCrashSafety, ChangingInterruptedAtEveryIoCall) { sweep_change(Fault::Crash); }
TEST_F(RegistrationCrashSafety, ChangingFailingAtEveryIoCall) { sweep_change(Fault::IoError); }
TEST_F(RegistrationCrashSafety, DeletingInterruptedAtEveryIoCall) { sweep_delete(Fault::Crash); }
TEST_F(RegistrationCrashSafety, DeletingFailingAtEveryIoCall) { sweep_delete(Fault::IoError); }
TEST_F(RegistrationCrashSafety, ClaimingACodeSlotAndAddingInterruptedAtEveryIoCall) { sweep_claim(Fault::Crash); }

}  // namespace
}  // namespace koba::candidates
