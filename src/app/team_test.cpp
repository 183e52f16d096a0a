// Stations of a team on one data set, on both backends: saves of several processes through the
// program's own write step never lose one another's changes.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "app/koba.h"
#include "candidates/registration.h"
#include "frame/messages.h"
#include "frame/startup.h"
#include "frame/write.h"
#include "platform/dates.h"
#include "support/pg_server.h"
#include "support/test_folder.h"
#include "support/test_station.h"
#include "screen/screen.h"

namespace koba::app {
namespace {

using store::Backend;

struct TeamTest : ::testing::TestWithParam<Backend> {
  void SetUp() override {
    if (GetParam() == Backend::Postgres) {
      auto& server = store::testing::PgServer::shared();
      if (!server.ok()) {
        if (store::testing::PgServer::required()) FAIL() << server.why();
        GTEST_SKIP() << server.why();
      }
      options.backend = Backend::Postgres;
      options.database = server.fresh_database();
      const InitResult r = create_database_data_set(folder.path(), supplied_folder(), options.database);
      ASSERT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages.front());
    } else {
      ASSERT_TRUE(create_data_folder(folder.path(), supplied_folder()).ok);
    }
  }
  store::TestFolder folder{false};
  store::StoreOptions options;
  platform::FakeClock clock;
};
INSTANTIATE_TEST_SUITE_P(Backends, TeamTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return info.param == Backend::Sqlite ? "Sqlite" : "Postgres"; });

// One save of the session's counters, as every candidate save makes it: in one step, the
// record held, read again, counted up and written.
frame::StepEnd count_up(frame::TestStation& s, store::RecNo session) {
  return frame::write_step(s.p, [&] {
    s.p.SESSION().hold(store::Wait::No);
    if (!s.p.SESSION().get_recno(session)) return frame::failed(s.p.SESSION());
    ++s.p.SES.CandCount;
    ++s.p.SES.ElTaking[3];
    return frame::checked(s.p.SESSION().put(), s.p.SESSION());
  }, {.stop_box = false});
}

TEST_P(TeamTest, FourStationsCountingOnOneSessionLoseNoUpdate) {
  constexpr int kStations = 4;
  constexpr int kSaves = 500;
  store::RecNo session = 0;
  {
    frame::TestStation s(folder.path(), clock, "kobasort", options);
    s.open_all();
    s.p.SESSION().clear();
    s.p.SES.Date = 71000;
    s.p.SES.Letter = "A";
    ASSERT_TRUE(s.p.SESSION().add()) << s.p.SESSION().error_text();
    session = s.p.SESSION().recno();
  }
  std::vector<pid_t> children;
  for (int i = 0; i < kStations; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      int failures = 0;
      {
        platform::FakeClock c{clock.now_ms()};
        frame::TestStation s(folder.path(), c, "kobasort", options);
        s.open_all();
        for (int k = 0; k < kSaves; ++k) failures += count_up(s, session) == frame::StepEnd::Written ? 0 : 1;
      }
      _exit(std::min(failures, 100));
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "saves that failed: " << WEXITSTATUS(status);
  }
  frame::TestStation r(folder.path(), clock, "kobasort", options);
  r.open_all();
  ASSERT_TRUE(r.p.SESSION().get_recno(session));
  EXPECT_EQ(r.p.SES.CandCount, kStations * kSaves);
  EXPECT_EQ(r.p.SES.ElTaking[3], kStations * kSaves);
}

// The server goes away under a running station: its next step is refused with the stop box's
// clear words and changes nothing; once the server is back, the station goes on by itself.
struct TeamServer : ::testing::Test {
  void SetUp() override {
    if (!server.ok()) {
      if (store::testing::PgServer::required()) FAIL() << server.why();
      GTEST_SKIP() << server.why();
    }
    options.backend = Backend::Postgres;
    options.database = server.fresh_database();
  }
  store::testing::PgServer& server = store::testing::PgServer::shared();
  store::TestFolder folder{false};
  store::StoreOptions options;
  platform::FakeClock clock;
};

TEST_F(TeamServer, ALostConnectionIsAStopBoxAndTheStationGoesOnOnceTheServerIsBack) {
  ASSERT_TRUE(create_database_data_set(folder.path(), supplied_folder(), options.database).ok);
  frame::TestStation s(folder.path(), clock, "kobasort", options);
  s.open_all();
  auto add_place = [&](const char* city) {
    return frame::write_step(s.p, [&] {
      s.p.LOCATION().clear();
      s.p.LOC.City = city;
      return frame::checked(s.p.LOCATION().add(), s.p.LOCATION());
    });
  };
  ASSERT_TRUE(server.stop_now());
  bool shown = false;
  s.term.then([&](const screen::Screen& sc) { shown = frame::shows(sc, ": DATABASE CONNECTION LOST"); });
  s.term.keys("Enter");  // go on
  EXPECT_EQ(add_place("Dover"), frame::StepEnd::Failed);
  EXPECT_TRUE(shown) << s.dump();
  ASSERT_TRUE(server.start());
  clock.advance_ms(5'000);  // the operator reads the box
  EXPECT_EQ(add_place("Erie"), frame::StepEnd::Written);
  s.p.LOCATION().clear();
  s.p.LOC.City = "Dover";
  EXPECT_FALSE(s.p.LOCATION().get(2)) << "the step refused wrote nothing";
  EXPECT_EQ(s.p.LOCATION().count(), 1);
}

// A station started while the server is down says so, naming the server and never its
// password, and Enter at the stop box connects again once the server is back.
TEST_F(TeamServer, StartingWhileTheServerIsDownWaitsForIt) {
  options.database += " password=s3cret";
  ASSERT_TRUE(create_database_data_set(folder.path(), supplied_folder(), options.database).ok);
  ASSERT_TRUE(server.stop_now());
  frame::TestStation s(folder.path(), clock, "kobasort", options);
  ASSERT_EQ(s.p.store.error(), store::Err::CannotConnect);
  std::vector<std::string> told;
  auto look = [&](const screen::Screen& sc) {
    const int row = frame::row_of(sc, "CANNOT CONNECT");
    told.push_back(row != 0 ? sc.text(row) : "(not shown)");
  };
  s.term.then(look);
  s.term.keys("Enter");  // still down: told again
  s.term.then(look);
  s.term.then([&](const screen::Screen&) { ASSERT_TRUE(server.start()); });
  s.term.keys("Enter");
  frame::G_OPENFILES(s.p);  // ends (keys run out) unless the second Enter connects
  ASSERT_EQ(told.size(), 2u) << s.dump();
  for (const auto& row : told) {
    EXPECT_NE(row.find(": CANNOT CONNECT TO THE DATABASE"), std::string::npos) << row;
    EXPECT_NE(row.find("/koba_"), std::string::npos) << "the database named: " << row;
    EXPECT_EQ(row.find("KOBA.CTL"), std::string::npos) << row;
    EXPECT_EQ(row.find("s3cret"), std::string::npos) << row;
  }
  EXPECT_EQ(s.p.store.error(), store::Err::None);
  EXPECT_TRUE(s.p.LOCATION().is_open());
}

// A save's commit reaches the server, but its answer is lost with the connection and the server
// stays out of reach: the station says what it waits for instead of freezing, and once it can
// look, before its next step, it learns that the save landed. The form, still open, then changes
// the record it stored: saved again, the candidate is stored once and counted once.
TEST_F(TeamServer, ASaveWhoseCommitWasInDoubtIsLookedUpBeforeTheNextAndStoredOnce) {
  ASSERT_TRUE(create_database_data_set(folder.path(), supplied_folder(), options.database).ok);
  const store::StoreOptions plain = options;
  bool armed = false, cut = false;
  options.before_statement = [&](int socket, std::string_view sql) {
    if (!armed || cut || sql != "COMMIT") return;
    cut = true;
    ::shutdown(socket, SHUT_RD);  // the commit goes out; its answer never comes back
    EXPECT_TRUE(server.set_reachable(false));
  };
  const store::Long today = platform::day_from_ymd(2026, 6, 15);
  clock.set_day_time(today, platform::time_from_hms(9, 0));
  frame::TestStation s(folder.path(), clock, "kobasort", options);
  s.open_all();
  frame::KOBA_INIT(s.p);
  s.p.DEF.RequireAddress = "N";
  s.p.SES.Date = s.p.gSesDate = today;
  s.p.SES.Letter = s.p.gSesLetter = "A";
  s.p.SES.Fee = 15;
  ASSERT_TRUE(s.p.SESSION().add());
  s.term.type("ka1xyz").keys("Enter").type("T").keys("Enter");
  s.term.type("smith").keys("Enter Enter").type("john").keys("Enter").type("q").keys("Enter");
  s.term.type("070470").keys("Enter").type("1 main st").keys("Enter Enter Enter Enter");
  s.term.keys("Enter Enter Enter").type("w");
  s.term.then([&](const screen::Screen&) { armed = true; });
  s.term.keys("Ctrl-Enter");
  // Looking the commit up while the server cannot be reached: after a second the window says
  // so, and the operator stops waiting.
  s.term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(frame::shows(sc, "Waiting for the database server...")) << s.dump();
    EXPECT_TRUE(frame::shows(sc, "Ctrl-Esc to stop waiting"));
  });
  s.term.keys("Ctrl-Esc");
  s.term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(frame::shows(sc, "DATA FILES: DATABASE CONNECTION LOST: LAST CHANGE MAY NOT BE SAVED")) << s.dump();
  });
  s.term.keys("Enter");
  // The form is as it was; the server is back before the operator, who read the box, saves
  // again.
  s.term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(frame::shows(sc, "Record will be Added")) << s.dump();
    EXPECT_TRUE(server.set_reachable(true));
    clock.advance_ms(5'000);
  });
  s.term.keys("Ctrl-Enter");
  s.term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(frame::shows(sc, "The last change was saved after all:")) << s.dump();
    EXPECT_TRUE(frame::shows(sc, "The form now changes the record it stored."));
  });
  s.term.keys("Esc");
  s.p.VICTIMS().clear();
  (void)candidates::REGVICTIM(s.p, frame::Action::Add);
  EXPECT_TRUE(cut);
  frame::TestStation r(folder.path(), clock, "kobasort", plain);
  r.open_all();
  EXPECT_EQ(r.p.VICTIMS().count(), 1) << "stored once";
  r.p.SES.Date = today;
  r.p.SES.Letter = "A";
  ASSERT_TRUE(r.p.SESSION().get(1));
  EXPECT_EQ(r.p.SES.CandCount, 1) << "counted once";
}

// A station stopped inside its step (cut off, suspended) keeps what it wrote there locked on the
// server, and another station's save waits for it: after a second a window says what is waited
// for, for how long, and that Ctrl-Esc stops waiting. Stopped, that save writes nothing and the
// station goes on with its next one.
TEST_F(TeamServer, ASaveWaitingForTheServerSaysSoAndCanBeStopped) {
  ASSERT_TRUE(create_database_data_set(folder.path(), supplied_folder(), options.database).ok);
  frame::TestStation a(folder.path(), clock, "kobasort", options), b(folder.path(), clock, "kobasort", options);
  a.open_all();
  b.open_all();
  a.p.LOC.City = "Dover";
  ASSERT_TRUE(a.p.LOCATION().add());
  ASSERT_EQ(a.p.store.begin(), store::Err::None);
  a.p.LOCATION().hold(store::Wait::No);
  ASSERT_TRUE(a.p.LOCATION().get_recno(1));
  a.p.LOC.City = "Camden";
  ASSERT_TRUE(a.p.LOCATION().put());  // a stops here, its step open
  auto rename = [&](const char* city) {
    return frame::write_step(b.p, [&] {
      b.p.LOCATION().hold(store::Wait::No);
      if (!b.p.LOCATION().get_recno(1)) return frame::failed(b.p.LOCATION());
      b.p.LOC.City = city;
      return frame::checked(b.p.LOCATION().put(), b.p.LOCATION());
    });
  };
  b.term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(frame::shows(sc, "Waiting for the database server...")) << b.dump();
    EXPECT_TRUE(frame::shows(sc, "Waited 1 s"));
    EXPECT_TRUE(frame::shows(sc, "Ctrl-Esc to stop waiting"));
  });
  b.term.keys("Ctrl-Esc");
  b.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(frame::shows(sc, "LOCATION: DATABASE CONNECTION LOST")) << b.dump(); });
  b.term.keys("Enter");
  EXPECT_EQ(rename("Erie"), frame::StepEnd::Failed);
  EXPECT_EQ(a.p.store.commit(), store::Err::None);
  clock.advance_ms(5'000);  // the operator reads the box
  EXPECT_EQ(rename("Erie"), frame::StepEnd::Written);
  ASSERT_TRUE(a.p.LOCATION().get_recno(1));
  EXPECT_EQ(a.p.LOC.City.trimmed(), "Erie");
}

// A login the server lets in but that may not make the control tables: the start-up box says
// what the server said, below the store's text.
TEST_F(TeamServer, TheServersReasonIsShownInTheStartUpBox) {
  ASSERT_EQ(server.run(options.database, "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'visitor') "
                                         "THEN CREATE ROLE visitor LOGIN; END IF; END $$"),
            "");
  store::StoreOptions visitor = options;
  visitor.database += " user=visitor";
  frame::TestStation s(folder.path(), clock, "kobasort", visitor);
  ASSERT_EQ(s.p.store.error(), store::Err::AccessDenied);
  s.term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(frame::shows(sc, "Control tables: ACCESS DENIED (FILE IS READ-ONLY)")) << s.dump();
    EXPECT_TRUE(frame::shows(sc, "permission denied for schema public")) << s.dump();
  });
  s.term.keys("Esc");
  EXPECT_THROW(frame::G_OPENFILES(s.p), frame::ProgramExit);
}

TEST_F(TeamServer, DamagedControlTablesAreNamedAsTablesAndMadeAfreshWhenAgreed) {
  ASSERT_TRUE(create_database_data_set(folder.path(), supplied_folder(), options.database).ok);
  { frame::TestStation first(folder.path(), clock, "kobasort", options); }
  ASSERT_EQ(server.run(options.database, "ALTER TABLE koba_holds DROP COLUMN taken"), "");
  frame::TestStation s(folder.path(), clock, "kobasort", options);
  s.term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(frame::shows(sc, "Control tables: NOT A CONTROL FILE")) << s.dump();
    EXPECT_TRUE(frame::shows(sc, "Koba can set them aside (as ..._bad1) and make them afresh."));
    EXPECT_FALSE(frame::shows(sc, "KOBA.CTL"));
  });
  s.term.keys("Ctrl-Enter");
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(frame::shows(sc, "Version 2.0")); });
  EXPECT_EQ(KOBA(s.p), RunEnd::Left);
  EXPECT_EQ(server.query(options.database, "SELECT count(*) FROM koba_holds_bad1"), "0");
}

}  // namespace
}  // namespace koba::app
