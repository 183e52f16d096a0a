// Form 610 byte for byte: an upgrade with the printer's control strings in their columns, what
// changes for a newcomer, the test print with every box and mark filled, the form on screen.
#include "certificates/form610.h"

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "frame/printer_setup.h"
#include "support/file_text.h"
#include "support/session_station.h"

namespace koba::certificates {
namespace {

const std::string k16(16, ' ');

// The printer's set-up and its alignment strings, as the control file below gives them.
const char kControlFile[] =
    "! the 610 printer\n"
    "LPINIT: <27>@\n"
    "LPI6: <27>2\n"
    "FCCALIGN1: <27>J<16>\n"
    "FCCALIGN3: <27>J<5>\n"
    "FCCALIGN4: <27>J<1>\n"
    "FCCALIGN8: <27>J<2>\n";
// Line 1: LPINIT (1-16), LPI6 (19-34), PORTRAIT (36-51, none), FCCALIGN1 (53-68), each with the
// blanks that fill its 16 columns.
const std::string kLine1 = "\x1b@" + std::string(14, ' ') + "  " + "\x1b" "2" + std::string(14, ' ') + " " + k16 + " " +
                           "\x1bJ\x10" + std::string(13, ' ');

// The form of John Baker, a Novice upgrading, line by line.
std::vector<std::string> upgrade_form() {
  // Index n - 1 holds form line n. Entries left alone stay empty, since a line of fields ends at
  // its last character; the lines that begin with a control string keep their trailing blanks.
  std::vector<std::string> lines(52);
  lines[0] = kLine1;
  lines[1] = "   BAKER                  JR        JOHN                   Q     07    04   60";
  lines[2] = k16;  // FCCALIGN2: none
  lines[3] = "   12 ELM ST                        DOVER                  DE        01234";
  lines[8] = "       XX                                      XX";  // holds a license; 4E
  lines[7] = "\x1bJ\x05" + std::string(13, ' ');
  lines[10] = "       XX";  // 4C
  lines[12] = "         JOHN BAKER";
  // The class is centred in the 16 columns from 60: "Novice" leaves 10 blanks, 5 on each side, so
  // it starts in column 65.
  lines[15] = "                                          KA1ABC                Novice";
  lines[17] = "                                             XX";  // item 6: N
  lines[19] = "                             W1OLD                               12    01   90";
  lines[25] = "\x1bJ\x01" + std::string(13, ' ');
  lines[26] = "                                                                 04    08   91";
  lines[27] = k16;
  lines[38] = "    ANCHOR VEC                       Q01";
  lines[41] = "           4/08/91         SPRINGFIELD, IL";
  lines[46] = "   ALICE B CARTER               K1ABC                                 4/08/91";
  lines[47] = k16;
  lines[48] = "   HIRAM P MAXIM SR             W1AW                                  4/08/91";
  lines[49] = k16;
  lines[50] = "                                N1XYZ                                 4/08/91";  // not registered
  lines[51] = "\x1bJ\x02" + std::string(13, ' ');
  return lines;
}

// A form as printed: a bare CR, its 52 lines, a closing CR.
std::string printed(const std::vector<std::string>& lines) {
  std::string out = "\r";
  for (const std::string& l : lines) out += l + "\r\n";
  return out + "\r";
}

// A station whose Form 610 printer writes to a file. The constructor writes the control file in a
// block of its own, so the stream is closed and its text written out before a test selects the
// printer.
struct Form610Test : frame::SessionStation {
  Form610Test() {
    { std::ofstream(file("FORM610.DEV")) << kControlFile; }
    p.DEF.Ctl610 = "FORM610";
    p.DEF.Port610 = "FCC610.TXT";
    examiner("K1ABC", "ALICE", "B", "CARTER");
    examiner("W1AW", "HIRAM", "P", "MAXIM", "SR");
  }
  // Fills in the candidate that upgrade_form() describes, so the two must change together. The
  // tests then alter and print p.HAM, and so rely on candidate() returning that buffer.
  void upgrade() {
    store::CandidateRecord& c = candidate("BAKER", "JOHN", "Q", "JR");
    c.BirthDate = platform::day_from_ymd(1960, 7, 4);
    c.Address = "12 ELM ST";
    c.City = "DOVER";
    c.State = "DE";
    // Held as a number, which has no leading zero; the form prints all five digits, 01234.
    c.Zip = 1234;
    c.Call = "KA1ABC";
    c.Class = "Novice";
    c.NewClass = "General";
    c.Item4C = "Y", c.Item4D = "N", c.Item4E = "Y", c.Item4F = "N", c.Item6 = "N";
    c.Item7B = platform::day_from_ymd(1990, 12, 1);
    c.Notes = "4C=\"JOHN BAKER\" 7A=\"W1OLD\"";
    c.VE610_1 = "K1ABC", c.VE610_2 = "W1AW", c.VE610_3 = "N1XYZ";
    c.SeqNo = 2;
  }
};

// Each case starts from the same upgrade, changes the buffer and names just the form lines
// expected to differ; the others must still match byte for byte.
TEST_F(Form610Test, ControlStringsInTheirSixteenColumnsAndTheBoxesThatApply) {
  struct Case {
    const char* what;
    std::function<void(frame::Program&)> change;
    std::map<int, std::string> lines;  // the lines that differ from the upgrade's
  } cases[] = {
      {"the upgrade", [](frame::Program&) {}, {}},
      {"a newcomer: 4C without its note, 7B without a date, item 6 yes, no ZIP",
       [](frame::Program& q) {
         q.HAM.Class = "None";
         q.HAM.Call = "";
         q.HAM.Item7B = 0;
         q.HAM.Item6 = "Y";
         q.HAM.Item4E = "N";
         q.HAM.Item4F = "Y";
         q.HAM.Zip = 0;
         q.HAM.Notes = "7A=\"W1OLD\"";
       },
       {{4, "   12 ELM ST                        DOVER                  DE"},
        {7, "       XX"},
        {9, ""},
        {13, "                                               XX"},
        {16, std::string(65, ' ') + "None"},  // "None" centred in the 16 columns from 60
        {18, "                                                      XX"},
        {20, ""}}},
  };
  for (const Case& c : cases) {
    upgrade();
    c.change(p);
    std::vector<std::string> lines = upgrade_form();
    for (const auto& [line, text] : c.lines) lines[static_cast<std::size_t>(line - 1)] = text;
    // FCC610 appends to its port, so a file left by the previous case would put two forms into the
    // comparison.
    std::filesystem::remove(file("FCC610.TXT"));
    frame::SETDEVICE(p, "610");
    ASSERT_TRUE(FCC610(p, p.HAM)) << c.what;
    EXPECT_EQ(file_bytes(file("FCC610.TXT")), printed(lines)) << c.what;
  }
}

TEST_F(Form610Test, TheTestPrintFillsEveryBoxAndMark) {
  upgrade();
  ASSERT_TRUE(FCC610TEST(p));
  // The control strings and session data are those of the upgrade, so just the lines with
  // candidate fields, boxes, marks and signers are replaced. Text too long for its field is cut:
  // the last name has 20 columns, which hold "VOID-" four times.
  std::vector<std::string> lines = upgrade_form();
  lines[1] = "   VOID-VOID-VOID-VOID-   VOID      VOID-VOID-VOID-V       X     04    08   99";
  lines[3] = "   VOID-VOID-VOID-VOID-VOID-VOID-VO VOID-VOID-VOID-VOID-   XX        99999";
  lines[6] = "       XX                                      XX";
  lines[8] = "       XX                                      XX";
  lines[10] = "       XX";
  lines[12] = "         VOID-VOID-VOID-VOID-VOID-VOID-VOID-   XX";
  lines[15] = "                                          XVOIDX           VOID-VOID-VOID-V";
  lines[17] = "                                             XX       XX";
  lines[19] = "                             VOID-VOID-VOID-VOID-VOID-VOID-VOI   04    08   99";
  for (int mark = 31; mark <= 36; ++mark) lines[static_cast<std::size_t>(mark - 1)] = "    X";
  for (int signer : {47, 49, 51}) {
    lines[static_cast<std::size_t>(signer - 1)] =
        "   VOID-VOID-VOID-V X VOID-V    XVOIDX                                4/08/91";
  }
  EXPECT_EQ(file_bytes(file("FCC610.TXT")), printed(lines));
  EXPECT_EQ(p.HAM.LastName.trimmed(), "BAKER") << "the candidate is back in the buffer";
}

TEST_F(Form610Test, TheAlignmentPageMarksEveryBoxWithTheFormsControlStringsAndSaysWhatItUses) {
  { std::ofstream(file("FORM610.DEV"), std::ios::app) << "610LEFT: soon\n610TOP: -0.1in\n"; }
  // With the name of the control file emptied, the caption can name FORM610.DEV only if
  // FCC610ALIGN selects the printer itself.
  p.gCtlFile.clear();
  ASSERT_TRUE(FCC610ALIGN(p));
  std::vector<std::string> lines;
  const std::string text = file_bytes(file("FCC610.TXT"));
  // Splits at each CR LF. The closing CR has no line feed after it, so the search finds nothing
  // there and the loop ends without taking it for a line.
  for (std::size_t at = 1; at < text.size();) {  // after the bare CR
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  // 52 + 1 + 5: the caption has four fixed lines and one more for the unreadable 610LEFT.
  ASSERT_EQ(lines.size(), 58u) << "the form's 52 lines, a blank one, the caption";
  EXPECT_EQ(lines[0], kLine1) << "the printer's set-up and first alignment string as on the form";
  // A mark is as wide as its field: 20 columns for the last name, [] for a field of two, and a
  // lone X for the single column of the middle initial.
  EXPECT_EQ(lines[1], "   [==================]   [==]      [==============]       X     []    []   []");
  EXPECT_EQ(lines[6], "       []                                      []");
  EXPECT_EQ(lines[7], "\x1bJ\x05" + std::string(13, ' '));
  EXPECT_EQ(lines[30], "    X") << "the marks of items 8 to 13";
  EXPECT_EQ(lines[53], "FORM 610 ALIGNMENT PAGE: [===] and X mark where each field of the form prints.");
  // An inch is 72 points, so -0.1 in is -7.2 pt. The unreadable 610LEFT is passed over, and left
  // stands at 0.25 in, or 18 pt.
  EXPECT_EQ(lines[55], "A PDF's grid lies now at top -0.10 in (-7.2 pt), left 0.25 in (18 pt).");
  EXPECT_EQ(lines[56], "Move it with 610TOP and 610LEFT in FORM610.DEV (as 0.3in or -2pt).");
  EXPECT_EQ(lines[57], "610LEFT in FORM610.DEV is no length in inches or points: not used.");
  EXPECT_EQ(text.back(), '\r') << "and the closing CR";
}

TEST_F(Form610Test, OnScreenAsItWillPrint) {
  upgrade();
  p.HAM.Verified = "N";
  draw_fcc610_view(p, p.HAM);
  const screen::Screen& s = p.screen();
  EXPECT_EQ(s.text(1), "    2                         APPLICATION FORM 610                              ");
  EXPECT_EQ(s.text(3), "║ BAKER                    JR        JOHN                   Q     07 - 04 - 60 ║");
  EXPECT_EQ(s.text(4), "║ 12 ELM ST                          DOVER                  DE        01234    ║");
  // B and not A, because the candidate holds a class. Each letter has its own place: 4D is "N",
  // which leaves a gap between C and E.
  EXPECT_EQ(s.text(6), "║ Examination for Upgrade                         Item(s) 4:   B C   E         ║");
  EXPECT_EQ(s.text(8), "║ New Name: JOHN BAKER                             KA1ABC          Novice      ║");
  EXPECT_EQ(s.text(10), "║ 6 : NO        7A: W1OLD                                     7B: 12   01   90 ║");
  // The latest date is ten days after the exam date, 4/08/91.
  EXPECT_EQ(s.text(13), "║ A. Applicant qualified for: General     B. To VEC NO LATER THAN:   4/18/91   ║");
  EXPECT_EQ(s.text(15), "║ C. Volunteer Examiner Coordinator: ANCHOR VEC                       Q01      ║");
  EXPECT_EQ(s.text(17), "║ D. Exam Date:  4/08/91    E. Exam location: SPRINGFIELD, IL                  ║");
  EXPECT_EQ(s.text(19), "║ ALICE B CARTER                         K1ABC                       4/08/91   ║");
  EXPECT_EQ(s.text(21), "║                                        N1XYZ                       4/08/91   ║");
  EXPECT_EQ(s.text(23), "                      Credentials have not been verified!!                      ");
  EXPECT_EQ(s.text(24), "                           4C=\"JOHN BAKER\" 7A=\"W1OLD\"                           ");
  // A newcomer, without a 7B date.
  p.HAM.Class = "None";
  p.HAM.Item7B = 0;
  draw_fcc610_view(p, p.HAM);
  EXPECT_EQ(s.text(6), "║ Examination for New License                     Item(s) 4: A   C   E         ║");
  EXPECT_EQ(s.text(10), "║ 6 : NO        7A: W1OLD                                     7B: 0    0    0  ║");
}

}  // namespace
}  // namespace koba::certificates
