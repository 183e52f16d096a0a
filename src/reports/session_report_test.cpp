// The test session report: page 1 with its tables and the fee summary (nothing retained, part of
// the fees retained, more retained than collected), page 2 with an examiner the register does
// not know between two it does, both pages in one job.
#include "reports/session_report.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/dates.h"
#include "support/file_text.h"
#include "support/test_folder.h"
#include "support/test_station.h"

namespace koba::reports {
namespace {

// The character comes as a string_view because a box-drawing character takes several bytes in
// UTF-8, so the fill constructor of std::string, which repeats a single char, cannot draw it. n
// counts characters, not bytes; 0 gives an empty string.
std::string times(std::string_view ch, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += ch;
  return s;
}
std::string dash(int n) { return times("─", n); }
// kPage2 further down reads this during its own initialisation, which works because objects in one
// source file are initialised in the order they are defined. Keep this one above it.
const std::string kDouble = times("═", 80);

// Rules of the tables, joint by joint across the widths between their vertical lines.
// Elements (from column 3): 9, eight of 6, 8.
std::string element_rule(const char* left, const char* joint, const char* right) {
  // Two blanks, the left end, 9, eight times 1 + 6, then 1 + 8 and the right end make 78 columns,
  // the width of a row such as Figures::passed.
  std::string r = "  " + std::string(left) + dash(9);
  for (int i = 0; i < 8; ++i) r += joint + dash(6);
  return r + joint + dash(8) + right;
}
// Classes (from column 4): 9, 10, 10, 9, 10, 9, 9.
std::string class_rule(const char* left, const char* joint, const char* right) {
  // The widths add up to 66; with six joints, two ends and three leading blanks that is 77
  // columns, which the heading rows in page1 and the classes line must match.
  return "   " + std::string(left) + dash(9) + joint + dash(10) + joint + dash(10) + joint + dash(9) + joint +
         dash(10) + joint + dash(9) + joint + dash(9) + right;
}
// Candidates served (from column 5): 58, 8.
std::string served_rule(const char* left, const char* joint, const char* right) {
  return "    " + std::string(left) + dash(58) + joint + dash(8) + right;
}

// The lines of page 1 that carry the session's figures.
struct Figures {
  // Each holds a whole printed line without its CR LF, which page1 adds. collected is the line of
  // the fee box that carries the fee; the others are rows of the three tables above it.
  std::string passed, failed, total, classes, not_upgraded, served, collected;
};
// The figures follow from the record the fixture stores: passed 1+3+2+1 = 7, failed 1+2+1+1 = 5,
// together 12 taken; new classes 1+2+1+1 = 5, which leaves 4 of the 9 candidates; fees from 9 - 2
// = 7 candidates at 6.25 make 43.75.
const Figures kFixtureFigures{
    "  │ Passed  │    1 │    0 │    0 │    3 │    2 │    0 │    1 │    0 │     7  │",
    "  │ Failed  │    0 │    1 │    0 │    2 │    1 │    1 │    0 │    0 │     5  │",
    "  │ Total   │    1 │    1 │    0 │    5 │    3 │    1 │    1 │    0 │    12  │",
    "   │     1   │      2   │      0   │     1   │     0    │     1   │      5  │",
    "    │ Candidates who did not upgrade at this session           │      4 │",
    "    │ Total candidates served by this session                  │      9 │",
    "    │ session minus those who took only     -> │    7  x $ 6.25 = $  43.75 │",
};

// Gives the expected bytes of page 1, from the first control string to the form feed. Only the
// figures, the retained line and the forwarded line vary between tests; the rest is fixed by the
// fixture's session.
std::string page1(const std::string& retained_line, const std::string& forwarded_line,
                  const Figures& f = kFixtureFigures) {
  // Inside the fee box the divider moves to the right: 42 + 1 + 16 = 59 columns before it and 10
  // after it, as wide in all as the 42 + 1 + 27 above.
  return std::string("\x1bP \x1b&l0O\r\n") +
         "\r\n"
         "                                   ANCHOR VEC\r\n"
         "                              TEST SESSION REPORT" + std::string(9, ' ') + dash(22) + "\r\n"
         "\r\n" +
         kDouble + "\r\n"
         "\r\n"
         "  TEST SITE:  SPRINGFIELD, IL\r\n"
         "  SPONSOR  :  RIVER CITY ARC                        SESSION DATE:   8 APR 1991\r\n"
         "\r\n" +
         kDouble + "\r\n"
         "\r\n" +
         element_rule("┌", "┬", "┐") + "\r\n"
         "  │         │ 1(A) │ 1(B) │ 1(C) │  2   │ 3(A) │ 3(B) │ 4(A) │ 4(B) │ Total  │\r\n" +
         element_rule("├", "┼", "┤") + "\r\n" +
         f.passed + "\r\n" +
         element_rule("├", "┼", "┤") + "\r\n" +
         f.failed + "\r\n" +
         element_rule("├", "┼", "┤") + "\r\n" +
         f.total + "\r\n" +
         element_rule("└", "┴", "┘") + "\r\n"
         "\r\n"
         "\r\n" +
         class_rule("┌", "┬", "┐") + "\r\n"
         "   │ Novice  │Technician│Technician│ General │ Advanced │ Extra   │         │\r\n"
         "   │ Earned  │(codeless)│   Plus   │ Earned  │  Earned  │ Earned  │  Total  │\r\n"
         "   │         │  Earned  │  Earned  │         │          │         │         │\r\n" +
         class_rule("├", "┼", "┤") + "\r\n" +
         f.classes + "\r\n" +
         class_rule("└", "┴", "┘") + "\r\n"
         "\r\n" +
         served_rule("┌", "┬", "┐") + "\r\n" +
         f.not_upgraded + "\r\n" +
         served_rule("├", "┼", "┤") + "\r\n" +
         f.served + "\r\n" +
         served_rule("└", "┴", "┘") + "\r\n"
         "\r\n"
         "══════════════════════════════ TEST FEE SUMMARY ════════════════════════════════\r\n"
         "    ┌" + dash(42) + "┬" + dash(27) + "┐\r\n"
         "    │ Total candidates served at this test     │                           │\r\n" +
         f.collected + "\r\n"
         "    │ elements 1(A) and/or 2                   │                           │\r\n"
         "    ├" + dash(42) + "┼" + dash(27) + "┤\r\n"
         "    │ Amount of expense reimbursement          │                           │\r\n" +
         retained_line + "\r\n"
         "    │ (per person)                             │                           │\r\n"
         "    ├" + dash(42) + "┴" + dash(16) + "┬" + dash(10) + "┤\r\n"
         "    │ Amount of test fee forwarded to the                       │          │\r\n" +
         forwarded_line + "\r\n"
         "    │ If negative, show amount in parenthesis                   │          │\r\n"
         "    └" + dash(59) + "┴" + dash(10) + "┘\r\n"
         "\f";
}

// The examiners stand in order of call, though the fixture adds W1AW first. N1XYZ keeps its number
// and call with name and class blank, and W1LIA appears only as liaison because no attendance
// record is added for that call. The lone \r after the third examiner has no line feed, so the
// double rule is expected right behind it.
const std::string kPage2 =
    "\x1bP\r\n"
    "\r\n"
    "                                   ANCHOR VEC\r\n"
    "                            ADMINISTERING VEs RECORD\r\n" +
    kDouble + "\r\n"
    "\x1bM Those VEs that have retained a portion of the test fees from this examination are\r\n"
    "required(per Section 97.527{d}) to make the following SIGNED certification to the FCC:\r\n"
    "\r\n"
    " I certify that any reimbursements retained in the test session(s) I participated in as a VE\r\n"
    " during this year were neccessarily and prudently incurred. \x1bP\r\n"
    "\r\n"
    " 1.__________________________________    3. __________________________________\r\n"
    "\r\n"
    " 2.__________________________________    4. __________________________________\r\n"
    "\r\n" +
    kDouble + "\r\n"
    "  VE Team liaison : LIA J SON, W1LIA\r\n"
    "\r\n"
    "  VEs that have participated in this session:\r\n"
    "\r\n"
    "      First           MI  Last                           Call         Class\r\n"
    "  1.  ALICE            B  CARTER                         K1ABC        Extra\r\n"
    "  2.                                                     N1XYZ\r\n"
    "  3.  HIRAM            P  MAXIM                SR        W1AW         General\r\n"
    "\r" +
    kDouble + "\r\n"
    "  Feel free to list those NON-VEs who have participated in the session:\r\n"
    "\r\n"
    "  " + dash(35) + "     " + dash(35) + "\r\n"
    "\r\n"
    "  " + dash(35) + "     " + dash(35) + "\r\n"
    "\r\n"
    "  " + dash(35) + "     " + dash(35) + "\r\n"
    "\r\n" +
    kDouble + "\r\n"
    "  Session Evaluation:   PLEASE NOTE ANY IRREGULARITIES OR PROBLEMS EXPERIENCED\r\n"
    "  WITH THE MATERIALS OR THE CONDUCT OF THE SESSION.  QUALIFIED SUGGESTIONS FOR\r\n"
    "  IMPROVEMENTS ARE ALWAYS WELCOME.\r\n"
    "  " + dash(75) + "\r\n"
    "\r\n"
    "  " + dash(75) + "\r\n"
    "\r\n"
    "  " + dash(75) + "\r\n"
    "\r\n"
    "  " + dash(75) + "\r\n"
    "\r\n"
    "\f";

// Members are built in this order and destroyed in reverse: station needs the folder's path and
// the clock, and p refers into station, so their order must stay.
struct SessionReportTest : ::testing::Test {
  store::TestFolder folder;
  platform::FakeClock clock;
  frame::TestStation station{folder.path(), clock};
  frame::Program& p = station.p;

  SessionReportTest() {
    station.open_all();
    store::OwnRecord<store::SessionRecord> session(p.store, store::FileId::Session);
    store::SessionRecord& s = session.record;
    s.Date = platform::day_from_ymd(1991, 4, 8);
    s.Letter = "A";
    s.City = "SPRINGFIELD";
    s.State = "IL";
    s.Vec = "ANCHOR VEC";
    s.Sponsor = "RIVER CITY ARC";
    s.Liaison = "W1LIA";
    s.Fee = 6.25;
    s.CandCount = 9;
    s.NoFeeCount = 2;
    // The eight places are the table's columns from 1(A) to 4(B). ElTaking is the sum of the other
    // two, place by place, for example element 2: 3 + 2 = 5.
    s.ElPassed = {1, 0, 0, 3, 2, 0, 1, 0};
    s.ElFailed = {0, 1, 0, 2, 1, 1, 0, 0};
    s.ElTaking = {1, 1, 0, 5, 3, 1, 1, 0};
    s.NewNovice = 1, s.NewTech = 2, s.NewTechPlus = 0, s.NewGeneral = 1, s.NewAdvanced = 0, s.NewExtra = 1;
    EXPECT_TRUE(session.file.add());
    // The stored record is the current session.
    p.SES = s;
    p.gSesDate = s.Date;
    p.gSesLetter = "A";
    // Three different strings let the comparison show where each one is sent. The run from the
    // menu expects none of them in its output.
    p.gCpi10 = "\x1bP";
    p.gCpi12 = "\x1bM";
    p.gPortrait = "\x1b&l0O";
    examiner("W1LIA", "LIA", "J", "SON", "", "Extra");
    examiner("K1ABC", "ALICE", "B", "CARTER", "", "Extra");
    examiner("W1AW", "HIRAM", "P", "MAXIM", "SR", "General");
    for (const char* call : {"W1AW", "N1XYZ", "K1ABC"}) {  // N1XYZ is not in the register
      p.ATTVE().clear();
      p.ATT.Call = call;
      p.ATT.SesDate = s.Date;
      p.ATT.SesLetter = "A";
      EXPECT_TRUE(p.ATTVE().add());
    }
  }
  void examiner(const char* call, const char* first, const char* mi, const char* last, const char* suffix,
                const char* cls) {
    p.VEINFO().clear();
    p.VES.Call = call;
    p.VES.FirstName = first;
    p.VES.MI = mi;
    p.VES.LastName = last;
    p.VES.Suffix = suffix;
    p.VES.Class = cls;
    ASSERT_TRUE(p.VEINFO().add());
  }
};

TEST_F(SessionReportTest, BothPagesWithTheFeesAsRetained) {
  // With nothing retained the count of 9 is still printed, but the rate, its product and the
  // forwarded amount stay blank.
  const std::string kAsCollected = "    │ retained by the VE team               -> │    9  x        =          │";
  const std::string kNoVec = "    │ ANCHOR VEC                      ->                        │          │";
  // The retained amount is multiplied by all 9 candidates, while the fee is collected from only 7.
  // Retaining 2.00 takes 18.00 and forwards 43.75 - 18.00 = 25.75; retaining 5.00 takes 45.00, and
  // 43.75 - 45.00 = -1.25 is shown in parentheses.
  struct Case {
    double retained;
    std::string retained_line, forwarded_line;
  } cases[] = {
      {0, kAsCollected, kNoVec},
      {2.00, "    │ retained by the VE team               -> │    9  x $ 2.00 = $  18.00 │",
       "    │ ANCHOR VEC                      ->                        │ $   25.75│"},
      {5.00, "    │ retained by the VE team               -> │    9  x $ 5.00 = $  45.00 │",
       "    │ ANCHOR VEC                      ->                        │ ($  1.25)│"},
  };
  p.gPrintPort = "REPORT.LST";
  for (const Case& c : cases) {
    // Set only in memory, not in the stored record: called directly, the report takes the session
    // from p.SES.
    p.SES.Retained = c.retained;
    print_test_session_report(p);
    // The file is not removed between cases, so equality also shows that each print replaces the
    // one before.
    EXPECT_EQ(file_bytes(folder.path() + "/REPORT.LST"), page1(c.retained_line, c.forwarded_line) + kPage2)
        << "retained " << c.retained;
  }
}

TEST_F(SessionReportTest, FromTheMenuTheSessionIsRecountedAndTheReportAppendedToTheReportFile) {
  // The stored counts have no candidates behind them: the recount makes them all 0.
  p.DEF.PortReport = "REPORTS.TXT";
  PRINTESTSUM(p);
  PRINTESTSUM(p);
  // The fee of 6.25 is not a count and survives the recount, so the product is printed as 0.00 and
  // not left blank.
  const Figures recounted{
      "  │ Passed  │    0 │    0 │    0 │    0 │    0 │    0 │    0 │    0 │     0  │",
      "  │ Failed  │    0 │    0 │    0 │    0 │    0 │    0 │    0 │    0 │     0  │",
      "  │ Total   │    0 │    0 │    0 │    0 │    0 │    0 │    0 │    0 │     0  │",
      "   │     0   │      0   │      0   │     0   │     0    │     0   │      0  │",
      "    │ Candidates who did not upgrade at this session           │      0 │",
      "    │ Total candidates served by this session                  │      0 │",
      "    │ session minus those who took only     -> │    0  x $ 6.25 = $   0.00 │",
  };
  const std::string once = page1("    │ retained by the VE team               -> │    0  x        =          │",
                                 "    │ ANCHOR VEC                      ->                        │          │", recounted) +
                           kPage2;
  // No control file: no control strings anywhere, nor the blank that led to one at a line's end.
  std::string plain = once;
  // The order matters: taking out the bare \x1bP first would leave the longer patterns unmatched
  // and their blanks behind. The line ending in "incurred. \x1bP" thus becomes "incurred.", while
  // the blank after \x1bM stays because no pattern includes it.
  for (const char* code : {" \x1bP\r", "\x1bP \x1b&l0O", "\x1bP", "\x1bM"}) {
    const std::string_view c(code);
    // The first pattern includes the carriage return to match only at a line's end, so the return
    // has to be put back.
    const std::string_view kept = c.back() == '\r' ? "\r" : "";
    for (auto at = plain.find(c); at != std::string::npos; at = plain.find(c)) plain.replace(at, c.size(), kept);
  }
  EXPECT_EQ(file_bytes(folder.path() + "/REPORTS.TXT"), plain + plain);
  EXPECT_EQ(p.SES.CandCount, 0);
  ASSERT_EQ(station.runner.calls.size(), 2u) << "the sort program checked the working files before each report";
  EXPECT_EQ(station.runner.calls[0].arguments, (std::vector<std::string>{"--progress", "ACTIVE"}));
}

}  // namespace
}  // namespace koba::reports
