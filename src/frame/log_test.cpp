/*
 * Checks the log through the file it leaves behind and through what the operator is told. A fake
 * clock fixes the time, so whole lines can be compared, and a scripted terminal supplies the keys,
 * which must be queued before the call that waits for them.
 */
#include "frame/log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dates.h"
#include "frame/startup.h"
#include "support/file_text.h"
#include "support/store_support.h"
#include "support/test_folder.h"
#include "support/test_station.h"

namespace koba::frame {
namespace {

struct LogTest : ::testing::Test {
  store::TestFolder folder;
  platform::FakeClock clock;
  TestStation s{folder.path(), clock};
  void SetUp() override { clock.set_day_time(platform::day_from_ymd(2026, 12, 22), platform::time_from_hms(14, 5, 31)); }
};

TEST_F(LogTest, EachEventIsALineWithTheDateTimeAndStation) {
  log_event(s.p, "Backup: no backup command set");
  s.clock.advance_ms(60'000);
  // The date and time as the program keeps them (after " Set date/time " moved them).
  s.p.clock_offset_ms = 24LL * 3600 * 1000;
  // One minute on the clock and 24 hours of offset turn 2026-12-22 14:05:31 into 2026-12-23
  // 14:06:31.
  log_event(s.p, "Sort Database Files: 9 of 9 files checked and packed");
  EXPECT_EQ(file_bytes(folder.path() + "/KOBA.LOG"),
            "2026-12-22 14:05:31  " + s.p.station + "  Backup: no backup command set\n"
            "2026-12-23 14:06:31  " + s.p.station + "  Sort Database Files: 9 of 9 files checked and packed\n");
  EXPECT_NE(s.p.station.find('@'), std::string::npos);
  EXPECT_NE(s.p.station.find(':' + std::to_string(getpid())), std::string::npos);
}

TEST_F(LogTest, ALogThatCannotBeWrittenIsSaidOnceAndNothingElseChanges) {
  // A folder in the log's place makes every append fail.
  std::filesystem::create_directory(folder.path() + "/KOBA.LOG");
  s.term.then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "KOBA.LOG cannot be written")); });
  // Queued beforehand, because the first log_event() returns only after its notice is closed.
  s.term.keys("Enter");
  log_event(s.p, "first");
  log_event(s.p, "second");  // nothing more is said (the script holds no key for it)
  EXPECT_EQ(s.term.leftover(), "");
  int told = 0;
  // A second station has a Program of its own, so the failure already told to the first does not
  // silence it.
  TestStation command(folder.path(), clock);
  // With the hook set no box opens, so this half needs no keys.
  command.p.log_unwritable = [&](const std::string& text) {
    ++told;
    EXPECT_NE(text.find("goes on without its log"), std::string::npos);
  };
  log_event(command.p, "one");
  log_event(command.p, "two");
  EXPECT_EQ(told, 1);
}

TEST_F(LogTest, AStationFoundEndedWithoutClosingIsLoggedAtStartUp) {
  // A station that never signs off: its process ends with the store open.
  ASSERT_EQ(store::in_child([&] {
              (new TestStation(folder.path(), clock))->open_all();  // never closed
              return 0;
            }),
            0);
  // Opening the same folder from a new station is what brings the ended one to light.
  TestStation s2(folder.path(), clock);
  G_OPENFILES(s2.p);
  EXPECT_NE(file_bytes(folder.path() + "/KOBA.LOG").find("  A station that worked on this data set ended without closing"),
            std::string::npos);
}

}  // namespace
}  // namespace koba::frame
