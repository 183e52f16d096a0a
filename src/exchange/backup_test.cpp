// The backup as it ends: a command that fails or succeeds, and Koba's own copy when no command
// is set, which opens as a data folder of its own, in which the sort program finds every file
// sound; for a database data set the server's dump, restored into a fresh database.
#include "exchange/backup.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "app/status_line.h"
#include "frame/startup.h"
#include "platform/dates.h"
#include "store/open_store.h"
#include "support/file_text.h"
#include "support/pg_server.h"
#include "support/store_support.h"
#include "support/test_folder.h"
#include "support/test_station.h"

namespace koba::exchange {
namespace {

namespace fs = std::filesystem;
using frame::shows;
using frame::TestStation;
using platform::day_from_ymd;
using platform::time_from_hms;

// The data folder sits one level below the test folder because the built-in backup writes its
// dated folder beside the data folder; both then lie inside parent. The parent member must stay
// declared before folder, whose initialiser calls parent.path().
struct BackupTest : ::testing::Test {
  store::TestFolder parent{false};
  std::string folder = parent.path() + "/koba-data";
  platform::FakeClock clock;
  void SetUp() override {
    ASSERT_TRUE(app::create_data_folder(folder, app::supplied_folder()).ok);
    // The fixed time is what the tests expect to read back: 261222 and 1405 as words of the
    // command, -2026-12-22-1405 as the end of the folder name.
    clock.set_day_time(day_from_ymd(2026, 12, 22), time_from_hms(14, 5));
  }
  // Reads the file afresh at each call, so a test sees the lines logged up to that moment.
  std::string log() { return file_bytes(folder + "/KOBA.LOG"); }
};

// A command that is not blank sends DOBACKUP through command_backup. The fake runner supplies the
// exit status and output, so no shell is started.
TEST_F(BackupTest, ACommandThatFailsIsToldWithItsExitStatusAndWhatItSaid) {
  TestStation s(folder, clock);
  s.open_all();
  s.p.DEF.BackupCommand = "BACKUP.SH";
  // The date and letter are set only in the record buffer, which is where backup_arguments takes
  // them from; no session need be stored.
  s.p.SES.Date = day_from_ymd(2026, 12, 22);
  s.p.SES.Letter = "A";
  // A positive status is reported as an exit status; a negative one would give the "could not be
  // run" message instead.
  s.runner.shell_status = 2;
  // last_lines drops the empty line at the end and joins the other two with " / ". Both fit within
  // its limit of three lines.
  s.runner.shell_output = "copying...\ntar: /mnt/usb: Cannot open: No such file or directory\n\n";
  // The checks are queued before the key that closes the summary. They look for pieces of the
  // message because the window breaks it over several rows.
  s.term.then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "The backup command failed: BACKUP.SH 1 261222 A 1405 ended"));
    EXPECT_TRUE(shows(sc, "with exit status 2."));
    EXPECT_TRUE(shows(sc, "It said: copying... / tar: /mnt/usb: Cannot open: No such"));
  });
  s.term.keys("Enter");
  BACKPARTIAL(s.p);
  EXPECT_EQ(s.term.leftover(), "");
  // The log holds the same lines joined by single blanks, unbroken, so here the whole sentence can
  // be compared.
  EXPECT_NE(log().find("  Backup (session data): The backup command failed: BACKUP.SH 1 261222 A 1405 ended with exit "
                       "status 2. It said: copying... / tar: /mnt/usb: Cannot open: No such file or directory\n"),
            std::string::npos)
      << log();

  // One that ends well says so; run by the status line, it says nothing on the screen.
  s.runner.shell_status = 0;
  s.term.then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "The backup command ended well: BACKUP.SH 2 261222 A 1405"));
  });
  s.term.keys("Enter");
  BACKFULL(s.p);
  EXPECT_EQ(s.term.leftover(), "");
  // With an interval of one hour and the last backup at 12:00, a backup is overdue at 14:05, so
  // the status line starts one.
  s.p.DEF.BackupInterval = time_from_hms(1, 0);
  s.p.gLastBackup = time_from_hms(12, 0);
  app::STATUSLINE(s.p);
  // Three calls so far: the failed partial backup, the full one and the automatic one.
  EXPECT_EQ(s.runner.calls.size(), 3u);
  EXPECT_EQ(s.term.leftover(), "");
  EXPECT_NE(log().find("  Backup (automatic): The backup command ended well: BACKUP.SH 0 261222 A 1405 (exit status "
                       "0).\n"),
            std::string::npos);
  // The automatic backup that fails does speak.
  s.runner.shell_status = 1;
  // The previous run set gLastBackup to 14:05, so it must be turned back or no new backup would be
  // due.
  s.p.gLastBackup = time_from_hms(12, 0);
  s.term.then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "The backup command failed")); });
  s.term.keys("Enter");
  app::STATUSLINE(s.p);
  EXPECT_EQ(s.term.leftover(), "");
}

TEST_F(BackupTest, WithoutACommandKobaCopiesTheDataSetIntoAFolderThatOpensAsOne) {
  {
    TestStation s(folder, clock);
    s.open_all();
    // The names are added out of alphabetical order, two with letters beyond ASCII, so that the
    // copy can be checked for record order and for text.
    for (const char* name : {"MUÑOZ", "ŁUKASZ", "ADAMS"}) {
      s.p.VIC.LastName = name;
      s.p.VIC.Notes = std::string("notes of ") + name;
      ASSERT_TRUE(s.p.VICTIMG().add());
    }
  }
  // A station works on the folder while it is copied.
  TestStation s(folder, clock);
  s.open_all();
  // A blank command makes DOBACKUP choose built_in_backup.
  s.p.DEF.BackupCommand = "";
  const std::string copy = parent.path() + "/koba-data-backup-2026-12-22-1405";
  s.term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "No backup command is set (Pre-Session Activities,"));
    EXPECT_TRUE(shows(sc, "Written to"));
    EXPECT_TRUE(shows(sc, parent.path() + "/koba-data-backup-2026-12-22-1405."));
    EXPECT_TRUE(shows(sc, "To restore it, see \"Restoring a backup\" in the README."));
  });
  s.term.keys("Enter");
  BACKFULL(s.p);
  EXPECT_EQ(s.term.leftover(), "");
  EXPECT_TRUE(s.runner.calls.empty()) << "no command was run";
  ASSERT_TRUE(fs::is_directory(copy));
  // KOBA.HLP and PLAIN.DEV match what copy_settings picks, the one by its name, the other by its
  // extension.
  for (const char* file : {"VICTIMG.DAT", "SESSION.DAT", "KOBA.CTL", "KOBA.HLP", "PLAIN.DEV"}) {
    EXPECT_TRUE(fs::exists(copy + "/" + file)) << file;
  }
  EXPECT_EQ(store::query_text(copy + "/KOBA.CTL", "SELECT count(*) FROM stations"), "0")
      << "the running stations are the folder's, not the copy's";
  EXPECT_NE(log().find("Backup (all databases): No backup command is set"), std::string::npos);

  // The copy opens as a data folder, with every record and note, and the sort finds it sound.
  {
    TestStation r(copy, clock);
    for (int i = 0; i < store::kFileCount; ++i) {
      EXPECT_EQ(r.p.store.open(static_cast<store::FileId>(i)), store::Err::None) << i;
    }
    std::string names;
    // Physical order returns the records as they were added, not sorted by name.
    r.p.VICTIMG().set_physical();
    while (r.p.VICTIMG().next()) names += std::string(r.p.VIC.LastName.trimmed()) + "/" + std::string(r.p.VIC.Notes.trimmed()) + " ";
    EXPECT_EQ(names, "MUÑOZ/notes of MUÑOZ ŁUKASZ/notes of ŁUKASZ ADAMS/notes of ADAMS ");
    EXPECT_EQ(r.p.ELEMSTAT().count(), s.p.ELEMSTAT().count());
  }
  // This runs the real sort program, started inside the copy so that it works on that folder. The
  // station r has been closed by the end of its block.
  const int status = std::system(("cd '" + copy + "' && '" + KOBASORT_BINARY + "' SORT >/dev/null 2>&1").c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // A second backup in the same minute goes beside the first, which it leaves alone.
  s.term.keys("Enter");
  // The clock has not moved, so backup_folder finds its first name taken and tries -2. The
  // built-in copy ignores the kind: a partial backup also copies the whole data set.
  BACKPARTIAL(s.p);
  EXPECT_TRUE(fs::is_directory(copy + "-2"));
}

TEST_F(BackupTest, ACopyThatCannotBeMadeIsToldAndLeavesNothing) {
  TestStation s(folder, clock);
  s.open_all();
  // With one data file gone, copy_data_folder returns a reason, and built_in_backup returns before
  // copy_settings runs.
  fs::remove(folder + "/LOCATION.DAT");
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "The copy could not be made:")); });
  s.term.keys("Enter");
  BACKFULL(s.p);
  EXPECT_EQ(s.term.leftover(), "");
  EXPECT_FALSE(fs::exists(parent.path() + "/koba-data-backup-2026-12-22-1405"));
}

// Needs a real PostgreSQL server: without one the test is skipped, or fails where the server is
// required.
TEST(DatabaseBackup, WithoutACommandTheServersDumpIsWrittenAndRestores) {
  store::testing::PgServer& server = store::testing::PgServer::shared();
  if (!server.ok()) {
    if (store::testing::PgServer::required()) FAIL() << server.why();
    GTEST_SKIP() << server.why();
  }
  const std::string database = server.fresh_database();
  ASSERT_FALSE(database.empty());
  store::TestFolder parent(false);
  const std::string folder = parent.path() + "/station";
  ASSERT_TRUE(app::create_database_data_set(folder, app::supplied_folder(), database).ok);
  platform::FakeClock clock;
  // An hour below ten shows the zero in the folder name, 0905; the word given to a backup command
  // would have a blank there instead.
  clock.set_day_time(day_from_ymd(2026, 12, 22), time_from_hms(9, 5));
  // A real runner, since pg_dump has to write an actual dump.
  platform::SystemCommandRunner runner(folder);
  screen::VirtualTerminal term(nullptr, screen::fail_unused_script);
  store::StoreOptions options;
  options.backend = store::Backend::Postgres;
  options.database = database;
  {
    frame::Program p({clock, term, runner, folder, KOBASORT_BINARY, [] { return 1LL; }, options});
    for (int i = 0; i < store::kFileCount; ++i) ASSERT_EQ(p.store.open(static_cast<store::FileId>(i)), store::Err::None);
    frame::KOBA_INIT(p);
    p.VIC.LastName = "MUÑOZ";
    ASSERT_TRUE(p.VICTIMG().add());
    p.DEF.BackupCommand = "";
    term.then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Written to")) << sc.text(8) << sc.text(9); });
    term.keys("Enter");
    BACKFULL(p);
  }
  const std::string copy = parent.path() + "/station-backup-2026-12-22-0905";
  ASSERT_TRUE(fs::exists(copy + "/koba.sql"));
  // copy_settings takes the settings file only for a Postgres data set.
  EXPECT_TRUE(fs::exists(copy + "/KOBA.CFG"));
  // Restored as the README says, into a fresh database, which a folder then works on.
  const std::string restored = server.fresh_database();
  // Without ON_ERROR_STOP psql would carry on after a failed statement and still exit with 0,
  // hiding an incomplete restore.
  const int status = std::system(("psql -q -v ON_ERROR_STOP=1 '" + restored + "' -f '" + copy + "/koba.sql' >/dev/null").c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Asks the server directly, so the name is checked without going through the store.
  EXPECT_EQ(server.query(restored, "SELECT lastname FROM victimg"), "MUÑOZ");
  const std::string station = parent.path() + "/restored";
  ASSERT_TRUE(app::create_database_data_set(station, app::supplied_folder(), restored).ok);
  const int sorted = std::system(("cd '" + station + "' && '" + KOBASORT_BINARY + "' SORT >/dev/null 2>&1").c_str());
  EXPECT_TRUE(WIFEXITED(sorted) && WEXITSTATUS(sorted) == 0);
}

}  // namespace
}  // namespace koba::exchange
