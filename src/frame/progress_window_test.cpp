/*
 * Drives a progress window on a test station with a fake clock and reads back the characters it
 * left on the screen. The first test moves the clock by hand to show when a report is drawn and
 * when it is held back. The other two call summary(), which does not return until it has a key, so
 * their checks and the key are queued on the terminal beforehand. Closing the window is tested by
 * letting it go out of scope and looking for the text it covered.
 */
#include "frame/progress_window.h"

#include <gtest/gtest.h>

#include "support/test_folder.h"
#include "support/test_station.h"

namespace koba::frame {
namespace {

struct ProgressWindowTest : ::testing::Test {
  store::TestFolder folder;
  platform::FakeClock clock{1'000'000};
  // Built from the folder and the clock, so it must stay declared after them.
  TestStation s{folder.path(), clock};
  // A window's row as text, without its frame.
  std::string inside(int row) {
    const screen::Rect r = screen::centred(ProgressWindow::kRows, ProgressWindow::kCols);
    // Rows count from 1 at the window's top edge, hence the - 1; the columns leave out the frame
    // on both sides.
    return s.p.screen().text(r.row + row - 1, r.col + 1, ProgressWindow::kCols - 2);
  }
  static std::string trimmed(std::string t) {
    t.erase(0, t.find_first_not_of(' '));
    // For a text of blanks only, the first erase empties it and npos + 1 wraps to 0 here, so the
    // result is empty.
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
  }
};

TEST_F(ProgressWindowTest, ShowsWhatHowFarAndABarThatGrows) {
  s.p.screen().put(10, 20, "underneath", screen::kNormal);
  {
    ProgressWindow w(s.p, "Purge Sessions");
    platform::Progress& progress = w.progress();
    progress.start("Purging session 12/22/26:A", 4, "sessions");
    EXPECT_EQ(trimmed(inside(2)), "Purge Sessions");
    EXPECT_EQ(trimmed(inside(4)), "Purging session 12/22/26:A");
    EXPECT_EQ(trimmed(inside(7)), "0 of 4 sessions");
    std::string shade;
    // 56 is kBarWidth, 64 columns less 8.
    for (int i = 0; i < 56; ++i) shade += "\u2591";
    EXPECT_EQ(trimmed(inside(6)), shade);
    // Redrawn once a quarter of a second has gone by, not before.
    progress.doing("Purging session 12/23/26:B");
    // The clock stands still, so this step is counted but not yet shown; the next advance brings
    // the count straight to 2.
    progress.advance();
    EXPECT_EQ(trimmed(inside(7)), "0 of 4 sessions");
    clock.advance_ms(250);
    progress.advance();
    EXPECT_EQ(trimmed(inside(4)), "Purging session 12/23/26:B");
    EXPECT_EQ(trimmed(inside(7)), "2 of 4 sessions");
    std::string half;
    // 2 of 4 fills half of the bar's 56 cells, which is 28.
    for (int i = 0; i < 28; ++i) half += "\u2588";
    for (int i = 0; i < 28; ++i) half += "\u2591";
    EXPECT_EQ(trimmed(inside(6)), half);
    // A stage of unknown size shows neither count nor bar; a shorter text leaves nothing behind.
    progress.start("Packing", 0);
    // The clock has not moved since the last drawing: a new stage is shown at once.
    EXPECT_EQ(trimmed(inside(4)), "Packing");
    EXPECT_EQ(trimmed(inside(6)), "");
    EXPECT_EQ(trimmed(inside(7)), "");
    EXPECT_FALSE(shows(s.p.screen(), "underneath"));
  }
  EXPECT_TRUE(shows(s.p.screen(), "underneath")) << "the window puts back what it covered";
}

TEST_F(ProgressWindowTest, TheSummaryTakesThePlaceOfTheProgressAndWaitsForAKey) {
  ProgressWindow w(s.p, "Purge Sessions");
  w.progress().start("Purging session 12/22/26:A", 1000, "sessions");
  s.term.then([&](const screen::Screen&) {
    EXPECT_EQ(trimmed(inside(2)), "Purge Sessions");
    // 57 characters, so it just fits the 58 of kTextWidth on one row.
    EXPECT_EQ(trimmed(inside(3)), "Purged 1,000 sessions, 50,000 candidates; history packed.");
    // A long line goes on, broken at a blank, on the next row.
    EXPECT_EQ(trimmed(inside(4)), "Muñoz and Łukasz were the last candidates of a session");
    EXPECT_EQ(trimmed(inside(5)), "that is purged now.");
    EXPECT_EQ(trimmed(inside(6)), "");
    // The count stood here before. Three lines and 5 rows of frame need only 8 rows, so the 10-row
    // window is kept and its old rows are blanked.
    EXPECT_EQ(trimmed(inside(7)), "");
    EXPECT_EQ(trimmed(inside(9)), "Press any key to go on");
  });
  s.term.keys("Enter");
  w.summary({"Purged 1,000 sessions, 50,000 candidates; history packed.",
             "Muñoz and Łukasz were the last candidates of a session that is purged now."});
  EXPECT_EQ(s.term.leftover(), "");
}

TEST_F(ProgressWindowTest, ALongSummaryGetsATallerWindow) {
  s.p.screen().put(2, 1, "top row", screen::kNormal);
  {
    ProgressWindow w(s.p, "Sort Database Files");
    std::vector<std::string> lines;
    for (int i = 1; i <= 8; ++i) lines.push_back("Line " + std::to_string(i));
    s.term.then([&](const screen::Screen& sc) {
      // Eight lines and 5 rows of frame make 13, more than kRows, so the window is opened anew and
      // centred by its new height.
      const screen::Rect r = screen::centred(8 + 5, ProgressWindow::kCols);
      EXPECT_EQ(trimmed(sc.text(r.row + 1, r.col + 1, ProgressWindow::kCols - 2)), "Sort Database Files");
      EXPECT_EQ(trimmed(sc.text(r.row + 2, r.col + 1, ProgressWindow::kCols - 2)), "Line 1");
      EXPECT_EQ(trimmed(sc.text(r.row + 9, r.col + 1, ProgressWindow::kCols - 2)), "Line 8");
      EXPECT_EQ(trimmed(sc.text(r.row + 11, r.col + 1, ProgressWindow::kCols - 2)), "Press any key to go on");
    });
    s.term.keys("Enter");
    w.summary(lines);
  }
  EXPECT_EQ(trimmed(s.p.screen().text(2)), "top row") << "both windows put back what they covered";
  EXPECT_EQ(trimmed(s.p.screen().text(12)), "");
}

}  // namespace
}  // namespace koba::frame
