// The candidate roster: its pages byte for byte, as a file and on a printer port, and its end
// at Ctrl-Esc.
#include "reports/roster.h"

#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/dates.h"
#include "frame/messages.h"
#include "reports/session_report.h"
#include "support/file_text.h"
#include "support/pdf_text.h"
#include "support/test_folder.h"
#include "support/test_station.h"

namespace koba::reports {
namespace {

// Appends the character n times, because it takes three bytes in UTF-8 and std::string's count
// constructor repeats single bytes only.
std::string dash(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "─";
  return s;
}

// The roster's rules, joint by joint across the widths between its vertical lines (41, 4, 6, 8,
// eight of 5, 8, 4), from column 2.
const std::string kTop = " ┌" + dash(41) + "┬" + dash(4) + "┬" + dash(6) + "┬" + dash(8) + "┬" + dash(5) + "┬" +
                         dash(5) + "┬" + dash(5) + "┬" + dash(5) + "┬" + dash(5) + "┬" + dash(5) + "┬" + dash(5) + "┬" +
                         dash(5) + "┬" + dash(8) + "┬" + dash(4) + "┐";
// Counted from the widths, the vertical lines stand at columns 2, 44, 49, 56, 65, then every 6
// columns to 113, then 122 and 127. A changed width has to be changed in kTop, kBetween and kClose
// alike, and in the rows below.
const std::string kBetween = " ├" + dash(41) + "┼" + dash(4) + "┼" + dash(6) + "┼" + dash(8) + "┼" + dash(5) + "┼" +
                             dash(5) + "┼" + dash(5) + "┼" + dash(5) + "┼" + dash(5) + "┼" + dash(5) + "┼" + dash(5) +
                             "┼" + dash(5) + "┼" + dash(8) + "┼" + dash(4) + "┤";
// The table's end, where the totals hang from columns 49 to 113.
const std::string kClose = " └" + dash(41) + "┴" + dash(4) + "┼" + dash(6) + "┴" + dash(8) + "┼" + dash(5) + "┼" +
                           dash(5) + "┼" + dash(5) + "┼" + dash(5) + "┼" + dash(5) + "┼" + dash(5) + "┼" + dash(5) +
                           "┼" + dash(5) + "┼" + dash(8) + "┴" + dash(4) + "┘";
// The 48 spaces put the first joint at column 49, and the 15-wide label cell ends at 65, so these
// joints continue the table's own lines from 65 to 113.
const std::string kTotalsBetween = std::string(48, ' ') + "├" + dash(15) + "┼" + dash(5) + "┼" + dash(5) + "┼" +
                                   dash(5) + "┼" + dash(5) + "┼" + dash(5) + "┼" + dash(5) + "┼" + dash(5) + "┼" +
                                   dash(5) + "┤";
const std::string kTotalsEnd = std::string(48, ' ') + "└" + dash(15) + "┴" + dash(5) + "┴" + dash(5) + "┴" + dash(5) +
                               "┴" + dash(5) + "┴" + dash(5) + "┴" + dash(5) + "┴" + dash(5) + "┴" + dash(5) + "┘";

// The initialisation and landscape strings the fixture sets, two spaces between them and a
// carriage return behind. It is expected once per job, not once per page.
const std::string kSetup = "\x1b@  \x1b&l1O\r";
// Six lines, built from kTop and kBetween, which must therefore be defined above it: the strings
// of one source file are initialised in the order they are written.
const std::string kHeader =
    "                                                 CANDIDATE ROSTER   \x1bM\r\n"
    "         TEST SITE:  SPRINGFIELD, IL                                                     VEC: ANCHOR VEC\r\n"
    "         SPONSOR  :  RIVER CITY ARC                                                      SESSION DATE:   8 APR "
    "1991\r\n" +
    kTop + "\r\n" +
    " │             Applicant's Name            │PAID│ CALL │ CLASS  │ 1A  │ 1B  │ 1C  │  2  │ 3A  │ 3B  │ 4A  │ 4B "
    " │ EARNED │CSCE│\r\n" +
    kBetween + "\r\n";
// Shows the blank cases: a fee of 0 leaves PAID empty, a missing call prints as "None", and a held
// class of "None" prints as blanks. The CSCE state "Y" prints as "Yes".
const std::string kAdams =
    " │  1) JANE ADAMS                          │    │None  │        │Pass │     │     │Pass │     │     │     │     "
    "│Tech    │Yes │\r\n";
// Shows the five-character cells: "03/05/91" becomes "03/05", "Grading" is cut to "Gradi" and
// "Credit" to "Credi". The fee of 6.25 appears only as "Yes".
const std::string kBaker =
    " │  2) JOHN Q BAKER JR                     │Yes │KA1ABC│Novice  │03/05│Gradi│     │Credi│Pass │Fail │     │     "
    "│General │No  │\r\n";
// The number n serves as the roster number and as part of the name. They agree because ADAMS and
// BAKER sort first and take 1 and 2, so ZED03 is candidate 3. Its status "09:30-3" is cut to
// "09:30", and an earned class of "None" is printed, unlike a held one.
std::string zed(int n) {
  return fmt::format(
      " │ {:>2}) AL ZED{:02}                            │    │None  │        │09:30│     │     │Wants│     │     │     │ "
      "    │None    │No  │\r\n",
      n, n);
}
// Seven lines. The rows are ElTaking, ElPassed and ElFailed as the fixture stores them; they are
// not counted from the candidates the tests add.
const std::string kTotals =
    kClose + "\r\n" +
    "                                                │ Grand Totals  │   2 │   1 │   0 │  17 │   1 │   1 │   0 │   0 │\r\n" +
    kTotalsBetween + "\r\n" +
    "                                                │     Passed    │   1 │   0 │   0 │   1 │   1 │   0 │   0 │   0 │\r\n" +
    kTotalsBetween + "\r\n" +
    "                                                │     Failed    │   0 │   0 │   0 │   0 │   0 │   1 │   0 │   0 │\r\n" +
    kTotalsEnd + "\r\n";
// The form feed belongs to the footer, so each expected page ends with it. Page 1 gives "PAGE
// 1", the number right-aligned in three columns.
std::string footer(int page) {
  return std::string(117, ' ') + fmt::format("PAGE {:>3}\r\n\f", page);
}

// The box characters in code page 437, from its table.
std::string in_cp437(std::string text) {
  const std::pair<std::string_view, char> kBoxes[] = {
      {"│", '\xB3'}, {"─", '\xC4'}, {"┌", '\xDA'}, {"┬", '\xC2'}, {"┐", '\xBF'}, {"├", '\xC3'},
      {"┼", '\xC5'}, {"┤", '\xB4'}, {"└", '\xC0'}, {"┴", '\xC1'}, {"┘", '\xD9'},
  };
  for (const auto& [utf8, byte] : kBoxes) {
    // Each replacement shrinks three bytes to one, so the search resumes at the next byte. The new
    // bytes cannot form a later match, as none of them is E2, the byte each of these UTF-8
    // sequences starts with.
    for (auto at = text.find(utf8); at != std::string::npos; at = text.find(utf8, at + 1)) {
      text.replace(at, utf8.size(), 1, byte);
    }
  }
  return text;
}

// An open station in a folder of its own, with one session stored and made current. The order of
// the members matters: the station is built from the folder and the clock, and being declared
// after them it is destroyed before them.
struct RosterTest : ::testing::Test {
  store::TestFolder folder;
  platform::FakeClock clock;
  frame::TestStation station{folder.path(), clock};
  frame::Program& p = station.p;

  RosterTest() {
    station.open_all();
    store::OwnRecord<store::SessionRecord> session(p.store, store::FileId::Session);
    store::SessionRecord& s = session.record;
    s.Date = platform::day_from_ymd(1991, 4, 8);
    s.Letter = "A";
    s.City = "SPRINGFIELD";
    s.State = "IL";
    s.Vec = "ANCHOR VEC";
    s.Sponsor = "RIVER CITY ARC";
    // Figures by element in the order 1A to 4B. They are chosen freely, so the totals test shows
    // that the roster prints the session's stored figures.
    s.ElTaking = {2, 1, 0, 17, 1, 1, 0, 0};
    s.ElPassed = {1, 0, 0, 1, 1, 0, 0, 0};
    s.ElFailed = {0, 0, 0, 0, 0, 1, 0, 0};
    // A non-fatal check, since GoogleTest's fatal ASSERT macros return from the function and
    // cannot be used in a constructor.
    EXPECT_TRUE(session.file.add());
    // The stored record is the current session.
    p.SES = s;
    // The date and letter must be set before candidate() runs, which copies the date into each
    // candidate and uses the same letter "A".
    p.gSesDate = s.Date;
    p.gSesLetter = "A";
    // These strings reappear byte for byte in kSetup and in the first line of kHeader, so a change
    // here needs the same change there.
    p.gLpInit = "\x1b@";
    p.gLandscape = "\x1b&l1O";
    p.gCpi12 = "\x1bM";
  }
  // Adds one candidate of the current session through the program's own buffer, p.HAM, which holds
  // that candidate afterwards. A failed add returns from this helper only; the calling test goes
  // on.
  void candidate(const char* last, const char* first, const char* mi, const char* suffix, const char* call,
                 const char* cls, double fee, std::array<const char*, 8> elements, const char* earned,
                 const char* csce) {
    p.VICTIMS().clear();
    store::CandidateRecord& c = p.HAM;
    c.SesDate = p.gSesDate;
    c.SesLetter = "A";
    c.LastName = last;
    c.FirstName = first;
    c.MI = mi;
    c.Suffix = suffix;
    c.Call = call;
    c.Class = cls;
    c.FeePaid = fee;
    for (std::size_t i = 0; i < 8; ++i) c.Elements[i] = elements[i];
    c.NewClass = earned;
    c.CsceState = csce;
    ASSERT_TRUE(p.VICTIMS().add());
  }
  // Seventeen candidates, added out of order: they print by last name.
  void seventeen() {
    // Counts down from 17 to 3, which makes fifteen candidates, and BAKER and ADAMS follow. The
    // order of adding is thus the exact reverse of the order expected in print.
    for (int n = 17; n >= 3; --n) {
      // The formatted name is a temporary that lives until the call returns, long enough for
      // candidate() to copy it into the record.
      candidate(fmt::format("ZED{:02}", n).c_str(), "AL", "", "", "", "None", 0,
                {"09:30-3", "", "", "Wants", "", "", "", ""}, "None", "N");
    }
    candidate("BAKER", "JOHN", "Q", "JR", "KA1ABC", "Novice", 6.25,
              {"03/05/91", "Grading", "", "Credit", "Pass", "Fail", "", ""}, "General", "N");
    candidate("ADAMS", "JANE", "", "", "", "None", 0, {"Pass", "", "", "Pass", "", "", "", ""}, "Tech", "Y");
  }
};

TEST_F(RosterTest, SeventeenCandidatesFillAPageAndTheTotalsTakeASecond) {
  seventeen();
  // A marker put into the buffer and never stored; finding it after the print shows that the
  // roster put the buffer back.
  p.HAM.LastName = "IN THE BUFFER";
  p.gPrintPort = "ROSTER.TXT";
  PRINTROSTER(p);
  std::string page1 = kHeader + kAdams + kBetween + "\r\n" + kBaker + kBetween + "\r\n";
  for (int n = 3; n <= 17; ++n) page1 += zed(n) + kBetween + "\r\n";
  page1 += "\r\n" + footer(1);  // 34 of 35 lines: one line feed reaches the page's end
  // The header is followed by 7 lines of totals, and 28 line feeds bring the body to 35 lines
  // before the footer.
  const std::string page2 = kHeader + kTotals + "\r" + std::string(28, '\n') + footer(2);
  EXPECT_EQ(file_bytes(folder.path() + "/ROSTER.TXT"), kSetup + page1 + page2);
  EXPECT_EQ(p.HAM.LastName.trimmed(), "IN THE BUFFER") << "the candidate buffer is left as it was";

  // The same to a printer port: the box characters in code page 437, the rest byte for byte.
  p.ports.lpt[0] = folder.path() + "/lpt1.out";
  // LPT1 is mapped to an ordinary file, created empty here, so that the bytes sent to the port can
  // be read back.
  std::ofstream(p.ports.lpt[0]).close();
  p.gPrintPort = "LPT1";
  PRINTROSTER(p);
  EXPECT_EQ(file_bytes(p.ports.lpt[0]), in_cp437(kSetup + page1 + page2));
}

TEST_F(RosterTest, CtrlEscClosesTheRosterAtOnceAndWhatWasPrintedStays) {
  seventeen();
  p.gPrintPort = "+ROSTER.TXT";
  { std::ofstream(folder.path() + "/ROSTER.TXT", std::ios::binary) << "before\r\n"; }
  // With the three strings empty, only the carriage return of the set-up is expected in front of
  // the header.
  p.gLpInit = "";
  p.gLandscape = "";
  p.gCpi12 = "";
  // Both keys are waiting before the print starts, so the first look at the keyboard, after ADAMS,
  // already ends the roster.
  station.term.keys("x Ctrl-Esc");  // other keys are passed over
  PRINTROSTER(p);
  std::string header = kHeader;
  // Five characters go: the three spaces and the two bytes of the control string behind the title.
  header.replace(header.find("   \x1bM"), 5, "");
  // ADAMS and its rule fill 2 lines, and 33 line feeds complete the 35. A roster cut short still
  // gets its footer and form feed.
  EXPECT_EQ(file_bytes(folder.path() + "/ROSTER.TXT"),
            "before\r\n\r" + header + kAdams + kBetween + "\r\n" + "\r" + std::string(33, '\n') + footer(1))
      << "appended, without the totals";
}

// (The two tests below print no candidates: the roster looks for Ctrl-Esc between candidates,
// which would take the keys meant for the notice that ends the print.)
TEST_F(RosterTest, ALinkPlantedInTheFolderIsRefusedAndTheHistoryKept) {
  const std::string history = file_bytes(folder.file(store::FileId::Victimg));
  // The target is relative, so it resolves within the test folder, where the link itself lies.
  std::filesystem::create_symlink("VICTIMG.DAT", folder.path() + "/ROSTER.LST");
  std::filesystem::create_symlink("VICTIMG.DAT", folder.path() + "/REPORTS.TXT");
  // A hard link is no link to follow but a second name of the same file, which is why the last
  // case expects a different message.
  std::filesystem::create_hard_link(folder.file(store::FileId::Session), folder.path() + "/SESSION.LST");
  const std::pair<const char*, const char*> cases[] = {
      {"ROSTER.LST", "ROSTER.LST is a link to another file; nothing was"},
      {"+REPORTS.TXT", "REPORTS.TXT is a link to another file; nothing was"},
      {"SESSION.LST", "SESSION.LST is one of several names of one file;"},
  };
  for (const auto& [port, told] : cases) {
    // The check runs later, while PRINTROSTER shows its notice, so it keeps its own copy of the
    // text. The Esc queued after it then closes the notice.
    station.term.then([told = std::string(told)](const screen::Screen& s) { EXPECT_TRUE(frame::shows(s, told)) << told; });
    station.term.keys("Esc");
    p.gPrintPort = port;
    PRINTROSTER(p);
  }
  // Nothing left over means that each notice really appeared and used up its check and its key.
  EXPECT_EQ(station.term.leftover(), "");
  EXPECT_EQ(file_bytes(folder.file(store::FileId::Victimg)), history) << "the history is as it was";
  EXPECT_TRUE(station.runner.runs_of("lp").empty()) << "nothing went to the standard printer instead";
}

TEST_F(RosterTest, TheRosterThenTheTestSessionReportToAPdfKeepBothAndSayWhere) {
  // The same plain name serves both reports, and yet the second is expected to add its pages to
  // the first: 1 page, then 2, 3 in all.
  p.DEF.PortReport = "REPORTS.PDF";
  p.gCtlFile.clear();
  station.term.then([](const screen::Screen& s) { EXPECT_TRUE(frame::shows(s, "Written to REPORTS.PDF (1 page)")); });
  station.term.keys("Enter");
  PRINTROSTER0(p);
  station.term.then([](const screen::Screen& s) {
    EXPECT_TRUE(frame::shows(s, "Added to REPORTS.PDF (2 pages, 3 in all)"));
  });
  station.term.keys("Enter");
  PRINTESTSUM(p);
  EXPECT_EQ(station.term.leftover(), "");
  const auto pages = read_pdf_words(folder.path() + "/REPORTS.PDF");
  // Fatal, because the lines below index the pages. The widths are in points, 72 to the inch: 792
  // is 11 inches and 612 is 8.5.
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_DOUBLE_EQ(pages[0].width, 792) << "the roster's page is landscape";
  EXPECT_DOUBLE_EQ(pages[1].width, 612);
}

TEST(RosterCells, StatusWordsAsTheyStandCreditsAsMonthAndDay) {
  // The pairs mark where a date ends: a blank in front of the month becomes a zero, while month
  // 13, 30 February, a time such as "13:45-12" and empty slashes stay as they are.
  const std::pair<const char*, const char*> cases[] = {
      {"Pass    ", "Pass    "}, {"03/05/91", "03/05"},    {" 3/05/91", "03/05"},    {"12/31/99", "12/31"},
      {"09:30-3 ", "09:30-3 "}, {"13:45-12", "13:45-12"}, {"13/05/91", "13/05/91"}, {"02/30/91", "02/30/91"},
      {"        ", "        "}, {"  /  /  ", "  /  /  "},
  };
  for (const auto& [status, cell] : cases) EXPECT_EQ(roster_cell(status), cell) << '"' << status << '"';
  store::CandidateRecord c;
  // Index 3 is element 4, as elements count from 1. The seven letters come back with a blank,
  // padded to the field's eight, and element 9 is out of range and gives an empty string.
  c.Elements[3] = "Grading";
  EXPECT_EQ(ROSTER(c, 4), "Grading ");
  EXPECT_EQ(ROSTER(c, 9), "");
}

}  // namespace
}  // namespace koba::reports
