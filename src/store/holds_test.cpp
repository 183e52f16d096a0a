// Holds, locks and waiting between stations: nothing waits inside a transaction, a station that
// ended frees what it held at once, and a write waits for another station's commit.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "store/open_store.h"
#include "support/test_data_set.h"
#include "support/test_folder.h"
#include "support/store_support.h"

namespace koba::store {
namespace {

// A station with the place and examiner files open.
struct Station {
  std::unique_ptr<Store> db;
  LocationRecord LOC;
  ExaminerRecord VES;
  Station(const TestDataSet& data, platform::Clock& clock, StoreOptions options = {})
      : db(data.connect(clock, std::move(options))) {
    db->bind(FileId::Location, LOC);
    db->bind(FileId::VeInfo, VES);
    EXPECT_EQ(db->open(FileId::Location), Err::None);
    EXPECT_EQ(db->open(FileId::VeInfo), Err::None);
  }
  RecordFile& loc() { return db->file(FileId::Location); }
  RecordFile& ves() { return db->file(FileId::VeInfo); }
  bool add_place(const char* city) {
    LOC.City = city;
    return loc().add();
  }
};

struct HoldsTest : BothBackends {
  void SetUp() override {
    if (data.unavailable()) GTEST_SKIP() << testing::PgServer::shared().why();
  }
};
INSTANTIATE_TEST_SUITE_P(Backends, HoldsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), backend_name);

using Seconds = std::chrono::duration<double>;
double seconds_since(std::chrono::steady_clock::time_point t) {
  return Seconds(std::chrono::steady_clock::now() - t).count();
}

TEST_P(HoldsTest, InsideATransactionAHoldOrLockOfAnotherStationIsRefusedAtOnce) {
  Station a(data, clock), b(data, clock);
  ASSERT_TRUE(a.add_place("Dover"));
  // B's form holds record 1.
  b.loc().hold();
  ASSERT_TRUE(b.loc().get_recno(1));
  EXPECT_TRUE(b.db->holding());

  // A's save runs in a transaction: the hold is refused at once, even when asked to wait.
  const auto start = clock.now_ms();
  ASSERT_EQ(a.db->begin(), Err::None);
  a.loc().hold(Wait::Yes);
  EXPECT_FALSE(a.loc().get_recno(1));
  EXPECT_EQ(a.loc().error(), Err::HeldByOther);
  EXPECT_EQ(a.loc().wait_free(1), Err::HeldByOther) << "no waiting inside a transaction";
  EXPECT_EQ(clock.now_ms(), start) << "nothing slept";
  a.db->rollback();

  // B saves; A, outside any transaction, finds the record free, then saves in its own.
  b.LOC.Zip = 19901;
  ASSERT_TRUE(b.loc().put());
  EXPECT_FALSE(b.db->holding());
  EXPECT_EQ(a.loc().wait_free(1), Err::None);
  EXPECT_EQ(clock.now_ms(), start);
  ASSERT_EQ(a.db->begin(), Err::None);
  a.loc().hold(Wait::No);
  ASSERT_TRUE(a.loc().get_recno(1));
  EXPECT_EQ(a.LOC.Zip, 19901) << "re-read inside the transaction";
  a.LOC.State = "DE";
  ASSERT_TRUE(a.loc().put());
  ASSERT_EQ(a.db->commit(), Err::None);

  // A file lock: inside a transaction a write and a lock are refused at once ...
  ASSERT_TRUE(b.loc().lock());
  ASSERT_EQ(a.db->begin(), Err::None);
  EXPECT_FALSE(a.add_place("Erie"));
  EXPECT_EQ(a.loc().error(), Err::LockedByOther);
  EXPECT_FALSE(a.loc().lock(Wait::Yes));
  EXPECT_EQ(a.loc().error(), Err::LockedByOther);
  EXPECT_EQ(clock.now_ms(), start);
  a.db->rollback();
  // ... while a single write outside one waits for the lock first (here until it goes stale).
  EXPECT_TRUE(a.add_place("Erie")) << a.loc().error_text();
  EXPECT_GE(clock.now_ms() - start, 32'000);
  EXPECT_LE(clock.now_ms() - start, 34'000);
}

TEST_P(HoldsTest, AHoldTakenInsideATransactionEndsWithIt) {
  Station a(data, clock), b(data, clock);
  ASSERT_TRUE(a.add_place("Dover"));
  for (const bool commit : {false, true}) {
    ASSERT_EQ(a.db->begin(), Err::None);
    a.loc().hold(Wait::No);
    ASSERT_TRUE(a.loc().get_recno(1));
    ASSERT_TRUE(a.loc().lock(Wait::No));
    EXPECT_TRUE(a.db->holding()) << "held while the transaction is open";
    if (commit) {
      ASSERT_EQ(a.db->commit(), Err::None);
    } else {
      a.db->rollback();
    }
    EXPECT_FALSE(a.db->holding()) << (commit ? "after the commit" : "after the rollback");
    b.loc().hold(Wait::No);
    EXPECT_TRUE(b.loc().get_recno(1)) << "another station holds it at once";
    b.loc().release();
    EXPECT_TRUE(b.loc().lock(Wait::No));
    b.loc().unlock();
  }
}

TEST_P(HoldsTest, AStationClosedWithItsFilesOpenSignsOffAndLeavesNothingHeld) {
  Station a(data, clock);
  ASSERT_TRUE(a.add_place("Dover"));
  auto b = std::make_unique<Station>(data, clock);
  b->loc().hold(Wait::No);
  ASSERT_TRUE(b->loc().get_recno(1));
  ASSERT_TRUE(b->ves().lock(Wait::No));
  ASSERT_EQ(a.db->other_stations().stations.size(), 1u);
  b.reset();
  const OtherStations running = a.db->other_stations();
  ASSERT_EQ(running.error, Err::None);
  EXPECT_TRUE(running.stations.empty()) << "signed off";
  a.loc().hold(Wait::No);
  EXPECT_TRUE(a.loc().get_recno(1));
  EXPECT_TRUE(a.ves().lock(Wait::No));
  a.ves().unlock();
  a.LOC.State = "DE";
  EXPECT_TRUE(a.loc().put()) << "no lock of the closed station stays on the file";
}

TEST_P(HoldsTest, WhatAnEndedStationHeldIsFreeAtOnce) {
  Station a(data, clock);
  ASSERT_TRUE(a.add_place("Dover"));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // Another station holds record 1, and a sort program locks the examiner file; then the
  // process dies without closing.
  const pid_t child = fork();
  if (child == 0) {
    platform::FakeClock c{clock.now_ms()};
    auto* s = new Station(data, c);  // never closed
    s->loc().hold();
    const bool held = s->loc().get_recno(1) && s->ves().lock();
    const char byte = held ? 'h' : 'x';
    (void)!write(ready[1], &byte, 1);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'h');
  const OtherStations running = a.db->other_stations();
  ASSERT_EQ(running.error, Err::None);
  ASSERT_EQ(running.stations.size(), 1u);
  EXPECT_EQ(running.stations[0].pid, child);
  a.loc().hold(Wait::No);
  EXPECT_FALSE(a.loc().get_recno(1)) << "held while its station runs";

  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  data.wait_for_connections(1);
  const auto start = clock.now_ms();
  EXPECT_TRUE(a.db->other_stations().stations.empty());
  EXPECT_EQ(a.loc().wait_free(1), Err::None);
  EXPECT_EQ(a.ves().wait_free(0), Err::None);
  EXPECT_EQ(clock.now_ms(), start) << "no waiting for the hold time-out";
  // Taken at once, also inside a transaction.
  ASSERT_EQ(a.db->begin(), Err::None);
  a.loc().hold(Wait::No);
  EXPECT_TRUE(a.loc().get_recno(1));
  EXPECT_TRUE(a.ves().lock(Wait::No));
  ASSERT_EQ(a.db->commit(), Err::None);
  a.ves().unlock();
  a.loc().release();
  EXPECT_EQ(clock.now_ms(), start);
  for (int fd : ready) close(fd);
}

TEST_P(HoldsTest, ASortLockLeftByAnEndedProcessDoesNotStopTheNextSort) {
  Station a(data, clock);
  // The sort program's file lock, left by a process that was killed.
  ASSERT_EQ(in_child([&] {
              platform::FakeClock c{clock.now_ms()};
              auto* s = new Station(data, c);
              return s->ves().lock() ? 0 : 1;
            }),
            0);
  data.wait_for_connections(1);
  a.db->close(FileId::VeInfo);
  const auto start = clock.now_ms();
  EXPECT_EQ(a.db->pack(FileId::VeInfo).error, Err::None);
  EXPECT_EQ(clock.now_ms(), start);
}

// A station in a child process that keeps a write transaction on the first place open for `ms`
// milliseconds.
struct LongWriter {
  pid_t pid = -1;
  LongWriter(const TestDataSet& data, std::int64_t now, int ms) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid = fork();
    if (pid == 0) {
      platform::FakeClock c{now};
      {
        Station s(data, c);
        Transaction t(*s.db);
        if (s.loc().get_recno(1)) {
          s.LOC.Zip = 99999;
          (void)s.loc().put();
        }
        (void)!write(ready[1], "w", 1);
        usleep(static_cast<useconds_t>(ms) * 1000);
        (void)t.commit();
      }
      _exit(0);
    }
    char byte = 0;
    (void)!read(ready[0], &byte, 1);
    close(ready[0]);
    close(ready[1]);
  }
  ~LongWriter() {
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

TEST_P(HoldsTest, AWriteWaitsForAnotherStationsCommitAsLongAsTheHoldTimeOut) {
  Station a(data, clock);
  ASSERT_TRUE(a.add_place("Dover"));
  {
    LongWriter other(data, clock.now_ms(), 1500);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(a.loc().get_recno(1));
    a.LOC.State = "DE";
    EXPECT_TRUE(a.loc().put()) << a.loc().error_text();
    EXPECT_GE(seconds_since(start), 1.0) << "it waited for the other station's commit";
  }
  ASSERT_TRUE(a.loc().get_recno(1));
  EXPECT_EQ(a.LOC.State.trimmed(), "DE");
  // The wait follows the hold time-out: set to 10 ticks (about half a second), a longer write
  // of the other station makes this one report the file busy.
  a.db->set_hold_timeout(1);
  LongWriter other(data, clock.now_ms(), 1500);
  a.LOC.State = "NJ";
  EXPECT_FALSE(a.loc().put());
  EXPECT_EQ(a.loc().error(), Err::Busy);
  EXPECT_EQ(a.loc().error_text(), "FILE IS BUSY AT ANOTHER STATION");
}

struct SqliteHoldsTest : ::testing::Test {
  TestDataSet data{Backend::Sqlite};
  platform::FakeClock clock{1'000'000'000'000};
};

TEST_F(SqliteHoldsTest, AHeartbeatNeverWaitsAndKeepsAStationOfAnotherMachineAlive) {
  Station a(data, clock), b(data, clock);
  ASSERT_TRUE(a.add_place("Dover"));
  const std::string ctl = data.folder() + "/" + kControlFileName;
  // While A writes, B's heartbeat is put off instead of waiting for A's commit.
  clock.advance_ms(11'000);
  ASSERT_EQ(a.db->begin(), Err::None);
  ASSERT_TRUE(a.add_place("Erie"));
  const auto start = std::chrono::steady_clock::now();
  b.db->heartbeat();
  EXPECT_LT(seconds_since(start), 0.5);
  ASSERT_EQ(a.db->commit(), Err::None);
  EXPECT_EQ(query_text(ctl, "SELECT max(heartbeat) FROM stations"), std::to_string(clock.now_ms() - 11'000));
  b.db->heartbeat();
  EXPECT_EQ(query_text(ctl, "SELECT max(heartbeat) FROM stations"), std::to_string(clock.now_ms()));

  // Whether another station's hold still counts: on another machine while its heartbeat is
  // recent; on this one while its process runs (a process number taken again by a later
  // process does not count).
  char here[256] = {0};
  ASSERT_EQ(gethostname(here, sizeof here - 1), 0);
  const struct {
    const char* station;
    std::string host;
    int pid;
    int process_start;  // 0: not known
    int beat_age_ms;
    bool held;
  } cases[] = {
      {"another machine, heartbeat 5 s ago", "another-machine", 1, 0, 5'000, true},
      {"another machine, heartbeat 40 s ago", "another-machine", 1, 0, 40'000, false},
      {"this machine, a running process", here, getpid(), 0, 40'000, true},
      {"this machine, its number now another process's", here, getpid(), 1, 0, false},
  };
  for (const auto& c : cases) {
    const std::int64_t now = clock.now_ms();
    const std::string sql = fmt::format(
        "DELETE FROM holds WHERE station = 999; DELETE FROM stations WHERE id = 999;"
        "INSERT INTO stations (id, host, pid, started, heartbeat, process_start) VALUES (999, '{}', {}, {}, {}, {});"
        "INSERT INTO holds VALUES ('LOCATION', 1, 999, {});",
        c.host, c.pid, now - 60'000, now - c.beat_age_ms, c.process_start, now);
    ASSERT_EQ(run_sql(ctl, sql.c_str()), "");
    a.loc().hold(Wait::No);
    EXPECT_EQ(a.loc().get_recno(1), !c.held) << c.station;
    a.loc().release();
  }
}

}  // namespace
}  // namespace koba::store
