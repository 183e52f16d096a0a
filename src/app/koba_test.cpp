// The program as a VE meets it: start-up, the menu tree, the status line and its duties, the
// backup and the sorting of the files, and the debug operations, on a virtual terminal with a
// fake clock over a data folder made by koba init.
#include "app/koba.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "app/debug_menu.h"
#include "app/menu_tree.h"
#include "app/status_line.h"
#include "exchange/backup.h"
#include "frame/startup.h"
#include "support/file_text.h"
#include "support/store_support.h"
#include "support/test_station.h"
#include "platform/dates.h"
#include "support/test_folder.h"

namespace koba::app {
namespace {

using frame::row_of;
using frame::shows;

using frame::TestStation;
using platform::day_from_ymd;
using platform::time_from_hms;


// Each status row is 80 columns wide: 72 for the session part and 8 for the clock block on the
// right. With no session the first 72 stay blank, so this string plus an 8-character text makes a
// whole expected row.
const std::string kBlank72(72, ' ');

// Every test gets its own folder and clock. Stations built over the same folder see what earlier
// ones saved, which is how a test prepares records and later checks them. They all read the one
// clock, so setting it moves the time for each of them.
struct KobaTest : ::testing::Test {
  store::TestFolder folder{false};
  platform::FakeClock clock;
  // A failed ASSERT here keeps the test body from running against a half-made folder. The clock
  // starts at 10:00:00, and the expected slot states, status rows and backup times in the tests
  // are reckoned from that.
  void SetUp() override {
    ASSERT_TRUE(create_data_folder(folder.path(), supplied_folder()).ok);
    clock.set_day_time(day_from_ymd(2026, 12, 22), time_from_hms(10, 0));
  }
  // A session record, and an examiner in the working files, so that it is current at start-up.
  void make_current_session(int slots = 0) {
    // This station lives only as long as the helper, so the test's own station has to find the
    // session in the files and cannot lean on anything left in memory.
    TestStation s(folder.path(), clock);
    s.open_all();
    s.p.SES.Date = day_from_ymd(1995, 3, 1);
    s.p.SES.Letter = "A";
    s.p.SES.CandCount = 12;
    s.p.SES.DoneCount = 4;
    // Taking runs 1 to 8, one passed each, and one failed for the third, fourth, seventh and
    // eighth elements. Taking less passed less failed is then 0 1 1 2 4 5 5 6, which differs from
    // the totals in every column, so a status line that mixed up the two rows would show.
    for (int i = 0; i < 8; ++i) {
      s.p.SES.ElTaking[static_cast<std::size_t>(i)] = static_cast<store::Short>(i + 1);
      s.p.SES.ElPassed[static_cast<std::size_t>(i)] = 1;
      s.p.SES.ElFailed[static_cast<std::size_t>(i)] = static_cast<store::Short>(i % 4 >= 2 ? 1 : 0);
    }
    s.p.SES.NewNovice = 1, s.p.SES.NewTech = 2, s.p.SES.NewTechPlus = 3;
    s.p.SES.NewGeneral = 4, s.p.SES.NewAdvanced = 5, s.p.SES.NewExtra = 6;
    s.p.SES.PendCsce = 3;
    s.p.SES.Pend610 = 2;
    s.p.SES.Slots = static_cast<store::Short>(slots);
    ASSERT_TRUE(s.p.SESSION().add());
    s.p.ATT.Call = "W1AW";
    s.p.ATT.Class = "Extra";
    // The examiner carries the same date and letter as the session record, and these two fields
    // tie them together. The recount after uncompleting finds this one record as a VeCount of 1.
    s.p.ATT.SesDate = s.p.SES.Date;
    s.p.ATT.SesLetter = "A";
    ASSERT_TRUE(s.p.ATTVE().add());
  }
};

TEST_F(KobaTest, StartUpOnEmptyFilesShowsTheMainMenuAndOnlyTheClock) {
  TestStation s(folder.path(), clock);
  // The checks and keys are queued before the run and play in order once KOBA waits for input. A
  // check placed between two groups of keys therefore sees the screen as the keys before it left
  // it.
  s.term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Koba"));
    EXPECT_TRUE(shows(sc, "Version 2.0    ( 4/08/95)"));
    EXPECT_TRUE(shows(sc, " Session Activities "));
    EXPECT_TRUE(shows(sc, "Enter to Select    Control-ESC to Exit"));
    EXPECT_EQ(sc.text(23), kBlank72 + "12/22/26");
    EXPECT_EQ(sc.text(24), kBlank72 + "10:00:00");
    EXPECT_EQ(sc.text(25), kBlank72 + "654321  ");
  });
  s.term.keys("Esc");  // Esc does nothing on the main menu
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Version 2.0")); });
  s.term.keys("Ctrl-Esc");
  KOBA(s.p);
  // An empty leftover proves that the run got through every queued key and check instead of ending
  // early.
  EXPECT_EQ(s.term.leftover(), "");
  // With no session record on file the current date stays 0, while the defaults record is found
  // and remembered in gDefPtr. Leaving the menu also blanks the three status rows, clock included.
  EXPECT_EQ(s.p.gSesDate, 0);
  EXPECT_EQ(s.p.gDefPtr, 1);
  EXPECT_EQ(s.p.gPrintEnabled.trimmed(), "Y");
  for (int r = 23; r <= 25; ++r) EXPECT_EQ(s.row(r), std::string(80, ' ')) << "row " << r;
}

TEST_F(KobaTest, AMissingFileStopsStartUp) {
  std::filesystem::remove(folder.path() + "/DEFAULTS.DAT");
  TestStation s(folder.path(), clock);
  int shown = 0;
  // The box counts only when it shows both the file's error and the key prompt. The count must
  // reach 2: once at start-up and once more after Enter has tried again, before Esc ends the run.
  auto stop_box = [&](const screen::Screen& sc) {
    if (shows(sc, "DEFAULTS: FILE NOT FOUND") && shows(sc, "Press Esc to quit program, Enter to continue")) ++shown;
  };
  s.term.then(stop_box).keys("Enter").then(stop_box).keys("Esc");
  EXPECT_EQ(KOBA(s.p), RunEnd::QuitAtStopBox) << "the program ends as failed";
  EXPECT_EQ(shown, 2) << "Enter shows the same stop box again";
  EXPECT_FALSE(shows(s.term.shown(), "Version 2.0"));
  // Trying again must not create the missing file, or an empty DEFAULTS.DAT would hide the loss
  // from the operator.
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/DEFAULTS.DAT"));
}

TEST_F(KobaTest, DamagedKeysAreRebuiltOnTheWayToTheMenu) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((folder.path() + "/LOCATION.DAT").c_str(), &raw), SQLITE_OK);
  // The index is dropped through SQLite directly, behind the program's back, so the records stay
  // whole and only a key is missing when start-up opens the file.
  ASSERT_EQ(sqlite3_exec(raw, "DROP INDEX LOC_KEY2", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  TestStation s(folder.path(), clock);
  // The start-up messages are overwritten before the menu can be checked, so the terminal records
  // each state of row 25 for the test to search afterwards. No leaving key is queued either: the
  // run ends when the script runs out, as when a terminal goes away.
  s.term.watch_row(25);
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Version 2.0")); });
  KOBA(s.p);
  const auto& lines = s.term.watched();
  // The message is centred: "SHARING FILE: DEFAULTS" has 22 characters, and (80 - 22) / 2 gives
  // the 29 blanks before it. The comparison below pads it to the full 80 columns of a watched row.
  const std::string sharing = std::string(29, ' ') + "SHARING FILE: DEFAULTS";
  EXPECT_NE(std::find(lines.begin(), lines.end(), sharing + std::string(80 - sharing.size(), ' ')), lines.end());
  bool rebuilt = false;
  for (const auto& l : lines) rebuilt = rebuilt || l.find("REBUILDING KEY FILES FOR LOCATION") != std::string::npos;
  EXPECT_TRUE(rebuilt);
  // A store opened anew checks the file as it now stands on disk, not what the run's own store
  // believes about it.
  EXPECT_EQ(store::open_store(folder.path(), clock)->check_fully(store::FileId::Location), store::Err::None);
}

TEST_F(KobaTest, ADamagedControlFileIsReportedUnderItsNameAndMadeAfreshWhenAgreed) {
  {
    // The inner block closes the stream, so the text is on disk before a station opens the folder.
    std::ofstream bad(folder.path() + "/KOBA.CTL", std::ios::trunc);
    bad << "this is not a control file at all, just some text a program left here\n";
  }
  // Refused: the program ends and the file is left as it is.
  {
    // The refused run has to come first, because the agreed one moves the damaged file to
    // KOBA.CTL.BAD and leaves nothing to refuse. The block ends this station before the second one
    // opens the same folder.
    TestStation s(folder.path(), clock);
    s.term.then([&](const screen::Screen& sc) {
      EXPECT_TRUE(shows(sc, "KOBA.CTL: NOT A CONTROL FILE"));
      EXPECT_FALSE(shows(sc, "DEFAULTS:"));
    });
    s.term.keys("Esc");
    EXPECT_EQ(KOBA(s.p), RunEnd::QuitAtStopBox);
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/KOBA.CTL.BAD"));
  }
  // Agreed: set aside, made afresh, and on to the main menu.
  TestStation s(folder.path(), clock);
  s.term.keys("Ctrl-Enter");
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Version 2.0")); });
  EXPECT_EQ(KOBA(s.p), RunEnd::Left);
  EXPECT_TRUE(std::filesystem::exists(folder.path() + "/KOBA.CTL.BAD"));
}

TEST_F(KobaTest, ARebuildThatSetsRecordsAsideSaysSo) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((folder.path() + "/VECLIST.DAT").c_str(), &raw), SQLITE_OK);
  // The unique index has to go before the insert, or SQLite would refuse the copies. LIMIT 2
  // copies two existing names, and these are the 2 records the message must count when the rebuild
  // moves them to VEC_DUPLICATES.
  ASSERT_EQ(sqlite3_exec(raw, "DROP INDEX VEC_KEY1; INSERT INTO VEC (Name, Flag) SELECT Name, 'X' FROM VEC LIMIT 2",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  TestStation s(folder.path(), clock);
  s.term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "VECLIST: 2 records repeated a unique key."));
    EXPECT_TRUE(shows(sc, "They are kept in table VEC_DUPLICATES of VECLIST.DAT."));
  });
  s.term.keys("Esc");
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Version 2.0")); });
  EXPECT_EQ(KOBA(s.p), RunEnd::Left);
}

TEST_F(KobaTest, EveryMenuOpensAndLeaves) {
  TestStation s(folder.path(), clock);
  // Without a session the two session menus refuse.
  s.term.keys("Enter");
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Select a session first.")); });
  s.term.keys("Enter Down Down");
  s.term.then([&](const screen::Screen& sc) { EXPECT_FALSE(shows(sc, "Select a session first.")); });
  s.term.keys("Enter");
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Select a session first.")); });
  s.term.keys("Esc");
  // The keys rely on the main menu keeping its place when a submenu closes. The refusals above end
  // on the third item, so Up reaches the second, Down Down the fourth and Down the fifth. Changing
  // the order of the menu or of these rows means working the keys out again.
  struct Menu {
    const char* keys;
    const char* title;
    const char* footer;
    const char* item;  // an item only this menu has
  } menus[] = {
      {"Up Enter", "Pre-Session Activities", "Enter to Select", " Define/Select Session "},
      {"Down Down Enter", "Maintenance Functions", "Enter to Select          Esc to Exit", " Location Database "},
      {"Down Enter", "Import/Export/Sort", "Enter to Select  Esc to Exit", " Sort Database Files "},
  };
  // The queued checks run only inside KOBA, after this loop is over. They refer to the elements of
  // the menus array, which lives to the end of the test; a copy made inside the loop would be gone
  // by then.
  for (const auto& m : menus) {
    s.term.keys(m.keys);
    s.term.then([&](const screen::Screen& sc) {
      EXPECT_TRUE(shows(sc, m.title)) << m.title;
      EXPECT_TRUE(shows(sc, m.footer)) << m.title;
      EXPECT_TRUE(shows(sc, m.item)) << m.title;
    });
    s.term.keys("Esc");
    s.term.then([&](const screen::Screen& sc) { EXPECT_FALSE(shows(sc, m.item)) << m.title; });
    // Enter alone opens the same submenu a second time, since the cursor has not moved, and so the
    // other way out can be tried.
    s.term.keys("Enter Ctrl-Esc");  // Ctrl-Esc leaves a submenu too
    s.term.then([&](const screen::Screen& sc) { EXPECT_FALSE(shows(sc, m.item)) << m.title; });
  }
  // Ctrl-F12 opens the debug menu; uncompleting needs a session.
  s.term.keys("Ctrl-F12");
  s.term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Debug Type Stuff"));
    EXPECT_TRUE(shows(sc, "Boy, Am I sneaky,"));
    EXPECT_TRUE(shows(sc, "or what?"));
  });
  s.term.keys("Up Enter");
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Select a session first.")); });
  s.term.keys("Esc Esc");
  // Maintenance, Full Candidate Database: the empty history opens the form to add at once.
  s.term.keys("Up Enter Enter");
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Add/Modify/Delete Candidate History Data")); });
  s.term.keys("Ctrl-Esc");
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Complete Candidate Database")); });
  s.term.keys("Esc Esc");
  // " Exit " leaves the program.
  s.term.keys("End Enter");
  KOBA(s.p);
  EXPECT_EQ(s.term.leftover(), "");
}

TEST_F(KobaTest, SessionMenusWithACurrentSession) {
  make_current_session();
  TestStation s(folder.path(), clock);
  s.term.keys("Enter");
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Session Activities")); });
  // Four steps down from the first item open the nested menu. Of the two Esc that follow, one
  // leaves it and one leaves Session Activities; the cursor is then still on the first main item,
  // and Down Down reaches the post-session menu.
  s.term.keys("Down Down Down Down Enter");
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Miscellaneous Functions")); });
  s.term.keys("Esc Esc Down Down Enter");
  s.term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Post Session Activities"));
    EXPECT_TRUE(shows(sc, "Enter to Select      Esc to Exit"));
    EXPECT_TRUE(shows(sc, " Generate VE/Candidate Thank You List "));
  });
  s.term.keys("Esc Ctrl-Esc");
  KOBA(s.p);
  EXPECT_EQ(s.p.gSesDate, day_from_ymd(1995, 3, 1));
  EXPECT_EQ(s.p.gSesLetter.trimmed(), "A");
}

TEST_F(KobaTest, StatusLineAtAFixedTimeWithFixedCounts) {
  make_current_session();
  TestStation s(folder.path(), clock);
  s.term.then([&](const screen::Screen& sc) {
    // Each of the three expected rows adds up to 72 columns of session data and 8 of clock block.
    // They are spelt out in pieces so that a wrong column width can be traced to its field.
    EXPECT_EQ(sc.text(23), std::string(" 3/01/95:A CAN E1A E1B E1C E2- E3A E3B E4A E4B NOV TEC TPL GEN ADV EXT") +
                               "  12/22/26");
    EXPECT_EQ(sc.text(24), std::string("TOTAL") + "      " + " 12" + "  1" + "   2" + "   3" + "   4" + "   5" +
                               "   6" + "   7" + "   8" + "  " + "  1" + "   2" + "   3" + "   4" + "   5" + "   6" +
                               "  " + "10:00:00");
    // Remaining: 12 - 4 candidates; per element taking - passed - failed.
    EXPECT_EQ(sc.text(25), std::string("REMAINING") + "  " + "  8" + "  0" + "   1" + "   1" + "   2" + "   4" +
                               "   5" + "   5" + "   6" + "  " + "PEND CSCE:" + "  3" + "  " + "610:" + " " + "  2" +
                               "  " + "654321  ");
  });
  // A second later the clock moves on.
  s.term.idle(1000);
  s.term.then([&](const screen::Screen& sc) { EXPECT_EQ(sc.text(24, 73, 8), "10:00:01"); });
  KOBA(s.p);
}

TEST_F(KobaTest, StatusLineClosesCodeSlotsButNotKeptOnes) {
  make_current_session(4);
  {
    TestStation s(folder.path(), clock);
    s.open_all();
    s.p.SES.Date = day_from_ymd(1995, 3, 1);
    s.p.SES.Letter = "A";
    ASSERT_TRUE(s.p.SESSION().get(1));
    // The four slots cover the cases at 10:00. Slot 1 (9:00, open) is past and closes, slot 2
    // (11:00) reopens, slot 3 (9:30) is past but K holds it, and slot 4 has no time and reopens.
    // That gives COKO.
    s.p.SES.SlotTime = {time_from_hms(9, 0), time_from_hms(11, 0), time_from_hms(9, 30), 0};
    s.p.SES.SlotStatus[0] = "O";
    s.p.SES.SlotStatus[1] = "C";  // its time is still ahead: reopened
    s.p.SES.SlotStatus[2] = "K";
    s.p.SES.SlotStatus[3] = "C";  // no time: reopened
    ASSERT_TRUE(s.p.SESSION().put());
  }
  // Each call opens a new station and reads the session by its key, so the letters come from the
  // saved record and show that the status line wrote its changes to the file.
  auto statuses = [&] {
    TestStation r(folder.path(), clock);
    r.open_all();
    r.p.SES.Date = day_from_ymd(1995, 3, 1);
    r.p.SES.Letter = "A";
    EXPECT_TRUE(r.p.SESSION().get(1));
    std::string out;
    for (int k = 0; k < 4; ++k) out += r.p.SES.SlotStatus[static_cast<std::size_t>(k)].str();
    return out;
  };
  TestStation s(folder.path(), clock);
  s.term.keys("Ctrl-Esc");
  KOBA(s.p);  // the first drawing at 10:00 already closes slot 1
  EXPECT_EQ(statuses(), "COKO");
  EXPECT_EQ(s.p.SES.SlotStatus[0].str(), "C") << "the session in memory follows";

  // With automatic closing switched off nothing changes.
  clock.set_day_time(day_from_ymd(2026, 12, 22), time_from_hms(12, 0));
  TestStation off(folder.path(), clock);
  off.open_all();
  frame::KOBA_INIT(off.p);
  off.p.DEF.CloseSlotsPast = "N";
  STATUSLINE(off.p);
  EXPECT_EQ(statuses(), "COKO");
  off.p.DEF.CloseSlotsPast = "Y";
  STATUSLINE(off.p);
  EXPECT_EQ(statuses(), "CCKO");
}

TEST_F(KobaTest, BackupCommands) {
  // The configured command without its trailing blanks, through the shell, and the kind, the
  // session's date and letter and the time it starts as separate words (no letter can change
  // the command).
  using exchange::Backup;
  TestStation s(folder.path(), clock);
  // The words are the kind as a digit, the date as two-digit year, month and day, the letter, and
  // the time. The hour is padded with a blank and the minutes with a zero, so 9:30 becomes " 930"
  // and 0:05 becomes " 005".
  struct Case {
    const char* command;
    Backup kind;
    store::Long date;
    const char* letter;
    store::Long time;
    const char* run;
    std::vector<std::string> words;
  } cases[] = {
      {"BACKUP      ", Backup::SessionData, day_from_ymd(1995, 12, 25), "B", time_from_hms(23, 59), "BACKUP",
       {"1", "951225", "B", "2359"}},
      {"BACKUP.BAT", Backup::AllDatabases, day_from_ymd(1995, 4, 8), "A", time_from_hms(14, 5), "BACKUP.BAT",
       {"2", "950408", "A", "1405"}},
      {"BACKUP.BAT", Backup::AllDatabases, day_from_ymd(1995, 4, 8), ";", time_from_hms(9, 30), "BACKUP.BAT",
       {"2", "950408", ";", " 930"}},
      {"BACKUP.BAT", Backup::Automatic, day_from_ymd(2003, 1, 9), "C", time_from_hms(0, 5), "BACKUP.BAT",
       {"0", "030109", "C", " 005"}},
  };
  // (Without a command, Koba makes its own backup: exchange/backup_test.cpp.)
  for (const auto& c : cases) {
    s.runner.calls.clear();
    s.p.DEF.BackupCommand = c.command;
    s.p.SES.Date = c.date;
    s.p.SES.Letter = c.letter;
    // The clock's day stays in 2026 while the session dates are older, so the date word can match
    // only if it comes from the session. The time word and gLastBackup come from the clock.
    clock.set_day_time(day_from_ymd(2026, 12, 22), c.time);
    exchange::DOBACKUP(s.p, c.kind);
    ASSERT_EQ(s.runner.calls.size(), 1u) << c.command;
    EXPECT_TRUE(s.runner.calls[0].shell);
    EXPECT_EQ(s.runner.calls[0].command, c.run);
    EXPECT_EQ(s.runner.calls[0].arguments, c.words) << c.command;
    EXPECT_EQ(s.p.gLastBackup, c.time);
  }
  // The menu's two items are the two kinds.
  s.runner.calls.clear();
  exchange::BACKPARTIAL(s.p);
  exchange::BACKFULL(s.p);
  ASSERT_EQ(s.runner.calls.size(), 2u);
  EXPECT_EQ(s.runner.calls[0].arguments[0], "1");
  EXPECT_EQ(s.runner.calls[1].arguments[0], "2");
}

TEST_F(KobaTest, AutomaticBackupOncePerIntervalAndNotAfterMidnight) {
  TestStation s(folder.path(), clock);
  s.open_all();
  frame::KOBA_INIT(s.p);
  s.p.DEF.BackupCommand = "BACKUP";
  s.p.DEF.BackupInterval = time_from_hms(1, 0);  // 360001
  // Returns the number of commands started since the test began, not in this step, so an unchanged
  // number means that no backup was due. The day is the same in each call; only the time of day
  // moves.
  auto at = [&](int h, int m, int sec, int hundredths = 0) {
    clock.set_day_time(day_from_ymd(2026, 12, 22), time_from_hms(h, m, sec, hundredths));
    STATUSLINE(s.p);
    return s.runner.calls.size();
  };
  // KOBA_INIT at 10:00 starts the interval. A time value is hundredths of a second plus 1, so
  // 10:00 is 3600001 and 11:00:00.01 is 3960002, exactly 360001 later. The backup needs more than
  // that, so it starts one hundredth later.
  EXPECT_EQ(at(10, 59, 59), 0u);
  EXPECT_EQ(at(11, 0, 0, 1), 0u) << "exactly one interval (360001) is not yet more than it";
  EXPECT_EQ(at(11, 0, 0, 2), 1u);
  EXPECT_EQ(s.runner.calls[0].arguments[0], "0");
  EXPECT_EQ(at(11, 30, 0), 1u);
  EXPECT_EQ(at(12, 0, 1), 2u);
  // After midnight the time of day is below the last backup: nothing until it is due again.
  s.p.gLastBackup = time_from_hms(23, 30);
  EXPECT_EQ(at(0, 10, 0), 2u);
  EXPECT_EQ(at(5, 0, 0), 2u);
  // A blank command or an interval of 0 switches it off.
  s.p.gLastBackup = time_from_hms(1, 0);
  s.p.DEF.BackupInterval = 0;
  EXPECT_EQ(at(9, 0, 0), 2u);
  s.p.DEF.BackupInterval = time_from_hms(1, 0);
  s.p.DEF.BackupCommand = "";
  EXPECT_EQ(at(9, 0, 0), 2u);
}

TEST_F(KobaTest, SortingTheFilesIsRefusedWithACurrentSession) {
  make_current_session();
  TestStation s(folder.path(), clock);
  s.open_all();
  frame::KOBA_INIT(s.p);
  s.term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Cannot have an active session."));
    EXPECT_TRUE(shows(sc, "Merge it (Post-Session Activities, Merge Active Session)"));
    EXPECT_TRUE(shows(sc, "or clear it (Maintenance, Clear Current Session) first."));
  });
  s.term.keys("Enter");
  exchange::SORTFILES(s.p);
  // No command was started and SESSION is still open, so the refusal comes before anything is done
  // to the files.
  EXPECT_TRUE(s.runner.calls.empty());
  EXPECT_TRUE(s.p.SESSION().is_open());
}

TEST_F(KobaTest, SortingTheFilesRunsTheSortProgramAndReopensEveryFile) {
  {
    TestStation s(folder.path(), clock);
    s.open_all();
    // LOCATION.DAT's first key is the ZIP code.
    for (const auto& [city, zip] : {std::pair{"Troy", 3}, {"Albany", 1}, {"Boston", 2}}) {
      s.p.LOC.City = city;
      s.p.LOC.Zip = zip;
      ASSERT_TRUE(s.p.LOCATION().add());
    }
  }
  // This test needs the real sort program, so it builds its Program with a runner that starts
  // commands instead of the station's recording one.
  platform::SystemCommandRunner runner(folder.path());
  screen::VirtualTerminal term(&clock, screen::fail_unused_script);
  frame::Program p({clock, term, runner, folder.path(), KOBASORT_BINARY, [] { return 1LL; }});
  for (int i = 0; i < store::kFileCount; ++i) ASSERT_EQ(p.store.open(static_cast<store::FileId>(i)), store::Err::None);
  frame::KOBA_INIT(p);
  exchange::SORTFILES(p);
  for (int i = 0; i < store::kFileCount; ++i) EXPECT_TRUE(p.file(static_cast<store::FileId>(i)).is_open());
  EXPECT_FALSE(shows(p.screen(), "SHARING FILE")) << "the status rows are drawn afresh";
  std::string order;
  p.LOCATION().set_physical();
  while (p.LOCATION().next()) order += std::string(p.LOC.City.trimmed()) + " ";
  EXPECT_EQ(order, "Troy Albany Boston ") << "the sort keeps record numbers";
  // gDefPtr was set before the sort and is used as a record number after it, so it must still lead
  // to the active defaults record.
  ASSERT_TRUE(p.DEFAULTS().get_recno(p.gDefPtr));
  EXPECT_EQ(p.DEF.Active, 1);
}

TEST_F(KobaTest, SortingTheFilesShowsWhatTheSortFoundAndLogsIt) {
  {
    TestStation s(folder.path(), clock);
    s.open_all();
    for (const char* call : {"W1AW", "K1ABC"}) {
      s.p.VES.Call = call;
      ASSERT_TRUE(s.p.VEINFO().add());
    }
    s.p.LOC.City = "Troy";
    ASSERT_TRUE(s.p.LOCATION().add());
  }
  // Two examiners with one call sign, which the unique key no longer stops, and a damaged file.
  ASSERT_EQ(store::run_sql(store::data_file_path(folder.path(), store::FileId::VeInfo),
                           "DROP INDEX VES_KEY1; UPDATE VES SET Call = 'W1AW';"),
            "");
  store::damage_data_file(store::data_file_path(folder.path(), store::FileId::Location));
  platform::SystemCommandRunner runner(folder.path());
  screen::VirtualTerminal term(&clock, screen::fail_unused_script);
  frame::Program p({clock, term, runner, folder.path(), KOBASORT_BINARY, [] { return 1LL; }});
  for (int i = 0; i < store::kFileCount; ++i) {
    const auto id = static_cast<store::FileId>(i);
    // Only the dropped index shows when the files are opened. The damaged LOCATION.DAT opens
    // without an error, and its damage comes out when the sort checks it; that makes the 8 of 9.
    EXPECT_EQ(p.store.open(id), id == store::FileId::VeInfo ? store::Err::KeyFileMustBeRebuilt : store::Err::None);
  }
  frame::KOBA_INIT(p);
  term.then([&](const screen::Screen& sc) {
    for (const char* line : {"Checked and packed 8 of 9 files.", "Damaged keys were rebuilt: VEINFO.DAT.",
                             "VEINFO.DAT: 1 record repeated a unique key; kept in table",
                             "LOCATION.DAT could not be done (DATA FILE IS DAMAGED) and",
                             "was left as it was. Restore it from the last backup."}) {
      EXPECT_TRUE(shows(sc, line)) << line;
    }
  });
  term.keys("Enter");
  exchange::SORTFILES(p);
  EXPECT_EQ(term.leftover(), "");
  const std::string log = file_bytes(folder.path() + "/KOBA.LOG");
  // The box breaks the report into lines that fit the screen, while the log holds the same
  // sentences joined by blanks on one line, after the station's name.
  EXPECT_NE(log.find("  " + p.station + "  Sort Database Files: Checked and packed 8 of 9 files. Damaged keys were "
                     "rebuilt: VEINFO.DAT. VEINFO.DAT: 1 record repeated a unique key; kept in table VES_DUPLICATES of "
                     "VEINFO.DAT. LOCATION.DAT could not be done (DATA FILE IS DAMAGED) and was left as it was. Restore "
                     "it from the last backup.\n"),
            std::string::npos)
      << log;
}

TEST_F(KobaTest, DebugOperationsOnTheWorkingSet) {
  make_current_session(2);
  TestStation s(folder.path(), clock);
  s.open_all();
  s.p.status_line = STATUSLINE;
  frame::KOBA_INIT(s.p);
  auto add = [&](const char* csce, const char* f610, const char* done) {
    // Clearing first keeps fields of the previous candidate out of the new record.
    s.p.VICTIMS().clear();
    s.p.HAM.SesDate = s.p.gSesDate;
    s.p.HAM.SesLetter = "A";
    s.p.HAM.CsceState = csce;
    s.p.HAM.Req610 = f610;
    s.p.HAM.Completed = done;
    ASSERT_TRUE(s.p.VICTIMS().add());
  };
  add("P", "P", "Y");
  add("Y", "N", "Y");
  // Gives three letters for each candidate in the order of adding: CSCE state, 610 request,
  // completed. PPY is a completed candidate with both papers pending.
  auto states = [&] {
    std::string out;
    s.p.VICTIMS().set_physical();
    while (s.p.VICTIMS().next()) out += s.p.HAM.CsceState.str() + s.p.HAM.Req610.str() + s.p.HAM.Completed.str() + " ";
    return out;
  };
  // The operations build on each other's results, so their order matters. The first turns P into Y
  // and leaves N alone, the second sets the CSCE letter back to N, and the third clears the 610
  // and completed letters.
  DBGPROC5(s.p);
  EXPECT_EQ(states(), "YYY YNY ");
  DBGPROC1(s.p);
  EXPECT_EQ(states(), "NYY NNY ");
  DBGPROC2(s.p);
  EXPECT_EQ(states(), "NNN NNN ");
  s.p.SES.SlotTime[0] = time_from_hms(9, 0);
  s.p.SES.SlotMax[0] = 4;
  ASSERT_TRUE(s.p.SESSION().put());
  DBGPROC3(s.p);
  // The buffer is cleared and the record read again by its key, so the zeros checked below come
  // from the file and not from memory.
  s.p.SESSION().clear();
  s.p.SES.Date = s.p.gSesDate;
  s.p.SES.Letter = "A";
  ASSERT_TRUE(s.p.SESSION().get(1));
  EXPECT_EQ(s.p.SES.Slots, 0);
  EXPECT_EQ(s.p.SES.SlotTime[0], 0);
  EXPECT_EQ(s.p.SES.SlotMax[0], 0);
  EXPECT_TRUE(s.p.console.idle_armed());
  // DBGPROC0 is a switch: one call stops the idle timer and the next starts it again.
  DBGPROC0(s.p);
  EXPECT_FALSE(s.p.console.idle_armed());
  DBGPROC0(s.p);
  EXPECT_TRUE(s.p.console.idle_armed());
}

// Uncompleting the session puts every candidate back to wanting the elements they sat, opens
// every code slot and recomputes the counts, with the real sort program on the working files.
TEST_F(KobaTest, UncompletingTheSessionRecomputesTheCounts) {
  make_current_session(2);
  platform::SystemCommandRunner runner(folder.path());
  screen::VirtualTerminal term(&clock, screen::fail_unused_script);
  frame::Program p({clock, term, runner, folder.path(), KOBASORT_BINARY, [] { return 1LL; }});
  for (int i = 0; i < store::kFileCount; ++i) ASSERT_EQ(p.store.open(static_cast<store::FileId>(i)), store::Err::None);
  frame::KOBA_INIT(p);
  p.SES.Fee = 14.0;
  p.SES.SlotStatus[0] = "C";
  p.SES.SlotStatus[1] = "K";
  ASSERT_TRUE(p.SESSION().put());
  for (const char* name : {"LEE", "ABLE"}) {
    p.VICTIMS().clear();
    p.HAM.SesDate = p.gSesDate;
    p.HAM.SesLetter = "A";
    p.HAM.LastName = name;
    p.HAM.Completed = "Y";
    p.HAM.NewClass = "Tech";
    p.HAM.CsceState = "P";
    p.HAM.Req610 = "Y";
    p.HAM.FeePaid = 0;
    // One element for each case: Pass, Fail and Grading must go back to Wants, Credit and Exempt
    // were not sat and stay, and blanks stay blank. FeePaid starts at 0 so that the session's fee
    // of 14.0 can be seen arriving.
    p.HAM.Elements = {"", "", "", "Pass", "Fail", "Grading", "Credit", "Exempt"};
    ASSERT_TRUE(p.VICTIMS().add());
  }
  DBGPROC4(p);
  p.VICTIMS().set_physical();
  int candidates = 0;
  while (p.VICTIMS().next()) {
    ++candidates;
    EXPECT_EQ(p.HAM.Completed.str() + p.HAM.CsceState.str() + p.HAM.Req610.str(), "NNN");
    EXPECT_EQ(p.HAM.NewClass.trimmed(), "None");
    EXPECT_EQ(p.HAM.FeePaid, 14.0);
    const std::array<store::Str<8>, 8> wanted = {"", "", "", "Wants", "Wants", "Wants", "Credit", "Exempt"};
    EXPECT_EQ(p.HAM.Elements, wanted);
  }
  EXPECT_EQ(candidates, 2);
  p.SESSION().clear();
  p.SES.Date = p.gSesDate;
  p.SES.Letter = "A";
  ASSERT_TRUE(p.SESSION().get(1));
  EXPECT_EQ(p.SES.SlotStatus[0].str() + p.SES.SlotStatus[1].str(), "OO");
  EXPECT_EQ(p.SES.CandCount, 2);
  EXPECT_EQ(p.SES.DoneCount, 0);
  EXPECT_EQ(p.SES.NewTech, 0);
  EXPECT_EQ(p.SES.NewExtra, 0);
  EXPECT_EQ(p.SES.PendCsce + p.SES.Pend610, 0);
  // Both candidates want the fourth, fifth and sixth elements again, hence 2 in those places. The
  // session began with made-up counts (12 candidates, 1 to 8 taking), so these figures can only
  // come from a fresh count.
  EXPECT_EQ(p.SES.ElTaking, (std::array<store::Short, 8>{0, 0, 0, 2, 2, 2, 0, 0}));
  EXPECT_EQ(p.SES.ElPassed, (std::array<store::Short, 8>{}));
  EXPECT_EQ(p.SES.VeCount, 1);
}

}  // namespace
}  // namespace koba::app
