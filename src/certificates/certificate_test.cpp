// Certificates byte for byte (a Novice's upgrade, and what changes for an unverified candidate,
// a 1C exemption, no call sign, no ZIP, a long city), two in a row, the test print, the
// "CSCE-like data" listing over two pages and its end at Ctrl-Esc, the certificate on screen and
// as a PDF.
#include "certificates/certificate.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "support/file_text.h"
#include "support/pdf_text.h"
#include "support/session_station.h"

namespace koba::certificates {
namespace {

const std::string kStruck = std::string(65, ' ') + "XXXXXXXXXXXX";  // columns 66 to 77

// The certificate of the Novice who passed 3A and earned Tech, line by line.
const std::vector<std::string> kUpgrade = {
    "          SPRINGFIELD, IL              8 APR 1991                XXXXXXXXXXXX",
    kStruck,  // 1B
    kStruck,  // 1C
    kStruck,  // 1C exempt
    kStruck,  // 2
    "",       // 3A passed
    kStruck,  // 3B
    kStruck,  // 4A
    kStruck,  // 4B
    "",
    kStruck,  // Novice
    "",       // Tech
    kStruck,  // TechPlus
    kStruck,  // General
    kStruck,  // Advanced
    kStruck,  // Extra
    "",
    "                                                                       K1ABC",
    "",
    "   JOHN Q BAKER JR                     KA1ABC                          W1AW",
    "",
    "   12 ELM ST                                                           N1XYZ",
    "",
    "   DOVER                    DE         01234",
};

// A certificate as printed: a bare CR, its lines, line feeds up to line 33.
std::string printed(const std::vector<std::string>& lines) {
  // Fits a 24-line page only: 24 line feeds from the CRLF pairs and 9 after them make 33. A page
  // with more lines needs fewer at the end, so the alignment test builds its own expected text.
  std::string out = "\r";
  for (const std::string& l : lines) out += l + "\r\n";
  return out + "\r" + std::string(9, '\n');
}

// The tests work on the record buffer p.HAM: upgrade() fills it through candidate(), a test
// changes the fields it is about, and the call under test is given p.HAM.
struct CertificateTest : frame::SessionStation {
  // The base case behind kUpgrade. A test that changes a field here also changes the expected text
  // of the tests that start from it, the PDF and test print ones included.
  void upgrade() {
    store::CandidateRecord& c = candidate("BAKER", "JOHN", "Q", "JR");
    c.Call = "KA1ABC";
    c.Class = "Novice";
    c.Address = "12 ELM ST";
    c.City = "DOVER";
    c.State = "DE";
    // Stored as a number, so the leading zero is lost here; the certificate must print five
    // digits, 01234.
    c.Zip = 1234;
    c.Elements = {"Credit", "", "", "Credit", "Pass", "", "", ""};
    c.NewClass = "Tech";
    c.CsceVE1 = "K1ABC", c.CsceVE2 = "W1AW", c.CsceVE3 = "N1XYZ";
    c.Completed = "Y";
    c.CsceState = "Y";
  }
  std::string print_to(const char* port) {
    p.gPrintPort = port;
    EXPECT_TRUE(CSCE(p, p.HAM));
    return file_bytes(file(port[0] == '+' ? port + 1 : port));
  }
};

// Each case compares the whole file, so a change that disturbs another line fails too. The session
// place has 25 columns: a city is cut to 21 characters and ", IL" takes the other 4. "NORTH LITTLE
// ROCK AB CITY" cut at 21 ends in a blank, which is dropped before the comma. The long name must
// leave the call sign at column 40.
TEST_F(CertificateTest, LinesStruckOutWhereTheyDoNotApply) {
  struct Case {
    const char* what;
    std::function<void(frame::Program&)> change;
    std::map<int, std::string> lines;  // the lines that differ from the upgrade's
  } cases[] = {
      {"the upgrade", [](frame::Program&) {}, {}},
      {"not verified: every class line struck, the class kept",
       [](frame::Program& q) { q.HAM.Verified = "N"; },
       {{12, kStruck}}},
      {"1C by exemption", [](frame::Program& q) { q.HAM.Elements[2] = "Exempt"; }, {{4, ""}}},
      {"1C passed", [](frame::Program& q) { q.HAM.Elements[2] = "Pass"; }, {{3, ""}}},
      {"no call sign", [](frame::Program& q) { q.HAM.Call = ""; },
       {{20, "   JOHN Q BAKER JR                     NONE                            W1AW"}}},
      {"no ZIP", [](frame::Program& q) { q.HAM.Zip = 0; }, {{24, "   DOVER                    DE"}}},
      {"a city of 32 characters: cut so that the state shows",
       [](frame::Program& q) { q.SES.City = "NORTH SPRINGFIELD HEIGHTS CENTER"; },
       {{1, "          NORTH SPRINGFIELD HEI, IL    8 APR 1991                XXXXXXXXXXXX"}}},
      {"a city cut at a blank: no blank before the comma",
       [](frame::Program& q) { q.SES.City = "NORTH LITTLE ROCK AB CITY"; },
       {{1, "          NORTH LITTLE ROCK AB, IL     8 APR 1991                XXXXXXXXXXXX"}}},
      {"a name longer than its 35 columns",
       [](frame::Program& q) { q.HAM.FirstName = "BARTHOLOMEW", q.HAM.LastName = "VANDERBILT-HARRINGTON"; },
       {{20, "   BARTHOLOMEW Q VANDERBILT-HARRINGTO  KA1ABC                          W1AW"}}},
  };
  // upgrade() does not set Verified, so the cases after the unverified one rely on candidate() to
  // put it back.
  for (const Case& c : cases) {
    upgrade();
    // The city belongs to the session, which upgrade() does not touch. Without saving it here and
    // restoring it at the end of the loop, the long-name case would print the city of the case
    // before it.
    const store::Str<32> city = p.SES.City;
    c.change(p);
    std::vector<std::string> lines = kUpgrade;
    // The keys are certificate lines counted from 1, the vector counts from 0.
    for (const auto& [line, text] : c.lines) lines[static_cast<std::size_t>(line - 1)] = text;
    // CSCE appends even to a port without "+", so a file left by the case before would put two
    // certificates in the comparison.
    std::filesystem::remove(file("CERT.LST"));
    p.gPrintPort = "CERT.LST";
    EXPECT_TRUE(CSCE(p, p.HAM)) << c.what;
    EXPECT_EQ(file_bytes(file("CERT.LST")), printed(lines)) << c.what;
    p.SES.City = city;
  }
}

TEST_F(CertificateTest, TwoInARowAppendedTakeThirtyThreeLinesEach) {
  upgrade();
  // No "+" here, and the port is set once for both calls: the second certificate must still land
  // behind the first and not replace it.
  p.gPrintPort = "CSCE.TXT";
  ASSERT_TRUE(CSCE(p, p.HAM));
  ASSERT_TRUE(CSCE(p, p.HAM));
  const std::string both = file_bytes(file("CSCE.TXT"));
  EXPECT_EQ(both, printed(kUpgrade) + printed(kUpgrade));
  // Counts the line feeds apart from printed(), so a wrong fill in that helper cannot hide: two
  // forms of 33 lines are 66.
  EXPECT_EQ(std::count(both.begin(), both.end(), '\n'), 66);
}

TEST_F(CertificateTest, TheTestPrintFillsEveryFieldAndStrikesEveryLine) {
  // CSCETEST takes its port from the certificate printer's setting, not from gPrintPort, which is
  // why the test sets only this one and checks gPrintPort afterwards.
  p.DEF.PortCsce = "CSCE.TXT";
  // A real candidate is in the buffer and on file before the test print, so the checks at the end
  // can tell whether the placeholder stayed behind in p.HAM.
  upgrade();
  ASSERT_TRUE(p.VICTIMS().add());
  ASSERT_TRUE(CSCETEST(p));
  std::vector<std::string> lines(24, kStruck);
  lines[0] = "          SPRINGFIELD, IL              8 APR 1991                XXXXXXXXXXXX";
  for (int empty : {10, 17, 19, 21, 23}) lines[static_cast<std::size_t>(empty - 1)] = "";
  lines[17] = "                                                                       XVOIDX";
  // The names fill their field to the last column: 16 characters, a blank, the initial, a blank
  // and 16 more make 35, columns 4 to 38. One blank is left before the call sign at column 40.
  lines[19] = "   VOID-VOID-VOID-V X VOID-VOID-VOID-V XVOIDX                          XVOIDX";
  lines[21] = "   VOID-VOID-VOID-VOID-VOID-VOID-VO                                    XVOIDX";
  lines[23] = "   VOID-VOID-VOID-VOID-     XX         99999";
  EXPECT_EQ(file_bytes(file("CSCE.TXT")), printed(lines));
  EXPECT_EQ(p.gPrintPort.trimmed(), "+CSCE.TXT") << "the certificate printer's port";
  EXPECT_EQ(p.HAM.LastName.trimmed(), "BAKER") << "the candidate is back in the buffer";
  // The placeholder has 3A struck out, so "Pass" here can only be the candidate's own value.
  EXPECT_EQ(p.HAM.Elements[4].trimmed(), "Pass");
}

// Prints the page twice from the same settings: as text, to check the marks and the caption byte
// for byte, and as a PDF, to check that the offsets from the control file really move the marks.
TEST_F(CertificateTest, TheAlignmentPageMarksEveryFieldOnTheGridAtTheOffsetsInForce) {
  { std::ofstream(file("LASER.DEV")) << "CSCETOP: 0.5in\nCSCELEFT: 7.2 pt\n610TOP: 1in\n"; }
  p.DEF.CtlCsce = "LASER";
  p.DEF.PortCsce = "ALIGN.TXT";
  p.gCtlFile.clear();
  // Twelve columns with its brackets, the same 66 to 77 that the twelve "X" take.
  const std::string bar12 = "[" + std::string(10, '=') + "]";
  // 24 lines of the form, a blank one and four of caption. Every line starts as a strike-out mark,
  // and those that hold something else are overwritten below.
  std::vector<std::string> lines(29, std::string(65, ' ') + bar12);
  // The marks show full field widths: 25 columns for the place (11 to 35), 11 for the date (39 to
  // 49). A one-digit day leaves the first date column blank, so the "8" of 8 APR 1991 prints at
  // column 40.
  lines[0] = std::string(10, ' ') + "[" + std::string(23, '=') + "]   [" + std::string(9, '=') + "]" +
             std::string(16, ' ') + bar12;
  for (int empty : {10, 17, 19, 21, 23, 25}) lines[static_cast<std::size_t>(empty - 1)] = "";
  lines[17] = std::string(71, ' ') + "[====]";
  lines[19] = "   [" + std::string(33, '=') + "] [====]" + std::string(26, ' ') + "[====]";
  lines[21] = "   [" + std::string(30, '=') + "]" + std::string(36, ' ') + "[====]";
  // A mark is as wide as its field, so the two-column state has room for the brackets alone.
  lines[23] = "   [" + std::string(18, '=') + "]     []         [===]";
  lines[25] = "CSCE ALIGNMENT PAGE: [===] and X mark where each field of the form prints.";
  lines[26] = "Print it on plain paper and hold it over the stock against the light.";
  // The caption gives each offset in both units at 72 points to the inch, whichever the control
  // file used: 0.5in is 36 pt, 7.2 pt is 0.10 in. 610TOP belongs to another form and must not show
  // up here.
  lines[27] = "A PDF's grid lies now at top 0.50 in (36 pt), left 0.10 in (7.2 pt).";
  lines[28] = "Move it with CSCETOP and CSCELEFT in LASER.DEV (as 0.3in or -2pt).";
  std::string expected = "\r";
  for (const std::string& l : lines) expected += l + "\r\n";
  // 29 lines and 4 line feeds make the 33 of one form.
  expected += "\r" + std::string(4, '\n');  // to line 33, as a certificate
  ASSERT_TRUE(CSCEALIGN(p));
  EXPECT_EQ(file_bytes(file("ALIGN.TXT")), expected);
  // As a PDF: each mark where the grid at these offsets puts it.
  p.DEF.PortCsce = "ALIGN.PDF";
  p.gCtlFile.clear();
  ASSERT_TRUE(CSCEALIGN(p));
  const std::vector<PdfPage> pages = read_pdf_words(file("ALIGN.PDF"));
  ASSERT_EQ(pages.size(), 1u);
  // The same offsets as in LASER.DEV, in points.
  const PdfGrid grid{.top = 36, .left = 7.2};
  // A mark contains no blank, so the PDF reader returns it as one word and its position can be
  // checked by line and column.
  expect_word_at(pages[0], "[" + std::string(23, '=') + "]", 1, 11, grid);
  expect_word_at(pages[0], "[" + std::string(33, '=') + "]", 20, 4, grid);
  expect_word_at(pages[0], "[]", 24, 29, grid);
  expect_word_at(pages[0], "[===]", 24, 40, grid);
  int strikes = 0;
  for (const PdfWord& w : pages[0].words) strikes += w.text == bar12 ? 1 : 0;
  // Nine element lines (1 to 9, with 1C by exemption on its own) and six class lines (11 to 16).
  EXPECT_EQ(strikes, 15) << "one for each element and class line a certificate may strike out";
}

// ---- the "CSCE-like data" listing ----

const std::vector<std::string> kAdamsBlock = {
    "           Session Location                    Date             Element Status",
    "      SPRINGFIELD, IL                         8 APR 1991       Passed 1A 5 wpm",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "   1   JANE ADAMS                            NONE              XXXXXXXXXXXXXXXXX",
    "       4 OAK AVE                                               Passed element 2",
    "       DOVER                  DE                               XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                   VE #1   K1ABC                               XXXXXXXXXXXXXXXXX",
    "                   VE #2   W1AW                                XXXXXXXXXXXXXXXXX",
    "                   VE #3   N1XYZ",
    "                                                                 License Earned",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                                                                  Technician",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "================================================================================",
};
// The unverified candidate: the warning stands at the left, yet General is still shown as earned,
// where a certificate would strike it out. The 1C exemption prints as "Physicians cert." on the
// fifth line, apart from a 1C pass. The notes stop after "by", so they do not run into the status
// column at 64; the rest of the text is not printed.
const std::vector<std::string> kBakerBlock = {
    "           Session Location                    Date             Element Status",
    "      SPRINGFIELD, IL                         8 APR 1991       XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "   2   JOHN Q BAKER JR                       KA1ABC            Physicians cert.",
    "       12 ELM ST                                               XXXXXXXXXXXXXXXXX",
    "       DOVER                  DE         01234                 Passed element 3A",
    "                                                               Passed element 3B",
    "                   VE #1   K1ABC                               XXXXXXXXXXXXXXXXX",
    "                   VE #2   W1AW                                XXXXXXXXXXXXXXXXX",
    "                   VE #3   N1XYZ",
    "                                                                 License Earned",
    "       Credentials have not been verified!!                    XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "Photo ID seen at the door; the license is on its way to us by  XXXXXXXXXXXXXXXXX",
    "                                                                    General",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "================================================================================",
};
// Sequence number 0 prints as blanks. 1C was passed here, so it shows on the fourth line and the
// exemption line below it stays struck out.
const std::vector<std::string> kClarkBlock = {
    "           Session Location                    Date             Element Status",
    "      SPRINGFIELD, IL                         8 APR 1991       XXXXXXXXXXXXXXXXX",
    "                                                               Passed 1B 13 wpm",
    "                                                               Passed 1C 20 wpm",
    "       ED CLARK                              N1ED              XXXXXXXXXXXXXXXXX",
    "       9 PINE RD                                               XXXXXXXXXXXXXXXXX",
    "       SMYRNA                 DE         19977                 XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                   VE #1   K1ABC                               Passed element 4A",
    "                   VE #2   W1AW                                Passed element 4B",
    "                   VE #3   N1XYZ",
    "                                                                 License Earned",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                                                                     Extra",
    "================================================================================",
};
// A two-digit sequence number grows to the left, so the names stay in one column. Last in name
// order, this block is the one that opens the second page.
const std::vector<std::string> kDavisBlock = {
    "           Session Location                    Date             Element Status",
    "      SPRINGFIELD, IL                         8 APR 1991       XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "  12   AMY DAVIS                             KB1AMY            XXXXXXXXXXXXXXXXX",
    "       1 MILL LN                                               XXXXXXXXXXXXXXXXX",
    "       DOVER                  DE         19901                 Passed element 3A",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                   VE #1   K1ABC                               XXXXXXXXXXXXXXXXX",
    "                   VE #2   W1AW                                XXXXXXXXXXXXXXXXX",
    "                   VE #3   N1XYZ",
    "                                                                 License Earned",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                                                               XXXXXXXXXXXXXXXXX",
    "                                                                    Advanced",
    "                                                               XXXXXXXXXXXXXXXXX",
    "================================================================================",
};

// Adds no carriage return or fill, unlike printed(): up to three blocks share a page, so the page
// framing is written out in each test.
std::string block(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

struct ListingTest : CertificateTest {
  // Record numbers by last name, filled in by due(), so the tests need not assume how the file
  // numbers its records.
  std::map<std::string, store::RecNo> recno;
  // Four completed candidates with a certificate due, added out of order, and two without.
  ListingTest() {
    // Added first but last in name order, so a listing in record order would fail.
    due("DAVIS", "AMY", "", "", 12, "KB1AMY", "1 MILL LN", "DOVER", 19901, {"", "", "", "", "Pass", "", "", ""},
        "Advanced");
    due("CLARK", "ED", "", "", 0, "N1ED", "9 PINE RD", "SMYRNA", 19977,
        {"", "Pass", "Pass", "", "", "", "Pass", "Pass"}, "Extra");
    due("ADAMS", "JANE", "", "", 1, "", "4 OAK AVE", "DOVER", 0, {"Pass", "", "", "Pass", "", "", "", ""}, "Tech");
    // EVANS and FOX each meet one of the two conditions and miss the other: a due certificate
    // without completion, and completion with the certificate no longer due. A listing that
    // checked only one of them would print an extra block.
    candidate("EVANS", "EVE").CsceState = "Y";  // not completed yet
    // EXPECT and not ASSERT, because googletest's fatal assertions cannot be used in a
    // constructor.
    EXPECT_TRUE(p.VICTIMS().add());
    candidate("FOX", "FAY").CsceState = "P";  // printed already
    p.HAM.Completed = "Y";
    EXPECT_TRUE(p.VICTIMS().add());
    due("BAKER", "JOHN", "Q", "JR", 2, "KA1ABC", "12 ELM ST", "DOVER", 1234,
        {"", "", "Exempt", "", "Pass", "Pass", "", ""}, "General", "N",
        "Photo ID seen at the door; the license is on its way to us by post, see the FCC");
  }
  // Files one completed candidate with a certificate due. It returns void because ASSERT_TRUE
  // needs that, so the constructor can leave the fatal check to it. The elements come in the order
  // 1A, 1B, 1C, 2, 3A, 3B, 4A, 4B.
  void due(const char* last, const char* first, const char* mi, const char* suffix, store::Byte seq, const char* call,
           const char* address, const char* city, store::Long zip, std::array<const char*, 8> elements,
           const char* earned, const char* verified = "Y", const char* notes = "") {
    store::CandidateRecord& c = candidate(last, first, mi, suffix);
    c.SeqNo = seq;
    c.Call = call;
    c.Address = address;
    c.City = city;
    c.State = "DE";
    c.Zip = zip;
    for (std::size_t i = 0; i < 8; ++i) c.Elements[i] = elements[i];
    c.NewClass = earned;
    c.Verified = verified;
    c.Notes = notes;
    c.CsceVE1 = "K1ABC", c.CsceVE2 = "W1AW", c.CsceVE3 = "N1XYZ";
    c.Completed = "Y";
    c.CsceState = "Y";
    ASSERT_TRUE(p.VICTIMS().add());
    // Read straight after add(), while the file still stands on the new record.
    recno[last] = p.VICTIMS().recno();
  }
};

TEST_F(ListingTest, ThreeBlocksToAPageNeverSplit) {
  // No "+", so the earlier listing written on the next line must be gone afterwards.
  p.gPrintPort = "LISTING.LST";
  { std::ofstream(file("LISTING.LST"), std::ios::binary) << "an earlier listing\r\n"; }
  // Never filed, so this name survives only if the listing leaves p.HAM alone while it reads the
  // candidates.
  p.HAM.LastName = "IN THE BUFFER";
  const Listing listing = CSCEDATA(p);
  // Both pages come to 66 line feeds: three blocks of 19 are 57 and 9 more fill the page; the
  // single block on the second page needs 47.
  EXPECT_EQ(file_bytes(file("LISTING.LST")),
            "\r"  // its own document: the file starts afresh
            "\r" + block(kAdamsBlock) + block(kBakerBlock) + block(kClarkBlock) + "\r" + std::string(9, '\n') + "\r" +
                "\r" + block(kDavisBlock) + "\r" + "\r" + std::string(47, '\n') + "\r");
  // In the order printed, by last name, not in record order: DAVIS was added first and comes last.
  EXPECT_EQ(listing.printed,
            (std::vector<store::RecNo>{recno["ADAMS"], recno["BAKER"], recno["CLARK"], recno["DAVIS"]}));
  EXPECT_FALSE(listing.aborted);
  EXPECT_TRUE(listing.delivered);
  EXPECT_EQ(p.HAM.LastName.trimmed(), "IN THE BUFFER");
}

TEST_F(ListingTest, CtrlEscEndsItAndOnlyThePrintedBlocksAreTold) {
  p.gPrintPort = "+LISTING.LST";
  // The key is waiting before the listing starts. It is acted on only between blocks, so the first
  // block still prints whole and the second is not begun.
  station.term.keys("Ctrl-Esc");
  const Listing listing = CSCEDATA(p);
  // The page that was cut short is still filled up to 66 lines: 19 of the block and 47 line feeds.
  EXPECT_EQ(file_bytes(file("LISTING.LST")), "\r\r" + block(kAdamsBlock) + "\r" + std::string(47, '\n') + "\r");
  EXPECT_EQ(listing.printed, std::vector<store::RecNo>{recno["ADAMS"]});
  EXPECT_TRUE(listing.aborted);
}

// ---- on screen and as a PDF ----

TEST_F(CertificateTest, OnScreenInItsFrameWithTheWarningAndTheNotesBelow) {
  upgrade();
  p.HAM.SeqNo = 2;
  p.HAM.Elements = {"", "", "", "", "Pass", "", "", ""};
  p.HAM.NewClass = "General";
  // On screen an unverified candidate's class still shows (GENERAL on row 15), unlike on the
  // printed certificate; the warning on row 23 tells the difference.
  p.HAM.Verified = "N";
  p.HAM.Notes = "Photo ID seen at the door";
  // Put there before the view is drawn, so the check of row 25 shows that drawing stops at row 24.
  p.screen().put(25, 1, "STATUS ROW", screen::kNormal);
  draw_csce_view(p, p.HAM);
  const screen::Screen& s = p.screen();
  std::string top = "╔";
  // 78 bars and the two corners make the 80 columns of the screen.
  for (int i = 0; i < 78; ++i) top += "═";
  EXPECT_EQ(s.text(1), top + "╗");
  EXPECT_EQ(s.text(2), "║   2                        ANCHOR VEC                                        ║");
  EXPECT_EQ(s.text(3), "║        CERTIFICATE OF SUCCESSFUL COMPLETION OF EXAMINATION                   ║");
  EXPECT_EQ(s.text(4), "║ Test Site: SPRINGFIELD, IL            Test Date:  4/08/91                    ║");
  EXPECT_EQ(s.text(7), "║ You have passed the telegraphy and/or written element(s)    Passed element 3A║");
  EXPECT_EQ(s.text(12), "║ this Certificate validates temporary operation with the                      ║");
  EXPECT_EQ(s.text(15), "║ THIS CERTIFICATE IS NOTE A LICENSE, PERMIT, OR ANY OTHER         GENERAL     ║");
  EXPECT_EQ(s.text(19), "║ JOHN Q BAKER JR                       KA1ABC  VE # 1 ________________  K1ABC ║");
  EXPECT_EQ(s.text(21), "║ DOVER                  DE  01234              VE # 3 ________________  N1XYZ ║");
  EXPECT_EQ(s.text(23), "                      Credentials have not been verified!!                      ");
  // The warning has 36 characters, centred in 80 columns with 22 blanks on each side, so column 23
  // is its first letter.
  EXPECT_TRUE(s.at(23, 23).attr.blink);
  EXPECT_EQ(s.text(24), "                           Photo ID seen at the door                            ");
  EXPECT_EQ(s.text(25).substr(0, 10), "STATUS ROW") << "the status row is left alone";
  p.HAM.Verified = "Y";
  p.HAM.Call = "";
  // Drawn again over the unverified view: row 23 has to be cleared, or the old warning would stand
  // under a verified candidate. A missing call sign reads "None" here and "NONE" in print.
  draw_csce_view(p, p.HAM);
  EXPECT_EQ(s.text(19), "║ JOHN Q BAKER JR                       None    VE # 1 ________________  K1ABC ║");
  EXPECT_EQ(s.text(23), std::string(80, ' '));
}

TEST_F(CertificateTest, APdfPageWithEveryFieldOnThePrintersGrid) {
  upgrade();
  // The port's file name, ending in .PDF, is all that makes this a PDF; the call is the same as
  // for a text file.
  p.gPrintPort = "BAKER.PDF";
  ASSERT_TRUE(CSCE(p, p.HAM));
  const std::vector<PdfPage> pages = read_pdf_words(file("BAKER.PDF"));
  ASSERT_EQ(pages.size(), 1u);
  const PdfPage& page = pages[0];
  // 612 by 792 points is 8.5 by 11 inches, US Letter.
  EXPECT_DOUBLE_EQ(page.width, 612);
  EXPECT_DOUBLE_EQ(page.height, 792);
  // Words are split at blanks, so the comma belongs to the word. No grid is given, so the
  // positions are those without the offsets of the alignment test: certificate line, then column.
  expect_word_at(page, "SPRINGFIELD,", 1, 11);
  expect_word_at(page, "APR", 1, 42);
  expect_word_at(page, "K1ABC", 18, 72);
  expect_word_at(page, "JOHN", 20, 4);
  expect_word_at(page, "KA1ABC", 20, 40);
  expect_word_at(page, "12", 22, 4);
  expect_word_at(page, "DE", 24, 29);
  expect_word_at(page, "01234", 24, 40);
  int struck = 0;
  for (const PdfWord& w : page.words) struck += w.text == "XXXXXXXXXXXX" ? 1 : 0;
  // Of the 15 lines that can be struck out, two stay open.
  EXPECT_EQ(struck, 13) << "every line but 3A and Tech";
}

}  // namespace
}  // namespace koba::certificates
