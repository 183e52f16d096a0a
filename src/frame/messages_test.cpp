/*
 * Drives the numbered message boxes, the stop box and the line wrapper from a virtual terminal.
 * Keys are queued, and a check of the screen is left with term.then, before the call that waits,
 * since ERRFUNC, ERRPROC and STOPBOX come back when a key they accept is read. Texts joined from
 * program state are set up in s.p and read through message_lines, or from the screen where the
 * width of the box matters. The stop box test also reads the log left in the data folder.
 */
#include "frame/messages.h"

#include <gtest/gtest.h>

#include "support/file_text.h"
#include "support/test_station.h"
#include "platform/dates.h"
#include "support/test_folder.h"

namespace koba::frame {
namespace {

using screen::Key;

// The station is built from the folder's path and the clock, so both stand before it: members are
// built in the order they are declared and destroyed in reverse.
struct MessagesTest : ::testing::Test {
  store::TestFolder folder;
  platform::FakeClock clock;
  TestStation s{folder.path(), clock};
};

TEST_F(MessagesTest, AcceptedAndRefusedKeys) {
  struct Case {
    Msg number;
    Box box;
    const char* keys;
    const char* returned;
    int beeps;  // the bell on opening, and one per refused key
  } cases[] = {
      {Msg::SelectSessionFirst, Box::A, "Enter", "Enter", 1},
      {Msg::SelectSessionFirst, Box::A, "Esc", "Ctrl-Esc", 1},  // Esc comes back as Ctrl-Esc
      {Msg::SelectSessionFirst, Box::A, "Ctrl-Esc", "Ctrl-Esc", 1},
      {Msg::SelectSessionFirst, Box::A, "Ctrl-Enter", "Ctrl-Enter", 1},
      {Msg::SelectSessionFirst, Box::A, "c", "C", 1},      // letters come back in capitals
      {Msg::SelectSessionFirst, Box::A, "x y C", "C", 3},  // any other letter beeps
      {Msg::OtherCallInHistory, Box::B, "Esc Enter c", "C", 3},  // only Ctrl-Enter or C close it
      {Msg::OtherCallInHistory, Box::B, "Ctrl-Enter", "Ctrl-Enter", 1},
      {Msg::AddressForPrinting, Box::B, "Ctrl-Enter Enter", "Enter", 2},  // Enter or Esc
      {Msg::AddressForPrinting, Box::B, "Esc", "Ctrl-Esc", 1},
      {Msg::SlotAllocated, Box::B, "Enter c Esc", "Ctrl-Esc", 3},  // Ctrl-Enter or Esc
      {Msg::DeleteSession, Box::A, "Enter Ctrl-Enter", "Ctrl-Enter", 2},
  };
  for (const auto& c : cases) {
    // One station serves all the cases and its count of bells runs on, so differences are
    // compared. The keys "x y C" make 3: one bell as the box opens, one for x and one for y; C
    // closes it.
    const int before = s.term.beeps();
    s.term.keys(c.keys);
    const Key k = ERRFUNC(s.p, c.number, c.box);
    EXPECT_EQ(screen::key_name(k), c.returned) << "message " << static_cast<int>(c.number) << " keys " << c.keys;
    EXPECT_EQ(s.term.beeps() - before, c.beeps) << "message " << static_cast<int>(c.number) << " keys " << c.keys;
  }
}

TEST_F(MessagesTest, BoxesRowsAndTexts) {
  // Message 34 in box A: rows 2 to 5 of an 8 x 72 box, centred in 60 columns from column 7.
  screen::Screen shown;
  // The screen is copied while the box is up, so that the rows can be compared after ERRPROC has
  // returned.
  s.term.then([&](const screen::Screen& sc) { shown = sc; });
  s.term.keys("Enter");
  ERRPROC(s.p, Msg::InvalidCallArea);
  const screen::Rect box = screen::centred(8, 72);
  // Box rows count from 1, so row 2 is screen row box.row + 1; in the same way the text's column 7
  // is box.col + 6.
  auto line = [&](int row) { return shown.text(box.row + row - 1, box.col + 6, 60); };
  // The text has 39 characters, which leaves 21 blanks of the 60: 10 go in front and 11 behind.
  EXPECT_EQ(line(2), "          Call area must be one of the following:           ");
  EXPECT_EQ(line(3), "  01-09 for Districts 1 through 9, 10 for Call district 0,  ");
  EXPECT_EQ(line(5), "     DX for foreign.  Leading zeros must be specified.      ");
  EXPECT_EQ(line(7), "                  Press Escape to continue                  ");
  EXPECT_EQ(s.term.shown().at(box.row + 1, box.col + 6).attr, (screen::Attr{screen::Color::White, screen::Color::Red}));

  // Values joined to the texts: the slot messages and the candidate's name.
  s.p.gSlotTime = platform::time_from_hms(9, 30);
  s.p.gSlotNo = 3;
  s.p.gSlotWpm = 13;
  auto lines = message_lines(s.p, Msg::SlotAllocated);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Allocated CW slot 09:30-3 as 13 WPM.");
  EXPECT_EQ(lines[1].text, "Press Escape to abort, or Control-Enter to accept.");
  EXPECT_EQ(message_lines(s.p, Msg::SelectSessionFirst).back().text, "Press Escape to continue");
  EXPECT_EQ(message_lines(s.p, Msg::SlotDeallocated).back().text, "Press Return to continue");
  s.p.HAM.FirstName = "JOHN";
  s.p.HAM.MI = "Q";
  s.p.HAM.LastName = "SMITH";
  s.p.HAM.Suffix = "JR";
  EXPECT_EQ(message_lines(s.p, Msg::Uncompleted)[0].text, "JOHN Q SMITH JR");
  s.p.HAM.Call = "W1AW";
  s.p.VIC.Call = "KA1ABC";
  lines = message_lines(s.p, Msg::OtherCallInHistory);
  EXPECT_EQ(lines[2].text, "KA1ABC as their callsign instead of W1AW");
  EXPECT_EQ(lines[3].text, "Press Contol-Enter to keep W1AW, or the the letter C to ");
  EXPECT_EQ(lines[4].text, "use KA1ABC and the address/phone # stored in the database.");
  // A line longer than 60 columns is cut at 60.
  s.p.HAM.FirstName = "ABCDEFGHIJKLMNOP";
  s.p.HAM.LastName = "QRSTUVWXYZABCDEFGHIJ";
  s.p.HAM.MI = "X";
  s.p.HAM.Suffix = "IIII";
  // The name takes 16 + 1 + 1 + 1 + 20 + 1 + 4 = 44 columns with its blanks, and " in the
  // database" the other 16, so the row is full at 60.
  s.term.then([&](const screen::Screen& sc) {
    EXPECT_EQ(sc.text(box.row + 2, box.col + 6, 60),
              "ABCDEFGHIJKLMNOP X QRSTUVWXYZABCDEFGHIJ IIII in the database");
  });
  s.term.keys("Ctrl-Enter");
  ERRFUNC(s.p, Msg::OtherCallInHistory, Box::B);
}

TEST_F(MessagesTest, StopBoxQuitsOnEscAndReturnsOnEnter) {
  s.term.then([](const screen::Screen& sc) {
    bool found = false;
    for (int r = 1; r <= 25; ++r) found = found || sc.text(r).find("DEFAULTS: FILE NOT FOUND") != std::string::npos;
    EXPECT_TRUE(found);
  });
  s.term.keys("x Enter");
  EXPECT_NO_THROW(STOPBOX(s.p, "DEFAULTS: FILE NOT FOUND"));
  s.term.then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Restore the file from the last backup (see the README)."));
  });
  s.term.keys("Esc");
  EXPECT_THROW(STOPBOX(s.p, "DEFAULTS: FILE NOT FOUND", remedy_for(store::Err::FileNotFound)), ProgramExit);
  // Both boxes are logged, and so is quitting at the second.
  const std::string log = file_bytes(folder.path() + "/KOBA.LOG");
  const auto first = log.find("  Stop box: DEFAULTS: FILE NOT FOUND\n");
  ASSERT_NE(first, std::string::npos) << log;
  // The search starts one past the first entry, so a second must exist. The line break right after
  // the text shows that the remedy is not on that line.
  EXPECT_NE(log.find("  Stop box: DEFAULTS: FILE NOT FOUND\n", first + 1), std::string::npos);
  EXPECT_NE(log.find("  The operator quit at the stop box.\n"), std::string::npos);
}

// A word longer than the width starts a line of its own and is cut there: /srv/koba-data-backup
// has 21 characters, so width 10 gives pieces of 10, 10 and 1. "Muñoz Ił" fits in 8 though it is
// 10 bytes long in UTF-8, and an empty text gives no line at all.
TEST(WrapText, LinesBrokenAtBlanksCountingCharacters) {
  struct Case {
    const char* text;
    std::size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"one two three", 7, {"one two", "three"}},
      {"one  two", 7, {"one two"}},  // the blanks between words are one
      {"Muñoz Łukasz", 6, {"Muñoz", "Łukasz"}},
      {"Muñoz Ił", 8, {"Muñoz Ił"}},  // characters are counted, not bytes
      {"to /srv/koba-data-backup", 10, {"to", "/srv/koba-", "data-backu", "p"}},
      {"ŁŁŁŁŁ", 2, {"ŁŁ", "ŁŁ", "Ł"}},  // a long word is broken between characters
      {"", 10, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap_text(c.text, c.width), c.lines) << c.text;
}

}  // namespace
}  // namespace koba::frame
