// Write steps: a refusal's message and the stop box come after the rollback, a record held by
// another station is waited for outside the transaction, and waiting for a key inside a write
// is a broken invariant that a test trips.
#include "frame/write.h"

#include <gtest/gtest.h>

#include "frame/messages.h"
#include "platform/processes.h"
#include "support/test_folder.h"
#include "support/file_text.h"
#include "support/test_station.h"

namespace koba::frame {
namespace {

struct WriteTest : ::testing::Test {
  store::TestFolder folder;
  platform::FakeClock clock{1'800'000'000'000};
  TestStation s{folder.path(), clock};
  void SetUp() override {
    s.open_all();
    s.p.LOC.City = "Dover";
    ASSERT_TRUE(s.p.LOCATION().add());
  }
  // Changes the place's state inside a step body.
  Step change_state(const char* state) {
    s.p.LOCATION().hold(store::Wait::No);
    if (!s.p.LOCATION().get_recno(1)) return failed(s.p.LOCATION());
    s.p.LOC.State = state;
    return checked(s.p.LOCATION().put(), s.p.LOCATION());
  }
  // The row of the waiting window that says what is waited for.
  static int row_of_waiting() { return screen::centred(7, 62).row + 1; }
  std::string stored_state() {
    TestStation r(folder.path(), clock);
    r.open_all();
    EXPECT_TRUE(r.p.LOCATION().get_recno(1));
    return std::string(r.p.LOC.State.trimmed());
  }
};

TEST_F(WriteTest, ARefusalIsToldAfterTheRollbackAndChangesNothing) {
  bool told = false;
  s.term.keys("Esc");
  const StepEnd end = write_step(s.p, [&] {
    (void)change_state("DE");
    return refused([&](Program& p) {
      EXPECT_FALSE(p.store.in_transaction());
      show_notice(p, "No.");
      told = true;
    });
  });
  EXPECT_EQ(end, StepEnd::Refused);
  EXPECT_TRUE(told);
  EXPECT_EQ(stored_state(), "");
}

TEST_F(WriteTest, AFailureShowsTheStopBoxAfterTheRollback) {
  s.term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "LOCATION: DISK FULL"));
    EXPECT_TRUE(shows(sc, "Make room on the disk, then press Enter to go on.")) << "what to do about it";
    EXPECT_FALSE(s.p.store.in_transaction());
  });
  s.term.keys("Enter");
  const StepEnd end = write_step(s.p, [&] {
    (void)change_state("DE");
    return failed(store::FileId::Location, store::Err::DiskFull);
  });
  EXPECT_EQ(end, StepEnd::Failed);
  EXPECT_EQ(stored_state(), "");
}

// While the step waits, a window names the station whose hold it waits for; the hold goes
// stale and the step is written, or the operator stops waiting and it fails as held.
TEST_F(WriteTest, AHoldOfAnotherStationIsWaitedForOutsideTheTransaction) {
  const std::string holder =
      "Waiting for station " + platform::host_name() + " (process " + std::to_string(platform::own_process()) + ")...";
  for (const bool stopped : {false, true}) {
    TestStation other(folder.path(), clock);
    other.open_all();
    other.p.LOCATION().hold(store::Wait::No);
    ASSERT_TRUE(other.p.LOCATION().get_recno(1));  // held, and never released: it goes stale
    bool named = false;
    if (stopped) {
      s.term.then([&](const screen::Screen& sc) {
        named = shows(sc, holder) && shows(sc, "Waited 1 s") && shows(sc, "Ctrl-Esc to stop waiting");
      });
      s.term.keys("Ctrl-Esc");
      s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "LOCATION: RECORD IS HELD BY ANOTHER STATION")); });
      s.term.keys("Enter");
    }
    s.term.watch_row(row_of_waiting());
    int attempts = 0;
    const StepEnd end = write_step(s.p, [&] {
      ++attempts;
      return change_state(stopped ? "PA" : "DE");
    });
    EXPECT_GT(attempts, 1);
    if (stopped) {
      EXPECT_EQ(end, StepEnd::Failed);
      EXPECT_TRUE(named);
      EXPECT_EQ(stored_state(), "DE");
    } else {
      EXPECT_EQ(end, StepEnd::Written);
      EXPECT_EQ(stored_state(), "DE");
      bool shown = false;
      for (const auto& row : s.term.watched()) shown = shown || row.find(holder) != std::string::npos;
      EXPECT_TRUE(shown);
    }
  }
}

TEST_F(WriteTest, WaitingForAKeyInsideAWriteIsABrokenInvariant) {
  s.term.keys("Esc");
  EXPECT_THROW((void)write_step(s.p, [&] {
    (void)change_state("DE");
    ERRPROC(s.p, Msg::SelectSessionFirst);
    return written();
  }), KeyWaitInsideWrite);
  EXPECT_TRUE(s.term.leftover().starts_with("1 key left unused: keys Esc at ")) << "the key is not taken";
  s.term.clear_script();
  EXPECT_FALSE(s.p.store.in_transaction());
  EXPECT_EQ(stored_state(), "");
}

TEST_F(WriteTest, ALostConnectionAndTheNextStepWrittenAreLogged) {
  const std::string log = folder.path() + "/KOBA.LOG";
  EXPECT_EQ(write_step(s.p, [&] { return failed(store::FileId::Location, store::Err::ConnectionLost); }, {.stop_box = false}),
            StepEnd::Failed);
  EXPECT_EQ(write_step(s.p, [&] { return change_state("DE"); }), StepEnd::Written);
  EXPECT_EQ(write_step(s.p, [&] { return change_state("PA"); }), StepEnd::Written);
  const std::string lines = file_bytes(log);
  const auto lost = lines.find("  LOCATION: DATABASE CONNECTION LOST\n");
  const auto back = lines.find("  The connection to the database is back: a step was written again.\n");
  ASSERT_NE(lost, std::string::npos) << lines;
  ASSERT_NE(back, std::string::npos) << lines;
  EXPECT_LT(lost, back);
  EXPECT_EQ(lines.find("is back", lines.find('\n', back)), std::string::npos) << "said once, not at every step";
}

}  // namespace
}  // namespace koba::frame
