// The mail-merge files: the invitation selections, the separators of the REPORTS control file
// (a carriage return, a comma and a blank, none), values holding a separator, a quote or a line
// break, the row of field names, dates not set, the passed-elements phrase, a long record kept
// on its line, and the notice that counts the records.
#include "examiners/letters.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/dates.h"
#include "support/file_text.h"
#include "frame/messages.h"
#include "support/folder_station.h"

namespace koba::examiners {
namespace {

using platform::day_from_ymd;

// The two exams are a week apart, so the examiners' deadline, seven days before the next one, is
// June 10 as well. The same date therefore appears twice in the expected records, as LastDate and
// as AnswerBy.
const store::Long kLastExam = day_from_ymd(1995, 6, 10);
const store::Long kNextExam = day_from_ymd(1995, 6, 17);

// The fixture stores one session with K1ABC as its examiner, and three registered examiners: a
// regular who was not there, one who was there but is no regular, and one who is neither. Each
// selection therefore gives a different list.
struct LettersTest : app::FolderStationTest {
  LettersTest() : FolderStationTest(day_from_ymd(1995, 6, 12)) {}
  void SetUp() override {
    FolderStationTest::SetUp();
    p().SESSION().clear();
    p().SES.Date = kLastExam;
    p().SES.Letter = "A";
    p().SES.VeCount = 1;
    p().SES.VeCall[0] = "K1ABC";
    ASSERT_TRUE(p().SESSION().add());
    // The last session is 0, so the record begins with an empty field; the ZIP needs its leading
    // zero back.
    examiner("W1AW", "HIRAM", "P", "MAXIM", "Y", 0, "225 MAIN ST", "NEWINGTON", "CT", 6111);
    // The comma in the address makes this value need quotes when a comma separates the fields.
    examiner("K1ABC", "ALICE", "B", "CARTER", "N", kLastExam, "1 ELM ST, APT 2", "BOSTON", "MA", 2101);
    // No middle initial: the full name must come out with a single blank, NED YATES.
    examiner("N1XYZ", "NED", "", "YATES", "N", 0, "9 OAK RD", "HARTFORD", "CT", 6101);
    p().gLastExamDate = kLastExam;
    p().gLastExamLetter = "A";
    p().gNextExamDate = kNextExam;
    // Gives June 10 for the examiners and May 27 for the candidates.
    SETRSVP(p());
  }
  // Registers one examiner through the program's own buffer, cleared first so that nothing of the
  // one before stays in it.
  void examiner(const char* call, const char* first, const char* mi, const char* last, const char* notify,
                store::Long last_session, const char* address, const char* city, const char* state, int zip) {
    p().VEINFO().clear();
    p().VES.Call = call;
    p().VES.FirstName = first;
    p().VES.MI = mi;
    p().VES.LastName = last;
    p().VES.Notify = notify;
    p().VES.LastSesDate = last_session;
    p().VES.Address = address;
    p().VES.City = city;
    p().VES.State = state;
    p().VES.Zip = zip;
    ASSERT_TRUE(p().VEINFO().add());
  }
  // The REPORTS control file with these lines.
  void separators(const std::string& lines) {
    // The stream is a temporary, closed at the end of this statement, so the lines are in the file
    // before a writer asks for them.
    std::ofstream(folder.path() + "/MERGE.DEV") << lines;
    p().DEF.CtlReport = "MERGE";
    // A test may write this file twice under the same name, so the current control file name is
    // emptied along with each rewrite.
    p().gCtlFile.clear();
  }
  // Read as bytes, so the expected texts include the carriage return and line feed at the end of
  // each line.
  std::string file(std::string_view name) { return file_bytes(folder.path() + "/" + std::string(name)); }
};

// The long dates hold commas themselves, so they are quoted here just like the address.
const std::string kAlice =
    "\"June 10, 1995\",\"Saturday, June 17, 1995\",\"Saturday, June 10, 1995\",ALICE B CARTER,K1ABC,"
    "\"1 ELM ST, APT 2\",BOSTON MA 02101,ALICE\r\n";
// The leading comma is the empty LastDate of an examiner with no session.
const std::string kHiram =
    ",\"Saturday, June 17, 1995\",\"Saturday, June 10, 1995\",HIRAM P MAXIM,W1AW,225 MAIN ST,NEWINGTON CT 06111,"
    "HIRAM\r\n";
const std::string kNed =
    ",\"Saturday, June 17, 1995\",\"Saturday, June 10, 1995\",NED YATES,N1XYZ,9 OAK RD,HARTFORD CT 06101,NED\r\n";

TEST_F(LettersTest, TheInvitationSelectionsWithACommaAndABlankBetweenFields) {
  // The blank after the comma is trimmed, so the expected records have a bare comma. No RECORDSEP
  // is given, so nothing stands before the line end.
  separators("FIELDSEP: , \n");
  const struct {
    Invite selection;
    std::string bytes;  // examiners in call-sign order
  } cases[] = {
      {Invite::RegularsAndLastExam, kAlice + kHiram},  // the regular and the last exam's examiner
      {Invite::RegularsOnly, kHiram},
      {Invite::LastExamOnly, kAlice},
      {Invite::Everyone, kAlice + kNed + kHiram},
  };
  // All four selections write the same file, so a match also shows that nothing of the previous
  // list is left in it.
  for (const auto& c : cases) {
    INVITEVE(p(), c.selection);
    EXPECT_EQ(file(kInviteFile), c.bytes) << "selection " << static_cast<int>(c.selection);
  }
}

TEST_F(LettersTest, TheLastExamStillCurrentHasItsExaminersInTheWorkingFile) {
  separators("FIELDSEP: , \n");
  p().gSesDate = kLastExam;
  p().gSesLetter = "A";
  // The working file names N1XYZ while the stored session names K1ABC, so the result tells which
  // of the two sources was read.
  p().ATT.Call = "N1XYZ";
  p().ATT.SesDate = kLastExam;
  p().ATT.SesLetter = "A";
  ASSERT_TRUE(p().ATTVE().add());
  INVITEVE(p(), Invite::LastExamOnly);
  EXPECT_EQ(file(kInviteFile), kNed) << "not K1ABC of the record, which the merge has not written yet";
  EXPECT_EQ(p().SES.Date, kLastExam);
  EXPECT_EQ(p().SES.Letter.str(), "A") << "the current session's record is in the buffer again";
}

TEST_F(LettersTest, WithCarriageReturnsEveryFieldIsALineAndWithoutSeparatorsTheyRunOn) {
  // With carriage returns a comma is no separator, so the dates and the address stay unquoted.
  separators("FIELDSEP: <13>\nRECORDSEP: <13>\n");
  INVITEVE(p(), Invite::LastExamOnly);
  EXPECT_EQ(file(kInviteFile),
            "June 10, 1995\r\nSaturday, June 17, 1995\r\nSaturday, June 10, 1995\r\nALICE B CARTER\r\nK1ABC\r\n"
            "1 ELM ST, APT 2\r\nBOSTON MA 02101\r\nALICE\r\n");
  // Empty separators must not cause quoting either. The empty LastDate leaves no trace, and the
  // line begins with the next exam date.
  separators("! no separators at all\n");
  INVITEVE(p(), Invite::RegularsOnly);
  EXPECT_EQ(file(kInviteFile),
            "Saturday, June 17, 1995Saturday, June 10, 1995HIRAM P MAXIMW1AW225 MAIN STNEWINGTON CT 06111HIRAM\r\n");
}

TEST_F(LettersTest, TheThankYouListsOfTheCurrentSession) {
  separators("FIELDSEP: |\nRECORDSEP: ~\n");
  p().gSesDate = kLastExam;
  p().gSesLetter = "A";
  // Both are in the attendance file, although only K1ABC is in the stored session's list.
  for (const char* call : {"K1ABC", "W1AW"}) {
    p().ATTVE().clear();
    p().ATT.Call = call;
    p().ATT.SesDate = kLastExam;
    p().ATT.SesLetter = "A";
    ASSERT_TRUE(p().ATTVE().add());
  }
  // The numbers in passed are indexes into Elements. Call is never set, which gives the empty
  // field between name and address.
  auto candidate = [&](const char* last, const char* first, const char* cls, const char* new_class, const char* eff,
                       std::vector<int> passed, const char* address) {
    p().VICTIMS().clear();
    p().HAM.SesDate = kLastExam;
    p().HAM.SesLetter = "A";
    p().HAM.LastName = last;
    p().HAM.FirstName = first;
    p().HAM.Class = cls;
    p().HAM.NewClass = new_class;
    p().HAM.EffClass = eff;
    for (int e : passed) p().HAM.Elements[static_cast<std::size_t>(e)] = "Pass";
    p().HAM.Address = address;
    p().HAM.City = "DOVER";
    p().HAM.State = "DE";
    p().HAM.Zip = 19901;
    ASSERT_TRUE(p().VICTIMS().add());
  };
  // A first licence: the class goes from None to Novice, so the Upgrade field is filled.
  candidate("ADAMS", "ANN", "None", "Novice", "Novice", {3}, "1 FIRST ST");
  // Passed a code and a written element but got no new class, so Passed has a phrase and Upgrade
  // stays empty.
  candidate("BAKER", "BOB", "Novice", "None", "Novice", {0, 4}, "2 SECOND ST");
  // A name and address long enough that the record runs past 255 characters: one line all the
  // same, or the merge would make a letter of its second half.
  const std::string long_address(32, 'X');
  // Passes the 20 WPM code and all five written elements, which gives the longest phrase.
  candidate("CARPENTERWRIGHTSMITH", "CHRISTOPHERJAMES", "Tech", "Extra", "Extra", {2, 3, 4, 5, 6, 7},
            long_address.c_str());
  // W1AW is registered with last session 0 but is thanked for June 10, as the date comes from the
  // attendance record. The comma in the address needs no quotes between bars.
  THANKSVE(p());
  EXPECT_EQ(file(kExaminerThanksFile),
            "June 10, 1995|Saturday, June 17, 1995|Saturday, June 10, 1995|ALICE B CARTER|K1ABC|1 ELM ST, APT 2|"
            "BOSTON MA 02101|ALICE~\r\n"
            "June 10, 1995|Saturday, June 17, 1995|Saturday, June 10, 1995|HIRAM P MAXIM|W1AW|225 MAIN ST|"
            "NEWINGTON CT 06111|HIRAM~\r\n");
  p().gCandRsvpDate = 0;  // not set: an empty field
  THANKSVICTIM(p());
  // The two bars at the end enclose the empty AnswerBy field.
  const std::string head = "June 10, 1995|Saturday, June 17, 1995||";
  const std::string long_line = head + "CHRISTOPHERJAMES CARPENTERWRIGHTSMITH||" + long_address +
                                "|DOVER DE 19901|CHRISTOPHERJAMES|Technician|Amateur Extra|";
  EXPECT_EQ(file(kCandidateThanksFile),
            head + "ANN ADAMS||1 FIRST ST|DOVER DE 19901|ANN|None|Novice|Novice written element|Novice~\r\n" +
                head + "BOB BAKER||2 SECOND ST|DOVER DE 19901|BOB|Novice|None|5 WPM code, and the Technician written element|~\r\n" +
                long_line +
                "20 WPM code, and the Novice, Technician, General, Advanced and Amateur Extra written elements|Extra~\r\n");
}

TEST_F(LettersTest, QuotesWhatWouldShiftAFieldNamesTheFieldsWhenAskedAndCountsTheRecords) {
  separators("FIELDSEP: ;\nRECORDSEP: |\nFIELDNAMES: Y\n");
  // Holds both a double quote and the field separator. The first name occurs in FullName and in
  // FirstName, so both are quoted.
  examiner("K1QQ", "JIM \"RED\"", "", "O'BRIEN-PENA", "Y", 0, "4 BAY RD; REAR", "SALEM", "MA", 1970);
  // Holds the record separator and a line feed; the line feed stays as it is inside the quotes.
  examiner("K1LF", "LEE", "", "FOX", "Y", 0, "5 ELM|UNIT 2\nGATE B", "SALEM", "MA", 1970);
  // The screen check and the key are queued before the call, because INVITEVE does not return
  // until its notice has been answered.
  term().then([](const screen::Screen& s) {
    EXPECT_TRUE(frame::shows(s, "INVITEVE.TXT: 3 records"));
    EXPECT_TRUE(frame::shows(s, frame::kDonePrompt));
  });
  term().keys("Enter");
  INVITEVE(p(), Invite::RegularsOnly);
  // Nothing left over means that the notice did take the Enter.
  EXPECT_EQ(term().leftover(), "");
  // The names row ends with the record separator as the records do, yet the notice above counts
  // only the three examiners.
  EXPECT_EQ(file(kInviteFile),
            "LastDate;NextExam;AnswerBy;FullName;Call;Address;CityStateZip;FirstName|\r\n"
            ";Saturday, June 17, 1995;Saturday, June 10, 1995;LEE FOX;K1LF;\"5 ELM|UNIT 2\nGATE B\";SALEM MA 01970;LEE|\r\n"
            ";Saturday, June 17, 1995;Saturday, June 10, 1995;\"JIM \"\"RED\"\" O'BRIEN-PENA\";K1QQ;\"4 BAY RD; REAR\";"
            "SALEM MA 01970;\"JIM \"\"RED\"\"\"|\r\n"
            ";Saturday, June 17, 1995;Saturday, June 10, 1995;HIRAM P MAXIM;W1AW;225 MAIN ST;NEWINGTON CT 06111;HIRAM|\r\n")
      << "the regulars in call-sign order, the names row first";
}

// Plain functions of their arguments, so no station is needed.
TEST(LetterTexts, DatesAndThePassedElementsPhrase) {
  EXPECT_EQ(long_date(day_from_ymd(1995, 6, 5)), "June 5, 1995");
  EXPECT_EQ(weekday_and_date(day_from_ymd(1995, 6, 5)), "Monday, June 5, 1995");
  EXPECT_EQ(long_date(0), "");
  const struct {
    std::vector<int> passed;  // element indexes: 0 1A, 1 1B, 2 1C, 3 2, 4 3A, 5 3B, 6 4A, 7 4B
    const char* phrase;
  } cases[] = {
      {{}, ""},
      {{3}, "Novice written element"},
      {{0}, "5 WPM code element"},
      {{0, 1}, "5 WPM code element"},
      {{2}, "20 WPM code element"},
      {{3, 4}, "Novice and Technician written elements"},
      {{3, 4, 5, 6, 7}, "Novice, Technician, General, Advanced and Amateur Extra written elements"},
      {{1, 3, 4}, "13 WPM code, and the Novice and Technician written elements"},
  };
  for (const auto& c : cases) {
    // Starts with all eight values blank, so only the listed elements count as passed.
    std::array<store::Str<8>, 8> elements{};
    for (int e : c.passed) elements[static_cast<std::size_t>(e)] = "Pass";
    EXPECT_EQ(passed_phrase(elements), c.phrase);
  }
}

TEST_F(LettersTest, TheDefaultAnswerDatesAndTheInvalidLastExam) {
  // Both dates come from the SETRSVP call in SetUp; the second one is in the month before the
  // exam.
  EXPECT_EQ(p().gVeRsvpDate, day_from_ymd(1995, 6, 10));
  EXPECT_EQ(p().gCandRsvpDate, day_from_ymd(1995, 5, 27));
  // The date still matches the stored session, so the letter alone makes the lookup fail.
  p().gLastExamLetter = "B";
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(frame::shows(s, "Invalid Session.")); });
  // Queued ahead to answer the error message, which VALIDEXAM shows before it returns 0.
  term().keys("Esc");
  EXPECT_EQ(VALIDEXAM(p()), 0);
}

}  // namespace
}  // namespace koba::examiners
