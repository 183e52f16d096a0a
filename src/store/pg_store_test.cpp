// What only the PostgreSQL store has: a connection that can be lost (a step in flight lands
// wholly or not at all, and the station connects again), a server shared by stations on several
// machines (liveness by connection and heartbeat), control tables, rights and text encoding.
#include <libpq-fe.h>
#include <sys/socket.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "store/open_store.h"
#include "store/pg_store.h"
#include "support/pg_server.h"
#include "support/test_data_set.h"

namespace koba::store {
namespace {

using testing::PgServer;

struct PgTest : ::testing::Test {
  void SetUp() override {
    if (data.unavailable()) GTEST_SKIP() << PgServer::shared().why();
  }
  TestDataSet data{Backend::Postgres};
  platform::FakeClock clock{1'000'000'000'000};
  PgServer& server = PgServer::shared();
};

// ---- a step interrupted by a lost connection ----

constexpr int kCandidates = 6;

struct Buffers {
  SessionRecord SES;
  CandidateRecord HAM, VIC;
  AttendRecord ATT;
  void bind(Store& db) {
    db.bind(FileId::Session, SES);
    db.bind(FileId::Victims, HAM);
    db.bind(FileId::Victimg, VIC);
    db.bind(FileId::AttVe, ATT);
  }
  bool open(Store& db) {
    for (FileId id : {FileId::Session, FileId::Victims, FileId::Victimg, FileId::AttVe}) {
      if (db.open(id) != Err::None) return false;
    }
    return true;
  }
};

void make_before_state(const TestDataSet& data, platform::Clock& clock) {
  auto db = data.connect(clock);
  Buffers b;
  b.bind(*db);
  ASSERT_TRUE(b.open(*db));
  Transaction t(*db);
  b.SES.Date = 71000;
  b.SES.Letter = "A";
  b.SES.Unmerged = 5;
  ASSERT_TRUE(db->file(FileId::Session).add());
  for (int i = 0; i < kCandidates; ++i) {
    b.HAM.SesDate = 71000;
    b.HAM.SesLetter = "A";
    b.HAM.LastName = "CANDIDATE" + std::to_string(i);
    b.HAM.Notes = "notes of candidate " + std::to_string(i);
    ASSERT_TRUE(db->file(FileId::Victims).add());
  }
  b.ATT.Call = "W1AW";
  ASSERT_TRUE(db->file(FileId::AttVe).add());
  ASSERT_EQ(t.commit(), Err::None);
}

// The merge of the working set into the history, in one transaction over four files.
Err merge_step(Store& db, Buffers& b) {
  Transaction t(db);
  if (!t.ok()) return db.last_error();
  // One record read from the working file and added to the history.
  CandidateRecord candidate;
  const BufferBinding from(db, FileId::Victims, candidate);
  const BufferBinding to(db, FileId::Victimg, candidate);
  RecordFile& ham = db.file(FileId::Victims);
  ham.set_physical();
  while (ham.next()) {
    if (!db.file(FileId::Victimg).add()) return db.last_error();
  }
  if (ham.error() != Err::NotAvailable) return ham.error();
  b.SES.Date = 71000;
  b.SES.Letter = "A";
  db.file(FileId::Session).hold(Wait::No);
  if (!db.file(FileId::Session).get(1)) return db.last_error();
  b.SES.Unmerged = 0;
  if (!db.file(FileId::Session).put()) return db.last_error();
  if (!ham.erase_all() || !db.file(FileId::AttVe).erase_all()) return db.last_error();
  return t.commit();
}

enum class Outcome { Before, After, Broken };

Outcome inspect(const TestDataSet& data, platform::Clock& clock, std::string* why) {
  auto db = data.connect(clock);
  Buffers b;
  b.bind(*db);
  if (!b.open(*db)) {
    *why = std::string(db->last_error_text());
    return Outcome::Broken;
  }
  const long working = db->file(FileId::Victims).count(), history = db->file(FileId::Victimg).count(),
             examiners = db->file(FileId::AttVe).count();
  b.SES.Date = 71000;
  b.SES.Letter = "A";
  if (!db->file(FileId::Session).get(1)) {
    *why = "session record lost";
    return Outcome::Broken;
  }
  *why = fmt::format("working {}, history {}, examiners {}, unmerged {}", working, history, examiners, b.SES.Unmerged);
  if (working == kCandidates && history == 0 && examiners == 1 && b.SES.Unmerged == 5) return Outcome::Before;
  if (working == 0 && history == kCandidates && examiners == 0 && b.SES.Unmerged == 0) return Outcome::After;
  return Outcome::Broken;
}

// The step runs with the connection cut before its k-th statement, for k = 1, 2, ... until it
// runs through uncut; after each, a fresh station finds it wholly done (when the step said so:
// a cut before it began anything is made good on a new connection) or not at all, and nothing
// of the interrupted station held.
TEST_F(PgTest, AStepWhoseConnectionIsCutAtAnyStatementLandsWhollyOrNotAtAll) {
  bool completed = false;
  int befores = 0;
  for (int k = 1; k < 200 && !completed; ++k) {
    TestDataSet fresh(Backend::Postgres);
    make_before_state(fresh, clock);
    int statements = -1'000'000;  // connecting and opening are not part of the step
    bool cut = false;
    StoreOptions o;
    o.before_statement = [&](int, std::string_view) {
      if (++statements == k && !cut) {
        cut = true;
        server.drop_connections(fresh.database());
      }
    };
    Err e = Err::None;
    {
      auto db = fresh.connect(clock, o);
      ASSERT_EQ(db->error(), Err::None);
      Buffers b;
      b.bind(*db);
      ASSERT_TRUE(b.open(*db));
      statements = 0;
      e = merge_step(*db, b);
      completed = !cut;
      EXPECT_TRUE(e == Err::None || e == Err::ConnectionLost) << "cut before statement " << k << ": " << error_text(e);
      if (!cut) {
        EXPECT_EQ(e, Err::None);
      }
    }
    std::string why;
    const Outcome outcome = inspect(fresh, clock, &why);
    ASSERT_NE(outcome, Outcome::Broken) << "cut before statement " << k << ": " << why;
    EXPECT_EQ(outcome == Outcome::After, e == Err::None) << "cut before statement " << k << ": told "
                                                         << error_text(e) << ", found " << why;
    if (outcome == Outcome::Before) ++befores;
    // Nothing of the cut station is held afterwards.
    EXPECT_EQ(fresh.query(FileId::Session, "SELECT count(*) FROM koba_holds"), "0") << k;
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(befores, 5);
}

// A commit whose answer is lost: looked up again, it is told as done; with the server gone, it
// is told as in doubt (and found not done once the server runs again).
TEST_F(PgTest, ACommitWhoseAnswerIsLostIsLookedUp) {
  const struct {
    const char* how;
    bool stop_server;
    Err reported;
    bool done;
  } cases[] = {
      {"the answer lost on the way", false, Err::None, true},
      {"the server stopped", true, Err::WriteInDoubt, false},
  };
  for (const auto& c : cases) {
    TestDataSet fresh(Backend::Postgres);
    make_before_state(fresh, clock);
    bool armed = false;
    bool at_commit = false;
    StoreOptions o;
    o.before_statement = [&](int socket, std::string_view sql) {
      if (armed && sql == "COMMIT" && !at_commit) {
        at_commit = true;
        if (c.stop_server) {
          server.stop_now();
        } else {
          ::shutdown(socket, SHUT_RD);  // the commit goes out; its answer never comes back
        }
      }
    };
    Err e = Err::None;
    {
      auto db = fresh.connect(clock, o);
      Buffers b;
      b.bind(*db);
      ASSERT_TRUE(b.open(*db));
      Transaction t(*db);
      ASSERT_TRUE(t.ok());
      b.SES.Date = 71000;
      b.SES.Letter = "A";
      ASSERT_TRUE(db->file(FileId::Session).get(1));
      b.SES.Unmerged = 0;
      ASSERT_TRUE(db->file(FileId::Session).put());
      ASSERT_TRUE(db->file(FileId::Victims).erase_all());
      ASSERT_TRUE(db->file(FileId::AttVe).erase_all());
      armed = true;
      e = t.commit();
    }
    EXPECT_TRUE(at_commit) << c.how;
    EXPECT_EQ(e, c.reported) << c.how;
    if (c.stop_server) {
      ASSERT_TRUE(server.start());
    }
    auto db = fresh.connect(clock);
    Buffers b;
    b.bind(*db);
    ASSERT_TRUE(b.open(*db));
    const long working = db->file(FileId::Victims).count(), examiners = db->file(FileId::AttVe).count();
    ASSERT_EQ(db->last_error(), Err::None) << c.how;
    const bool done = working == 0 && examiners == 0;
    const bool undone = working == kCandidates && examiners == 1;
    EXPECT_TRUE(done || undone) << c.how << ": half done";
    EXPECT_EQ(done, c.done) << c.how;
  }
  EXPECT_EQ(error_text(Err::WriteInDoubt), "DATABASE CONNECTION LOST: LAST CHANGE MAY NOT BE SAVED");
}

TEST_F(PgTest, AStationConnectsAgainAfterItsConnectionWasLost) {
  auto db = data.connect(clock);
  LocationRecord loc;
  db->bind(FileId::Location, loc);
  ASSERT_EQ(db->open(FileId::Location), Err::None);
  loc.City = "Dover";
  ASSERT_TRUE(db->file(FileId::Location).add());
  // The server ends the connection (a restart, an administrator, a network cut).
  server.drop_connections(data.database());
  // A read outside a step connects again by itself.
  EXPECT_TRUE(db->file(FileId::Location).get_recno(1)) << db->file(FileId::Location).error_text();
  // Inside a step the loss is told, and nothing of the step is written.
  ASSERT_EQ(db->begin(), Err::None);
  loc.City = "Camden";
  ASSERT_TRUE(db->file(FileId::Location).add());
  server.drop_connections(data.database());
  loc.City = "Erie";
  EXPECT_FALSE(db->file(FileId::Location).add());
  EXPECT_EQ(db->file(FileId::Location).error(), Err::ConnectionLost);
  EXPECT_EQ(db->file(FileId::Location).error_text(), "DATABASE CONNECTION LOST");
  db->rollback();
  EXPECT_EQ(db->file(FileId::Location).count(), 1);
  // The station is known again to the others.
  auto other = data.connect(clock);
  const OtherStations running = other->other_stations();
  ASSERT_EQ(running.error, Err::None);
  EXPECT_EQ(running.stations.size(), 1u);
}

// The heartbeat runs every second while the operator reads the screen: with the server out of
// reach it never tries a new connection (each try may take the connect time-out, and the screen
// would stand still); the operator's next step does.
TEST_F(PgTest, TheHeartbeatNeverConnectsAgain) {
  auto db = data.connect(clock);
  LocationRecord loc;
  db->bind(FileId::Location, loc);
  ASSERT_EQ(db->open(FileId::Location), Err::None);
  ASSERT_TRUE(server.stop_now());
  EXPECT_FALSE(db->file(FileId::Location).get_recno(1));
  ASSERT_EQ(db->file(FileId::Location).error(), Err::ConnectionLost);
  const std::string told = db->connection_message();
  for (int i = 0; i < 3; ++i) {
    clock.advance_ms(20'000);
    db->heartbeat();
  }
  EXPECT_EQ(db->connection_message(), told) << "no connection was tried";
  ASSERT_TRUE(server.start());
  loc.City = "Dover";
  EXPECT_TRUE(db->file(FileId::Location).add()) << "the next step connects again";
}

TEST_F(PgTest, NoServerIsTold) {
  StoreOptions o;
  o.backend = Backend::Postgres;
  o.database = "host=" + server.folder() + "/nowhere user=koba dbname=none connect_timeout=2";
  const auto db = open_store(data.folder(), clock, o);
  EXPECT_EQ(db->error(), Err::CannotConnect);
  EXPECT_EQ(error_text(db->error()), "CANNOT CONNECT TO THE DATABASE");
  EXPECT_FALSE(db->connection_message().empty());
  LocationRecord loc;
  db->bind(FileId::Location, loc);
  EXPECT_EQ(db->open(FileId::Location), Err::CannotConnect);
}

// ---- stations on several machines ----

TEST_F(PgTest, AStationRunsWhileItsConnectionStandsAndItIsHeardFrom) {
  auto a = data.connect(clock);
  LocationRecord loc;
  a->bind(FileId::Location, loc);
  ASSERT_EQ(a->open(FileId::Location), Err::None);
  loc.City = "Dover";
  ASSERT_TRUE(a->file(FileId::Location).add());
  // Station 999 on another machine: its connection (here one of the test's own) keeps the lock
  // on its id while it runs.
  PGconn* other = PQconnectdb(data.database().c_str());
  ASSERT_EQ(PQstatus(other), CONNECTION_OK);
  const struct {
    const char* station;
    bool connected;
    int beat_age_ms;
    bool held;
  } cases[] = {
      {"connected, heard from 5 s ago", true, 5'000, true},
      {"connected, heard from 170 s ago", true, 170'000, true},
      {"connected, silent for 4 minutes (its machine gone)", true, 240'000, false},
      {"its connection ended", false, 1'000, false},
  };
  for (const auto& c : cases) {
    PQclear(PQexec(other, "SELECT pg_advisory_unlock_all()"));
    if (c.connected) PQclear(PQexec(other, fmt::format("SELECT pg_advisory_lock({}, 999)", kPgStationLockKey).c_str()));
    // Holds are stamped on the server's clock.
    const std::int64_t now =
        std::stoll(data.query(FileId::Location, "SELECT (extract(epoch FROM clock_timestamp()) * 1000)::bigint"));
    ASSERT_EQ(data.run_sql(FileId::Location,
                           fmt::format("DELETE FROM koba_holds WHERE station = 999; DELETE FROM koba_stations WHERE id = 999;"
                                       "INSERT INTO koba_stations (id, host, pid, started, heartbeat) "
                                       "VALUES (999, 'another-machine', 1, {0}, {1});"
                                       "INSERT INTO koba_holds VALUES ('LOCATION', 1, 999, {0})",
                                       now - 1'000, now - c.beat_age_ms)),
              "");
    a->file(FileId::Location).hold(Wait::No);
    EXPECT_EQ(a->file(FileId::Location).get_recno(1), !c.held) << c.station;
    a->file(FileId::Location).release();
  }
  PQfinish(other);
}

// A station that stops in the middle of a step (its machine suspended, the process stopped)
// keeps its transaction open, and with it the row of the hold it took there, which no stale
// rule can take over. A step never waits for a person, so the server ends a transaction left
// idle for the hold time-out, and the other station gets the record.
TEST_F(PgTest, AStationFrozenInsideAStepLetsTheRecordGoAfterTheHoldTimeOut) {
  auto a = data.connect(clock);
  LocationRecord loc_a, loc_b;
  a->bind(FileId::Location, loc_a);
  ASSERT_EQ(a->open(FileId::Location), Err::None);
  loc_a.City = "Dover";
  ASSERT_TRUE(a->file(FileId::Location).add());
  a->set_hold_timeout(2);  // about a second
  ASSERT_EQ(a->begin(), Err::None);
  a->file(FileId::Location).hold(Wait::No);
  ASSERT_TRUE(a->file(FileId::Location).get_recno(1));
  // Station a stops here. Without the limit, b would wait its whole lock time-out and fail.
  StoreOptions o;
  o.busy_timeout_ms = 20'000;
  auto b = data.connect(clock, o);
  b->bind(FileId::Location, loc_b);
  ASSERT_EQ(b->open(FileId::Location), Err::None);
  ASSERT_EQ(b->begin(), Err::None);
  b->file(FileId::Location).hold(Wait::No);
  EXPECT_TRUE(b->file(FileId::Location).get_recno(1)) << b->file(FileId::Location).error_text();
  loc_b.City = "Erie";
  EXPECT_TRUE(b->file(FileId::Location).put());
  EXPECT_EQ(b->commit(), Err::None);
  // When a goes on, its step is told lost (its change of the held record goes with the commit),
  // and nothing of it stands.
  loc_a.City = "Camden";
  (void)a->file(FileId::Location).put();
  EXPECT_EQ(a->commit(), Err::ConnectionLost);
  ASSERT_TRUE(a->file(FileId::Location).get_recno(1));
  EXPECT_EQ(loc_a.City.trimmed(), "Erie");
}

// The change of a held record travels with the step's next statement. Whatever the server does
// not take of it still refuses the step: a record deleted behind the hold (by another tool) makes
// the commit fail with nothing of the step written; a change to a unique key another record has
// is refused at once.
TEST_F(PgTest, AChangeOfAHeldRecordThatTheServerRefusesRefusesTheStep) {
  for (const bool deleted : {true, false}) {
    TestDataSet fresh(Backend::Postgres);
    auto db = fresh.connect(clock);
    VecRecord vec;
    db->bind(FileId::VecList, vec);
    ASSERT_EQ(db->open(FileId::VecList), Err::None);
    RecordFile& f = db->file(FileId::VecList);
    for (const char* name : {"Muñoz", "Łukasz"}) {
      vec.Name = name;
      ASSERT_TRUE(f.add());
    }
    ASSERT_EQ(db->begin(), Err::None);
    vec.Name = "Added in the step";
    ASSERT_TRUE(f.add());
    f.hold(Wait::No);
    ASSERT_TRUE(f.get_recno(1));
    if (deleted) {
      ASSERT_EQ(fresh.run_sql(FileId::VecList, "DELETE FROM veclist WHERE recno = 1"), "");
      vec.Flag = "Y";
      (void)f.put();
      EXPECT_EQ(db->commit(), Err::NotAvailable);
    } else {
      vec.Name = "ŁUKASZ";  // the key ignores case
      EXPECT_FALSE(f.put());
      EXPECT_EQ(f.error(), Err::DuplicateKey);
      db->rollback();
    }
    EXPECT_EQ(fresh.query(FileId::VecList, "SELECT string_agg(name, ',' ORDER BY recno) FROM veclist"),
              deleted ? "Łukasz" : "Muñoz,Łukasz");
  }
}

// ---- control tables, rights, text ----

// A login that may use the tables but does not own them may not pack them either: the pack says
// so, naming the owner, instead of the server passing over them with only a warning.
TEST_F(PgTest, PackingTablesThisLoginDoesNotOwnIsRefusedNamingTheOwner) {
  ASSERT_EQ(data.run_sql(FileId::Location, testing::kClerkSql), "");
  StoreOptions o = data.options();
  o.database += " user=clerk";
  auto db = open_store(data.folder(), clock, o);
  ASSERT_EQ(db->error(), Err::None);
  const PackResult r = db->pack(FileId::Location);
  EXPECT_EQ(r.error, Err::AccessDenied);
  EXPECT_EQ(r.why, "only the owner of the table location (koba) may pack it, and this station connects as clerk");
}

TEST(PgConnection, AServerOnAnotherHostIsToBeVerified) {
  const struct {
    const char* host;
    const char* address;
    const char* sslmode;
    bool warned;
  } cases[] = {
      {"/var/run/postgresql", "", "prefer", false},  // a Unix socket
      {"localhost", "127.0.0.1", "disable", false},
      {"db.local", "127.0.1.1", "prefer", false},     // a name for this machine
      {"::1", "::1", "require", false},
      {"db.example.org", "192.0.2.7", "prefer", true},
      {"db.example.org", "192.0.2.7", "require", true},    // encrypted, but to whom?
      {"db.example.org", "192.0.2.7", "verify-ca", true},  // the certificate, not the name
      {"db.example.org", "192.0.2.7", "verify-full", false},
      {"192.0.2.7", "", "disable", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unverified_remote(c.host, c.address, c.sslmode), c.warned) << c.host << " " << c.sslmode;
  }
}

TEST(PgConnection, TheServersReasonInAFewWords) {
  const struct {
    const char* words;
    const char* reason;
  } cases[] = {
      {"connection to server at \"db.example.org\" (192.0.2.7), port 5432 failed: FATAL:  password authentication "
       "failed for user \"koba\"\n",
       "password authentication failed for user \"koba\""},
      {"connection to server at \"db\" (192.0.2.7), port 5432 failed: Connection refused\n\tIs the server running on "
       "that host and accepting TCP/IP connections?\n",
       "Connection refused"},
      {"ERROR:  permission denied for schema public\nLINE 1: CREATE TABLE koba_control ...\n",
       "permission denied for schema public"},
      {"permission denied for schema public", "permission denied for schema public"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(reason_in(c.words), c.reason) << c.words;
}


TEST_F(PgTest, DamagedControlTablesAreReportedAndMadeAfresh) {
  { auto first = data.connect(clock); }
  ASSERT_EQ(data.run_sql(FileId::Location, "ALTER TABLE koba_holds DROP COLUMN taken"), "");
  auto db = data.connect(clock);
  EXPECT_EQ(db->error(), Err::NotAControlFile);
  LocationRecord loc;
  db->bind(FileId::Location, loc);
  EXPECT_EQ(db->open(FileId::Location), Err::NotAControlFile);
  EXPECT_EQ(db->remake_control(), Err::None);
  EXPECT_EQ(db->open(FileId::Location), Err::None);
  EXPECT_EQ(data.query(FileId::Location, "SELECT count(*) FROM koba_holds_bad1"), "0") << "set aside, not dropped";
  EXPECT_EQ(db->remake_control(), Err::StoreError) << "a good one is never set aside";
}

TEST_F(PgTest, ATableThatCannotBeWrittenIsRefusedAtOpen) {
  ASSERT_EQ(data.run_sql(FileId::Location,
                         "CREATE ROLE reader LOGIN; GRANT SELECT, INSERT, UPDATE, DELETE ON koba_control, koba_stations, "
                         "koba_holds TO reader; GRANT SELECT ON location TO reader; GRANT USAGE ON SCHEMA public TO reader"),
            "");
  StoreOptions o = data.options();
  o.database += " user=reader";
  auto db = open_store(data.folder(), clock, o);
  ASSERT_EQ(db->error(), Err::None);
  LocationRecord loc;
  db->bind(FileId::Location, loc);
  EXPECT_EQ(db->open(FileId::Location), Err::AccessDenied);
}

TEST_F(PgTest, TextIsStoredAsTypedInUtf8) {
  auto db = data.connect(clock);
  LocationRecord loc;
  db->bind(FileId::Location, loc);
  ASSERT_EQ(db->open(FileId::Location), Err::None);
  const struct {
    std::string typed;
    std::string stored;
  } cases[] = {
      {"São Paulo", "São Paulo"},  {"Łódź", "Łódź"},  {"Straße", "Straße"},
      {"Mu\xF1oz", "Muñoz"},       // a Latin-1 byte is its character, never "?"
      {"Cut \xC3", "Cut Ã"},       // a character cut short: its byte's Latin-1 character
      {std::string("Nul\0l", 5), "Nul l"},
  };
  for (const auto& c : cases) {
    loc.City = c.typed;
    ASSERT_TRUE(db->file(FileId::Location).add()) << c.stored;
    ASSERT_TRUE(db->file(FileId::Location).get_recno(db->file(FileId::Location).recno()));
    EXPECT_EQ(loc.City.trimmed(), c.stored);
  }
}

}  // namespace
}  // namespace koba::store
