// The session file's layout: the bytes of a small session written by hand from the layout, the
// reading of both layouts, and what a damaged file can and cannot do.
#include "exchange/session_file.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "elements/values.h"
#include "exchange/text_files.h"
#include "platform/dates.h"
#include "platform/formats.h"
#include "store/layout.h"
#include "support/sample_session.h"

namespace koba::exchange {
namespace {

using platform::day_from_ymd;
using testing::sample_session;

// A fixed day in place of the clock, so the two-digit birth years below come out the same in each
// run. With it 12/24/50 is read as 1950, since 2050 would lie after April 1995.
const store::Long kToday = day_from_ymd(1995, 4, 20);

// Pads a value by hand to its field's width: "JOHN" and 12 blanks fill the 16 columns of a first
// name. A wrong count here moves the fields behind it, which the layout tests would then report.
std::string blanks(std::size_t n) { return std::string(n, ' '); }

// The version and release date end up in the header as "Version 2.0    ( 4/08/95)". The
// handwritten files start with just that text, so changing either argument means changing their
// first lines too.
std::string file_bytes(const SessionContents& c) { return session_file_bytes(c, "2.0", day_from_ymd(1995, 4, 8)); }

// The sample session, written by hand from the layout (layout 2, its fees of $15 being beyond
// the first layout: amounts in 8 characters, UTF-8).
const std::string kSampleFile =
    "!! KOBA Version 2.0    ( 4/08/95)  Exported session data file, layout 2, UTF-8\r\n"
    " 4/08/95A \"Dover" + blanks(27) + "\" \"DE\" \"Dover 'Hams' ARC" + blanks(16) + "\" \"ARRL VEC" + blanks(24) +
    "\" \"03\" \"W3ABC \" \"N\" $  15.00 $   7.50   0  1 W3ABC K3DEF" + blanks(7) + "W3ABC K3DEF N3GHI   4/15/95\r\n"
    " 9:30 O 00 05 10\r\n"
    "1\r\n"
    "\"JOHN" + blanks(12) + "\" \"Q\" \"ADAMS" + blanks(15) + "\" \"    \" \"1 ELM ST" + blanks(24) + "\" \"DOVER" +
    blanks(15) + "\" \"DE\" 19901 (302)555-1234 (000)000-0000 \"W3ABC \" \"Extra   \" 12/31/96   /  /\r\n"
    "key holder\r\n"
    "3\r\n"
    "000 001 \"JANE" + blanks(12) + "\" \" \" \"DOE" + blanks(17) + "\" \"    \" \"P.O. Box 12" + blanks(21) +
    "\" \"Dover" + blanks(15) + "\" \"DE\" 19901 (000)000-0000 (000)000-0000   /  /   \"      \" \"None    \" "
    "\"None    \" \"Tech    \"\r\n"
    "    PYYP NNNNN YYYYNVET   /  /   $  15.00 W3ABC K3DEF N3GHI W3ABC K3DEF N3GHI" + blanks(26) + "Pass    Pass\r\n"
    "\r\n"
    "000 001 \"ROBERT" + blanks(10) + "\" \"Q\" \"JONES" + blanks(15) + "\" \"    \" \"12 HIPPO ST" + blanks(21) +
    "\" \"Dover" + blanks(15) + "\" \"DE\" 19904 (302)555-0000 (000)000-0000  5/12/45 \"N3XYZ \" \"Tech    \" "
    "\"Tech    \" \"General \"\r\n"
    "    PYYP YNNNN YYYYNVET   /  /   $  15.00 W3ABC K3DEF N3GHI W3ABC K3DEF N3GHI" + blanks(10) + "Pass" +
    blanks(28) + "Pass\r\n"
    "4C=\"Jones, Bob\"\r\n"
    "000 001 \"JOHN" + blanks(12) + "\" \"Q\" \"SMITH" + blanks(15) + "\" \"JR  \" \"RR 2 Box 40" + blanks(21) +
    "\" \"Dover" + blanks(15) + "\" \"DE\" 19901 (000)000-0000 (000)000-0000  1/02/60 \"KA3ABC\" \"Tech    \" "
    "\"General \" \"Advanced\"\r\n"
    "    YYYY NNNNN YYYYNVET   /  /   $  15.00 W3ABC K3DEF N3GHI W3ABC K3DEF N3GHI" + blanks(50) + "Pass\r\n"
    "Brought CSCE  from 03/01/95\r\n";

TEST(SessionFileTest, TheSampleSessionIsWrittenByteForByte) {
  // Compares whole bytes, so padding, separators, CR LF and the blanks left off a line's end count
  // as well. The session and VE lines, for one, end in an empty date cut after its second slash.
  EXPECT_EQ(file_bytes(sample_session()), kSampleFile);
  EXPECT_EQ(session_file_name(testing::kSampleDate, "A"), "950408A.KOB");
}

// Finds the layout by the record's type, so one template serves session and examiner records. Both
// arguments must be of one type, as a single layout is applied to the two pointers.
template <class Record>
bool same(const Record& a, const Record& b) {
  return store::same_record(store::layout_of(store::RecordFileOf<Record>::id), &a, &b);
}
// Candidates are compared by a layout named outright, Victims, and not by the lookup through the
// record's type that same() makes.
bool same_candidate(const store::CandidateRecord& a, const store::CandidateRecord& b) {
  return store::same_record(store::layout_of(store::FileId::Victims), &a, &b);
}

// Reads the handwritten text, not the writer's output. A mistake made alike in writer and reader
// would cancel out in a round trip, but shows up here.
TEST(SessionFileTest, ReadingGivesBackWhatWasWrittenSaveTheQuotesAndLineBreaks) {
  SessionContents expected = sample_session();
  const ReadSessionFile r = read_session_file(kSampleFile, "950408A.KOB", kToday);
  ASSERT_TRUE(r.contents) << r.refusal;
  EXPECT_EQ(r.layout, 2);
  EXPECT_TRUE(r.notices.empty());
  // The writer's replacements cannot be undone, so the expected record takes the file's form:
  // apostrophes in the sponsor, and in the note below two blanks, one for each of two control
  // characters.
  expected.session.Sponsor = "Dover 'Hams' ARC";
  expected.candidates[2].Notes = "Brought CSCE  from 03/01/95";
  EXPECT_TRUE(same(r.contents->session, expected.session));
  ASSERT_EQ(r.contents->examiners.size(), 1u);
  EXPECT_TRUE(same(r.contents->examiners[0].record, expected.examiners[0].record));
  // The class at this session is kept beside the register record and not in it, so same() on the
  // record does not cover it. The file pads it to 8 columns; the padding is gone after reading.
  EXPECT_EQ(r.contents->examiners[0].session_class, "Extra");
  ASSERT_EQ(r.contents->candidates.size(), 3u);
  // The file's order of candidates must be kept, as they are compared place by place; the index
  // after << tells which one differed.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(same_candidate(r.contents->candidates[i], expected.candidates[i])) << i;
  }
}

// The first layout: amounts of one digit before the point, the header without a layout mark.
// A file of that kind from the field, written by hand.
const std::string kOldFile =
    "!! KOBA Version 2.0    ( 4/08/95)  Exported session data file\r\n"
    " 3/01/95B \"Milford" + blanks(25) + "\" \"DE\" \"Milford ARC" + blanks(21) + "\" \"ARRL VEC" + blanks(24) +
    "\" \"03\" \"W3ABC \" \"N\" $5.00 $2.50   0  0 W3ABC" + blanks(13) + "W3ABC" + blanks(13) + "   /  /\r\n"
    "0\r\n"
    "1\r\n"
    "001 002 \"MARY" + blanks(12) + "\" \"O\" \"O\"BRIEN" + blanks(13) + "\" \"    \" \"4 Oak Ln" + blanks(24) +
    "\" \"Milford" + blanks(13) + "\" \"DE\" 19963 (302)555-9999 (000)000-0000 12/24/50 \"      \" \"None    \" "
    "\"None    \" \"None    \"\r\n"
    "    NYNN NNNNN YYYYNVET   /  /   $5.00 " + blanks(36) + " Fail\r\n"
    "came late\r\n";

// Expects values and not just acceptance: with no layout mark in the header, amounts take 5
// columns, and a reader using the width of 8 would look for the later fields 3 columns too far
// right.
TEST(SessionFileTest, AFileOfTheFirstLayoutIsRead) {
  const ReadSessionFile r = read_session_file(kOldFile, "950301B.KOB", kToday);
  ASSERT_TRUE(r.contents) << r.refusal;
  EXPECT_EQ(r.layout, 1);
  const store::SessionRecord& s = r.contents->session;
  EXPECT_EQ(s.Date, day_from_ymd(1995, 3, 1));
  EXPECT_EQ(s.Letter, "B");
  EXPECT_EQ(s.City, "Milford");
  EXPECT_DOUBLE_EQ(s.Fee, 5.0);
  EXPECT_DOUBLE_EQ(s.Retained, 2.5);
  EXPECT_EQ(s.CsceVE1, "W3ABC");
  // A call takes 6 columns and a group three calls, 18 columns without a separator. The second
  // group therefore starts right after "W3ABC" and 13 blanks, and reading W3ABC here shows that
  // the first group was passed at its full width.
  EXPECT_EQ(s.VE610_1, "W3ABC");
  // An empty date is 0. It stands last on the line, without its two closing blanks, so a line
  // shorter than its full width must be accepted.
  EXPECT_EQ(s.VecReceipt, 0);
  ASSERT_EQ(r.contents->candidates.size(), 1u);
  const store::CandidateRecord& c = r.contents->candidates[0];
  EXPECT_EQ(c.SeqNo, 1);
  EXPECT_EQ(c.Attempt, 2);
  // The inner quote does not end the field: O"BRIEN and 13 blanks make up the 20 columns, and the
  // closing quote is expected after them. A reader searching for the next quote would stop at "O".
  EXPECT_EQ(c.LastName, "O\"BRIEN") << "a quote inside a padded value of an old file";
  EXPECT_EQ(c.Address, "4 Oak Ln");
  EXPECT_EQ(c.Zip, 19963);
  EXPECT_EQ(c.NightPhone, 3025559999);
  EXPECT_EQ(c.BirthDate, day_from_ymd(1950, 12, 24));
  // The flags stand back to back after four blanks: in NYNN the second letter is this one, the Y.
  EXPECT_EQ(c.Verified, "Y");
  EXPECT_DOUBLE_EQ(c.FeePaid, 5.0);
  EXPECT_EQ(c.Elements[0], "Fail");
  EXPECT_EQ(c.Notes, "came late");
}

TEST(SessionFileTest, AmountsBeyondTheOldWidthAreReadWhole) {
  // Old files could not hold $15.00 in its place; what they carry there is read as far as it goes.
  std::string old = kOldFile;
  // Puts 13 characters where 11 stood, so what follows on the session line moves two columns
  // right. The reader has to go on from where the amount ends, not from a fixed column.
  old.replace(old.find("$5.00 $2.50"), 11, "$15.00 $12.50");
  // The text before the amount is part of the search so that the candidate's fee is found and not
  // the session's, which was replaced above.
  old.replace(old.find("VET   /  /   $5.00"), 18, "VET   /  /   $15.00");
  const ReadSessionFile r = read_session_file(old, "950301B.KOB", kToday);
  ASSERT_TRUE(r.contents) << r.refusal;
  EXPECT_DOUBLE_EQ(r.contents->session.Fee, 15.0);
  EXPECT_DOUBLE_EQ(r.contents->session.Retained, 12.5);
  EXPECT_EQ(r.contents->session.CsceVE1, "W3ABC") << "the fields after the amounts keep their places";
  EXPECT_DOUBLE_EQ(r.contents->candidates[0].FeePaid, 15.0);
  EXPECT_EQ(r.contents->candidates[0].Elements[0], "Fail");
}

// The file's dates, amounts, telephone numbers and ZIP codes are the field formats of printed
// output, at the edges of their ranges, and read back as they were; an amount no form takes is
// written as stored but refused when read.
TEST(SessionFileTest, FieldFormatsAtTheEdgesOfTheirRanges) {
  // One row drives four fields of one candidate. A row with a refused_fee is checked in its
  // written form and then for the refusal; its other values are not read back.
  struct Case {
    store::Long date;
    double fee;
    store::Phone phone;
    store::Long zip;
    const char* refused_fee;  // the amount as a refusal quotes it; none when it is read
  } cases[] = {
      {day_from_ymd(2000, 10, 5), 0.0, 0, 0, nullptr},
      {day_from_ymd(1999, 1, 1), -5.5, 1, 501, "-5.50"},
      {day_from_ymd(2079, 12, 31), 999.99, 9999999999, 99999, nullptr},
      {day_from_ymd(1980, 2, 29), 1234.5, 3025551234, 19901, "1234.50"},
      {0, 0.005, 12345678901, 123456, nullptr},
  };
  for (const Case& c : cases) {
    SessionContents contents = sample_session();
    contents.candidates.resize(1);
    store::CandidateRecord& cand = contents.candidates[0];
    // The same day goes into a birth date and a plain date, which are written on different lines
    // of the candidate. The reading back is compared for the plain one alone.
    cand.BirthDate = cand.Item7B = c.date;
    cand.FeePaid = c.fee;
    cand.NightPhone = c.phone;
    cand.Zip = c.zip;
    const std::string bytes = file_bytes(contents);
    // Padded and then cut, so the expected text is 13 characters long whatever format_phone gives.
    // The last row's number has eleven digits, one more than (nnn)nnn-nnnn has room for.
    const std::string phone = platform::pad_text(platform::format_phone(c.phone), 13).substr(0, 13);
    // A ZIP code above five digits is written as 99999: the last row's 123456 becomes that, and it
    // is also what must be read back.
    const std::string zip = platform::format_zip(std::min<store::Long>(c.zip, 99999));
    // The neighbours are part of the search: ZIP, first telephone, the untouched second telephone
    // and the birth date must stand in this order with one blank between them. A right value in a
    // wrong place is not found.
    EXPECT_NE(bytes.find(" " + zip + " " + phone + " (000)000-0000 " + platform::format_date_short(c.date) + " "),
              std::string::npos) << zip << " " << phone;
    // The session's own fee of $15.00 keeps the file in layout 2, so a candidate's amount is 8
    // wide even when it is $0.00.
    EXPECT_NE(bytes.find(" " + platform::format_date_short(c.date) + " " + platform::format_money(c.fee, 8) + " "),
              std::string::npos) << c.fee;
    // A day in 2099 as today, so that birth dates of 2000 and 2079 lie in the past like the
    // others.
    const ReadSessionFile r = read_session_file(bytes, "x.KOB", day_from_ymd(2099, 1, 1));
    if (c.refused_fee) {
      EXPECT_FALSE(r.contents) << c.fee;
      EXPECT_EQ(r.refusal, fmt::format("x.KOB, line 9: Fee Paid \"{}\" is not an amount of $0.00 to $999.99.", c.refused_fee));
      continue;
    }
    ASSERT_TRUE(r.contents) << r.refusal;
    const store::CandidateRecord& read = r.contents->candidates.at(0);
    EXPECT_EQ(read.Item7B, c.date);
    // The file holds cents, so the amount comes back rounded: 0.005 times 100 is 0.5, which rounds
    // to 1, and $0.01 is expected.
    EXPECT_DOUBLE_EQ(read.FeePaid, std::round(c.fee * 100) / 100) << c.fee;
    // Eleven digits do not fit the field, so the last row's number cannot come back as it was and
    // is not compared.
    if (c.phone <= 9999999999) {
      EXPECT_EQ(read.NightPhone, c.phone);
    }
    EXPECT_EQ(read.Zip, std::min<store::Long>(c.zip, 99999));
  }
}

// Both sides of the limit are tried with 1 June 2026 as today: 5/12/26 has passed and stays 2026,
// while 6/02/26 is a day ahead and goes back a hundred years. 2/29/28 goes back to 1928, also a
// leap year, so the day exists there. Blank and unreadable text both give 0.
TEST(SessionFileTest, BirthDatesWithTwoDigitYearsAreNeverInTheFuture) {
  const store::Long today = day_from_ymd(2026, 6, 1);
  struct Case {
    const char* text;
    store::Long date;
  } cases[] = {
      {" 5/12/45", day_from_ymd(1945, 5, 12)},   // not 2045
      {" 5/12/26", day_from_ymd(2026, 5, 12)},   // earlier this year
      {" 6/02/26", day_from_ymd(1926, 6, 2)},    // tomorrow would be the future
      {" 2/29/28", day_from_ymd(1928, 2, 29)},
      {"  /  /  ", 0},
      {"xx/yy/zz", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(past_date(c.text, today), c.date) << c.text;
}

TEST(SessionFileTest, ValuesThatWouldBreakTheLinesAreMadeHarmless) {
  // Puts a quote, a lone LF, a lone CR and a CR LF into different values, then writes and reads
  // the file. Each such character is replaced by exactly one other, so lengths and the columns
  // behind them stay the same.
  SessionContents c = sample_session();
  c.candidates.resize(1);
  c.candidates[0].LastName = "O\"NEIL";
  c.candidates[0].City = "Dover\nEast";
  c.candidates[0].Notes = "line one\r\nline two \"4C\"";
  c.examiners[0].record.Notes = "a\rb";
  const std::string bytes = file_bytes(c);
  const ReadSessionFile r = read_session_file(record_text(bytes), "x.KOB", kToday);
  ASSERT_TRUE(r.contents) << r.refusal;
  const store::CandidateRecord& read = r.contents->candidates.at(0);
  EXPECT_EQ(read.LastName, "O'NEIL");
  EXPECT_EQ(read.City, "Dover East");
  // CR and LF are replaced one by one, hence two blanks between the parts; the lone LF in the city
  // and the lone CR in the examiner's note give one.
  EXPECT_EQ(read.Notes, "line one  line two \"4C\"") << "quotes stay in notes: the 4C tag needs them";
  EXPECT_EQ(r.contents->examiners[0].record.Notes, "a b");
  EXPECT_EQ(read.Elements[3], "Pass") << "the rest of the candidate still reads";
}

TEST(SessionFileTest, NoSlotsMeansTheExaminerCountFollowsTheSessionLine) {
  SessionContents c = sample_session();
  c.session.Slots = 0;
  const std::string bytes = file_bytes(c);
  // Both positions step over a CR LF: second is where the session line starts, third the line
  // after it. With no slots that line must be the count "1", as no slot line or blank line stands
  // in for them.
  const std::size_t second = bytes.find("\r\n") + 2;
  const std::size_t third = bytes.find("\r\n", second) + 2;
  EXPECT_EQ(bytes.substr(third, 3), "1\r\n");
  const ReadSessionFile r = read_session_file(bytes, "x.KOB", kToday);
  ASSERT_TRUE(r.contents);
  EXPECT_EQ(r.contents->session.Slots, 0);
  EXPECT_EQ(r.contents->candidates.size(), 3u);
}

// A session that fits the first layout: fees below $10, letters that code page 437 has.
SessionContents penasco_session() {
  SessionContents c;
  store::SessionRecord& s = c.session;
  s.Date = day_from_ymd(1995, 3, 1);
  s.Letter = "B";
  s.City = "Peñasco";
  s.State = "NM";
  s.Sponsor = "Club de Radioaficionados";
  s.Vec = "ARRL VEC";
  s.CallDistrict = "05";
  s.Liaison = "W5ABC";
  s.HistoryDeleted = "N";
  s.Fee = 6.05;
  s.Retained = 2.5;
  // No slot lines are written, as the session has 0 slots, yet the record read back must equal
  // this one. The statuses are therefore set to what a session without slot lines has after
  // reading.
  for (auto& status : s.SlotStatus) status = "C";
  s.CsceVE1 = s.VE610_1 = "W5ABC";
  store::CandidateRecord m = testing::sample_candidate("Müller", "José", "");
  // A candidate's lines do not carry the session's date or letter. They are set here to agree with
  // the session, because the candidate read back is compared with this record.
  m.SesDate = s.Date;
  m.SesLetter = "B";
  m.SeqNo = 1;
  m.Address = "Hauptstraße 5";
  m.City = "Peñasco";
  m.State = "NM";
  m.Zip = 87553;
  m.Class = m.EffClass = m.NewClass = "None";
  m.CsceState = m.Completed = m.Req610 = "N";
  m.FeePaid = 6.05;
  m.CsceVE1 = m.VE610_1 = "W5ABC";
  // Leaves one call in each group of three, so that the groups are written as W5ABC and 13 blanks.
  m.CsceVE2 = m.CsceVE3 = m.VE610_2 = m.VE610_3 = "";
  m.Elements[0] = "Fail";
  // Letters beyond ASCII stand in the note too, since notes have a line of their own without
  // quotes or padding and must be converted like the fields.
  m.Notes = "señor Müller";
  c.candidates.push_back(m);
  return c;
}

// Written by hand from the first layout, in code page 437: ñ A4, é 82, ü 81, ß E1.
const std::string kPenascoFile =
    "!! KOBA Version 2.0    ( 4/08/95)  Exported session data file\r\n"
    " 3/01/95B \"Pe\xA4" "asco" + blanks(25) + "\" \"NM\" \"Club de Radioaficionados" + blanks(8) + "\" \"ARRL VEC" +
    blanks(24) + "\" \"05\" \"W5ABC \" \"N\" $6.05 $2.50   0  0 W5ABC" + blanks(13) + "W5ABC" + blanks(13) + "   /  /\r\n"
    "0\r\n"
    "1\r\n"
    "001 001 \"Jos\x82" + blanks(12) + "\" \" \" \"M\x81ller" + blanks(14) + "\" \"    \" \"Hauptstra\xE1" "e 5" + blanks(19) +
    "\" \"Pe\xA4" "asco" + blanks(13) + "\" \"NM\" 87553 (000)000-0000 (000)000-0000   /  /   \"      \" \"None    \" "
    "\"None    \" \"None    \"\r\n"
    "    NYNN NNNNN YYYYNVET   /  /   $6.05 W5ABC" + blanks(13) + "W5ABC" + blanks(13) + " Fail\r\n"
    "se\xA4or M\x81ller\r\n";

// In code page 437 a letter is one byte, so the blanks in kPenascoFile are counted as for plain
// text. Its literals are split after \xA4 and \xE1 because a hex escape takes in any hex digits
// that follow, here the a of "asco" and the e of "e 5".
TEST(SessionFileTest, ASessionThatFitsTheFirstLayoutIsWrittenInItInCodePage437) {
  EXPECT_EQ(file_bytes(penasco_session()), kPenascoFile);
  const ReadSessionFile r = read_session_file(kPenascoFile, "950301B.KOB", kToday);
  ASSERT_TRUE(r.contents) << r.refusal;
  EXPECT_EQ(r.layout, 1);
  EXPECT_TRUE(same(r.contents->session, penasco_session().session));
  ASSERT_EQ(r.contents->candidates.size(), 1u);
  EXPECT_TRUE(same_candidate(r.contents->candidates[0], penasco_session().candidates[0]));
  // The same file as an editor may save it, in UTF-8, reads the same.
  std::string utf8;
  for (const char c : kPenascoFile) {
    // Where char is signed, a byte such as 0xA4 is negative and would match none of the cases; the
    // cast gives its value from 0 to 255.
    switch (static_cast<unsigned char>(c)) {
      case 0xA4: utf8 += "ñ"; break;
      case 0x82: utf8 += "é"; break;
      case 0x81: utf8 += "ü"; break;
      case 0xE1: utf8 += "ß"; break;
      // The remaining bytes are ASCII, the same in both character sets.
      default: utf8 += c;
    }
  }
  // The letters now take two bytes each, so fields are found only if columns are counted in
  // characters. The header is still that of the first layout: the bytes alone tell that this is
  // UTF-8.
  const ReadSessionFile edited = read_session_file(utf8, "950301B.KOB", kToday);
  ASSERT_TRUE(edited.contents) << edited.refusal;
  EXPECT_TRUE(same_candidate(edited.contents->candidates[0], penasco_session().candidates[0]));
}

// Each row makes one change to a session that otherwise fits the first layout, so the layout
// chosen is due to that change. The pairs lie at the limits: $9.99 and $10.00, notes of 255 and
// 256 characters.
TEST(SessionFileTest, Layout2OnlyWhereTheFirstLayoutCannotCarryTheSession) {
  struct Case {
    const char* what;
    std::function<void(SessionContents&)> change;
    int layout;
  } cases[] = {
      {"fees of $6.05", [](SessionContents&) {}, 1},
      {"a fee of $9.99", [](SessionContents& c) { c.session.Fee = 9.99; }, 1},
      {"nothing paid", [](SessionContents& c) { c.candidates[0].FeePaid = 0; }, 1},
      {"a note of 255 characters", [](SessionContents& c) { c.candidates[0].Notes = std::string(255, 'n'); }, 1},
      {"a fee of $10.00", [](SessionContents& c) { c.session.Fee = 10.0; }, 2},
      {"$9.999 paid, $10.00 in cents", [](SessionContents& c) { c.candidates[0].FeePaid = 9.999; }, 2},
      {"$12.50 retained", [](SessionContents& c) { c.session.Retained = 12.5; }, 2},
      {"Łukasz, whose Ł code page 437 lacks", [](SessionContents& c) { c.candidates[0].FirstName = "Łukasz"; }, 2},
      {"漢 in a note", [](SessionContents& c) { c.candidates[0].Notes = "漢"; }, 2},
      {"a note of 256 characters", [](SessionContents& c) { c.candidates[0].Notes = std::string(256, 'n'); }, 2},
  };
  for (const Case& c : cases) {
    SessionContents contents = penasco_session();
    c.change(contents);
    const std::string bytes = file_bytes(contents);
    const std::string header = bytes.substr(0, bytes.find("\r\n"));
    // Compares two truths, so it fails when the mark is missing as well as when it is there
    // without need.
    EXPECT_EQ(header.ends_with(", layout 2, UTF-8"), c.layout == 2) << c.what << ": " << header;
    const ReadSessionFile r = read_session_file(bytes, "x.KOB", kToday);
    ASSERT_TRUE(r.contents) << c.what << ": " << r.refusal;
    EXPECT_EQ(r.layout, c.layout) << c.what;
    // Only the row with 9.999 is changed by this: it is below 10 but written as $10.00, which
    // needs six characters and so layout 2, and 10.00 is what comes back.
    contents.candidates[0].FeePaid = std::round(contents.candidates[0].FeePaid * 100) / 100;  // cents, as written
    EXPECT_TRUE(same(r.contents->session, contents.session)) << c.what;
    EXPECT_TRUE(same_candidate(r.contents->candidates.at(0), contents.candidates[0])) << c.what;
  }
}

TEST(SessionFileTest, ALayout2FileOfEarlierVersionsIsReadAsUtf8) {
  std::string earlier = kSampleFile;
  // Takes away the 7 characters of ", UTF-8", leaving ", layout 2" at the end of the header.
  earlier.replace(earlier.find(", UTF-8"), 7, "");
  // The é takes two bytes, so the line grows by one byte but not by a character. The name is read,
  // and the fields after it keep their places, only if the text is taken as UTF-8.
  earlier.replace(earlier.find("JANE"), 4, "Jané");
  const ReadSessionFile r = read_session_file(earlier, "950408A.KOB", kToday);
  ASSERT_TRUE(r.contents) << r.refusal;
  EXPECT_EQ(r.layout, 2);
  EXPECT_EQ(r.contents->candidates.at(0).FirstName, "Jané");
}

// A file built from lines, to damage one part of it.
struct Lines {
  std::vector<std::string> lines;
  // Puts back the CR LF that sample_lines took off, so lines left alone give the written bytes
  // again.
  std::string text() const {
    std::string t;
    for (const auto& l : lines) t += l + "\r\n";
    return t;
  }
};

Lines sample_lines() {
  Lines l;
  const std::string bytes = session_file_bytes(sample_session(), "2.0", 0);
  for (std::size_t at = 0; at < bytes.size();) {
    // Relies on each line ending with CR LF, the last one too, as the writer leaves them. An empty
    // notes line gives an empty string and keeps its place, on which the line indexes used by the
    // tests depend.
    const std::size_t end = bytes.find("\r\n", at);
    l.lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return l;
}

// A VE line with little in it but its call sign. The call may have at most 6 characters: the
// padding is 6 less its length in unsigned arithmetic, which would wrap round for a longer one.
std::string examiner_line(const char* call) {
  return "\"A" + blanks(15) + "\" \" \" \"B" + blanks(19) + "\" \"    \" \"" + blanks(32) + "\" \"" + blanks(20) +
         "\" \"  \" 00000 (000)000-0000 (000)000-0000 \"" + std::string(call) + blanks(6 - std::strlen(call)) +
         "\" \"General \"   /  /     /  /";
}

TEST(SessionFileTest, ADamagedFileIsRefusedWhole) {
  // Lines of the sample: 0 header, 1 session, 2 slot, 3 VE count, 4-5 VE, 6 candidate count, 7.. candidates.
  struct Case {
    const char* what;
    std::function<void(Lines&)> damage;
    std::string refusal;
  } cases[] = {
      {"not a session file", [](Lines& l) { l.lines[0] = "!! KOBA Version 2.0    ( 4/08/95)  Generated FCC Electronic filing format"; },
       "x.KOB is not a session file."},
      {"a layout yet to come", [](Lines& l) { l.lines[0] += "9"; }, "x.KOB is of a layout this version cannot read."},
      {"empty", [](Lines& l) { l.lines.clear(); }, "x.KOB is empty."},
      {"the examiner count is no number", [](Lines& l) { l.lines[3] = "one"; }, "x.KOB, line 4: not the number of examiners."},
      {"99999 examiners announced", [](Lines& l) { l.lines[3] = "99999"; },
       "x.KOB, line 7: First Name is not where the layout puts it."},
      {"99999 candidates announced", [](Lines& l) { l.lines[6] = "99999"; },
       "x.KOB, line 7: 99999 candidates; a session holds at most 999."},
      {"4 candidates announced, 3 there", [](Lines& l) { l.lines[6] = "4"; }, "x.KOB ends after 3 of the 4 candidates it announces."},
      {"cut in the middle of a candidate", [](Lines& l) { l.lines.resize(12); }, "x.KOB ends after 1 of the 3 candidates it announces."},
      {"3 slots announced, 1 there", [](Lines& l) { l.lines[1].replace(l.lines[1].find("  0  1 "), 7, "  0  3 "); },
       "x.KOB, line 4: Slot Time \"1\" is not a time of day."},
      {"a line repeated in the candidate block", [](Lines& l) { l.lines.insert(l.lines.begin() + 11, l.lines[11]); },
       "x.KOB, line 14: Sequence number \"4C=\" is not a number of 0 to 255."},
  };
  for (const Case& c : cases) {
    Lines l = sample_lines();
    c.damage(l);
    const ReadSessionFile r = read_session_file(l.text(), "x.KOB", kToday);
    EXPECT_FALSE(r.contents) << c.what;
    EXPECT_EQ(r.refusal, c.refusal) << c.what;
  }
}

// Every value is read with the rules of the form that edits it; a value no form would take
// refuses the whole file, naming the line and the field.
TEST(SessionFileTest, AValueTheFormsWouldRefuseRefusesTheFile) {
  // Lines of the sample: 0 header, 1 session, 2 slot (09:30, 5 WPM), 3 VE count, 4-5 VE, 6 candidate
  // count, 7-9 Doe (Pass in 2 and 3A), 10-12 Jones, 13-15 Smith. A file's line n is index n - 1.
  auto put = [](std::size_t line, std::string was, std::string is) {
    // Captures by copy, since the returned function runs in the loop below, long after put's own
    // parameters are gone.
    return [=](Lines& l) {
      const std::size_t at = l.lines[line].find(was);
      // Stops a row whose text is not in the line. ASSERT leaves just this inner function, so the
      // loop then goes on with an undamaged file.
      ASSERT_NE(at, std::string::npos) << was;
      // A replacement of equal length tests the value's rule with the columns intact; one of
      // another length moves the rest of the line and tests the layout check.
      l.lines[line].replace(at, was.size(), is);
    };
  };
  // Elements take 8 columns each, so the 24 blanks are 1A, 1B and 1C, and the two words are 2 and
  // 3A. A row that puts "09:30-1 " first gives it to 1A, where slot 1 is allowed; 8 blanks before
  // it give it to 1B, where it is refused. "09:30-2" fails in 1A because the session has one slot.
  const std::string doe_elements = blanks(24) + "Pass    Pass";
  struct Case {
    std::function<void(Lines&)> damage;
    std::string refusal;  // empty: the file is read
  } cases[] = {
      {put(7, "000 001", "000 000"), "x.KOB, line 8: Attempt \"000\" is not a number of 1 to 255."},
      {put(8, doe_elements, blanks(24) + "r       Pass"),
       "x.KOB, line 9: element 2 \"r\" is not a status word, a CSCE date or one of the session's code slots."},
      {put(8, doe_elements, blanks(24) + "pass    Pass"),
       "x.KOB, line 9: element 2 \"pass\" is not a status word, a CSCE date or one of the session's code slots."},
      {put(8, doe_elements, "09:30-1 " + blanks(16) + "Pass    Pass"), ""},
      {put(8, doe_elements, "03/01/95" + blanks(16) + "Exempt  Credit  Fail    Taking  Grading"), ""},
      {put(8, doe_elements, blanks(8) + "09:30-1 " + blanks(8) + "Pass    Pass"),
       "x.KOB, line 9: element 1B \"09:30-1\" is not a status word, a CSCE date or one of the session's code slots."},
      {put(8, doe_elements, "09:30-2 " + blanks(16) + "Pass    Pass"),
       "x.KOB, line 9: element 1A \"09:30-2\" is not a status word, a CSCE date or one of the session's code slots."},
      {put(8, doe_elements, blanks(24) + "13/45/95Pass"),
       "x.KOB, line 9: element 2 \"13/45/95\" is not a status word, a CSCE date or one of the session's code slots."},
      {put(8, "$  15.00", "$  -1.00"), "x.KOB, line 9: Fee Paid \"-1.00\" is not an amount of $0.00 to $999.99."},
      {put(8, "$  15.00", "$99999.99"), "x.KOB, line 9: Fee Paid \"99999.99\" is not an amount of $0.00 to $999.99."},
      {put(8, "$  15.00", "$ 999.99"), ""},
      {put(1, "$  15.00", "$   1,00"), "x.KOB, line 2: Session Fee \"1,00\" is not an amount of $0.00 to $999.99."},
      {put(8, "    PYYP", "    PXYP"), "x.KOB, line 9: Identity Verified \"X\" is not one of N, Y or *."},
      {put(8, "    PYYP", "    PY P"), "x.KOB, line 9: Completed \"\" is not one of N or Y."},
      {put(8, "NNNNN YYYYN", "NNNNQ YYYYN"), ""},
      {put(8, "NNNNN YYYYN", "NNNNN YYYYX"), "x.KOB, line 9: FCC Review \"X\" is not one of N or Y."},
      {put(8, "W3ABC K3DEF N3GHI W3ABC", "W3ABC K3DEF N3GHI 3WABC"), "x.KOB, line 9: 610 VE 1 \"3WABC\" is not a U.S. call sign."},
      {put(10, "\"N3XYZ \"", "\"N3XYZ1\""), "x.KOB, line 11: Call \"N3XYZ1\" is not a U.S. call sign."},
      {put(10, "\"Tech    \" \"Tech    \"", "\"Extra   \" \"Tech    \""),
       "x.KOB, line 11: Class \"Extra\" is not one of the classes None, Novice, Tech, TechPlus, General, Advanced."},
      {put(10, "\"Tech    \" \"General \"", "\"Tech    \" \"Genral  \""),
       "x.KOB, line 11: New Class \"Genral\" is not one of the classes None, Novice, Tech, TechPlus, General, Advanced, "
       "Extra."},
      {put(10, " 5/12/45", "13/45/45"), "x.KOB, line 11: Date Of Birth \"13/45/45\" is not a date."},
      {put(10, "19904", "1990A"), "x.KOB, line 11: Zipcode \"1990A\" is not a ZIP code."},
      {put(10, "(302)555-0000", "(302)555-00xx"), "x.KOB, line 11: Night Phone \"(302)555-00xx\" is not a telephone number."},
      {put(1, "\"03\"", "\"14\""), "x.KOB, line 2: Call District \"14\" is not a call district (01 to 13, or DX)."},
      {put(1, "\"W3ABC \" \"N\"", "\"W3ABC \" \"?\""), "x.KOB, line 2: History Deleted \"?\" is not one of N or Y."},
      {put(1, "\"W3ABC \" \"N\"", "\"W3ABC \" \" \""), ""},  // blank, as a session record may hold it
      {put(1, "  0  1 ", "256  1 "), "x.KOB, line 2: Sequence Max \"256\" is not a number of 0 to 255."},
      {put(1, "  4/15/95", "  4/31/95"), "x.KOB, line 2: VEC Receipt \"4/31/95\" is not a date."},
      {put(2, " 9:30 O 00 05 10", " 9:30 O 00 07 10"), "x.KOB, line 3: WPM \"07\" is not a code speed (0, 5, 13 or 20)."},
      {put(2, " 9:30 O 00 05 10", " 9:30 X 00 05 10"), "x.KOB, line 3: Slot Status \"X\" is not one of C, O or K."},
      {put(2, " 9:30 O 00 05 10", "25:30 O 00 05 10"), "x.KOB, line 3: Slot Time \"25:30\" is not a time of day."},
      {put(4, "\"Extra   \"", "\"Tech    \""), "x.KOB, line 5: Class \"Tech\" is not one of Extra, Advanced or General."},
      {put(4, "\"W3ABC \"", "\"W3ABCD\""), "x.KOB, line 5: Callsign \"W3ABCD\" is not a U.S. call sign."},
      {put(4, "\"W3ABC \"", "\"      \""), "x.KOB, line 5: Callsign is blank: every examiner has a call sign."},
      {[](Lines& l) {
         l.lines[3] = "2";
         l.lines.insert(l.lines.begin() + 6, {l.lines[4], ""});
       },
       "x.KOB, line 7: Callsign \"W3ABC\" names the examiner of line 5 again."},
      {put(7, "\"JANE", "\"JANE\""), "x.KOB, line 8: M is not where the layout puts it."},
      {[](Lines& l) { l.lines[1] += " x"; }, "x.KOB, line 2: the line goes on past its last field."},
      {put(7, "\"DOE" + blanks(17) + "\" ", "\"DOE" + blanks(17) + "\"x"), "x.KOB, line 8: Suffix is not where the layout puts it."},
      {put(8, "    PYYP", "   PYYP "), "x.KOB, line 9: CSCE Issued is not where the layout puts it."},
      {[](Lines& l) { l.lines.push_back("000 001"); },
       "x.KOB, line 17: more follows the last of the 3 candidates the file announces."},
  };
  for (const Case& c : cases) {
    Lines l = sample_lines();
    c.damage(l);
    const ReadSessionFile r = read_session_file(l.text(), "x.KOB", kToday);
    EXPECT_EQ(r.refusal, c.refusal);
    // Ties the two results together: a row without a refusal must give contents, and a refused one
    // must give none, not even the part read before the bad value.
    EXPECT_EQ(r.contents.has_value(), c.refusal.empty()) << c.refusal;
  }
}

TEST(SessionFileTest, NoMoreIsReadThanASessionHolds) {
  for (const int slots : {16, 17}) {
    Lines l = sample_lines();
    l.lines[1].replace(l.lines[1].find("  0  1 "), 7, fmt::format("  0 {:>2} ", slots));
    l.lines.insert(l.lines.begin() + 3, static_cast<std::size_t>(slots - 1), " 9:45 C 00 13 10");
    const ReadSessionFile r = read_session_file(l.text(), "x.KOB", kToday);
    if (slots == 16) {
      ASSERT_TRUE(r.contents) << r.refusal;
      EXPECT_EQ(r.contents->session.Slots, 16);
      EXPECT_EQ(r.contents->session.SlotWpm[15], 13);
    } else {
      EXPECT_EQ(r.refusal, "x.KOB, line 2: Code slots \"17\" is not a number of 0 to 16.");
    }
  }
  // 53 examiners: the first 50 in call order are kept, as the session record holds no more.
  Lines l = sample_lines();
  std::vector<std::string> ves;
  for (int i = 0; i < 53; ++i) {
    // Gives 53 different calls, K0AAA, K1AAB and so on to K2AFC: the last two letters are the tens
    // and the units of i. They must differ, as an examiner named twice refuses the file. They do
    // not stand in call order.
    ves.push_back(examiner_line(("K" + std::to_string(i % 10) + "A" + std::string(1, char('A' + i / 10)) +
                                 std::string(1, char('A' + i % 10))).c_str()));
    ves.emplace_back("");
  }
  // Removes the old count with its one examiner's two lines. The new lines go in at the same
  // index, the examiners first and then the count, which so ends up before them.
  l.lines.erase(l.lines.begin() + 3, l.lines.begin() + 6);
  l.lines.insert(l.lines.begin() + 3, ves.begin(), ves.end());
  l.lines.insert(l.lines.begin() + 3, "53");
  const ReadSessionFile r = read_session_file(l.text(), "x.KOB", kToday);
  ASSERT_TRUE(r.contents) << r.refusal;
  EXPECT_EQ(r.contents->examiners.size(), 50u);
  EXPECT_EQ(r.contents->candidates.size(), 3u);
  EXPECT_EQ(r.notices, std::vector<std::string>{"The first 50 examiners were kept; 3 more could not be."});
  // 999 candidates are read; a file of 1000 is refused before they are.
  for (const int candidates : {999, 1000}) {
    Lines many = sample_lines();
    many.lines.resize(10);  // Doe alone
    many.lines[6] = std::to_string(candidates);
    // A copy, because the vector may move its contents as it grows, and iterators into it could
    // not serve as the source of the insertion.
    const std::vector<std::string> doe(many.lines.begin() + 7, many.lines.end());
    // Starts at 1, as one Doe is already there. The candidates are identical down to the sequence
    // number; unlike a repeated call sign, that does not refuse the file.
    for (int i = 1; i < candidates; ++i) many.lines.insert(many.lines.end(), doe.begin(), doe.end());
    const ReadSessionFile read = read_session_file(many.text(), "x.KOB", kToday);
    if (candidates == 999) {
      ASSERT_TRUE(read.contents) << read.refusal;
      EXPECT_EQ(read.contents->candidates.size(), 999u);
    } else {
      EXPECT_EQ(read.refusal, "x.KOB, line 7: 1000 candidates; a session holds at most 999.");
    }
  }
}

TEST(SessionFileTest, AMissingLastEmptyNoteAndAnUnendedLastLineAreNoDamage) {
  std::string text = kSampleFile;
  text.erase(text.size() - 2);  // the last line without CR LF
  EXPECT_TRUE(read_session_file(text, "x.KOB", kToday).contents);
  SessionContents c = sample_session();
  c.candidates.resize(1);  // Doe, whose note is empty
  std::string bytes = file_bytes(c);
  // Doe's empty note makes the file end in two CR LF. Taking the last away drops the notes line
  // but leaves the line before it ended, unlike the case above, where a line with text loses its
  // end.
  bytes.erase(bytes.size() - 2);  // the empty notes line, as an editor drops it
  const ReadSessionFile r = read_session_file(bytes, "x.KOB", kToday);
  ASSERT_TRUE(r.contents) << r.refusal;
  EXPECT_EQ(r.contents->candidates.size(), 1u);
}

// Notepad and other editors may save the file as UTF-8 with a byte-order mark first.
TEST(SessionFileTest, AByteOrderMarkBeforeTheHeaderIsNoDamage) {
  // The three bytes stand directly before "!!", so the header is recognised only if they are
  // passed over first.
  const ReadSessionFile r = read_session_file(record_text("\xEF\xBB\xBF" + kSampleFile), "x.KOB", kToday);
  ASSERT_TRUE(r.contents) << r.refusal;
  EXPECT_EQ(r.layout, 2);
  EXPECT_EQ(r.contents->session.City, "Dover");
  EXPECT_EQ(r.contents->candidates.size(), 3u);
}

// A seeded mutation loop over the reader (bytes changed, cut, repeated; whole lines repeated,
// dropped or swapped), a fixed number of rounds: whatever the bytes, it ends; a file it refuses
// is refused with a reason, and a file it accepts holds only values the forms take (an attempt of
// 1 or more, a fee of $0.00 to $999.99, elements a session's candidate may hold) and is written
// again as a file that reads the same. KOBA_FUZZ_SECONDS=N runs it for N seconds instead.
TEST(SessionFileTest, MutatedFilesNeverBreakTheReader) {
  const char* const seconds_set = std::getenv("KOBA_FUZZ_SECONDS");
  // A value that is not a number counts as 0 seconds: no round is run, and the check at the end
  // that some file was accepted fails.
  const auto budget = std::chrono::seconds(seconds_set ? std::atol(seconds_set) : 0);
  const long round_limit = seconds_set ? std::numeric_limits<long>::max() : 4000;
  // The sample with a candidate in the code slot and a credit by certificate, and an old file.
  Lines slotted = sample_lines();
  slotted.lines[8].replace(slotted.lines[8].find(blanks(24) + "Pass"), 32, "09:30-1  3/01/95" + blanks(8) + "Pass");
  const std::string seeds[] = {slotted.text(), kOldFile};
  // The fixed seed gives the same sequence of numbers in each run, so a failure can be met again.
  std::mt19937 random(4711);
  const auto started = std::chrono::steady_clock::now();
  long accepted = 0, rounds = 0;
  // Without the variable the clock is not asked and the number of rounds decides; with it the
  // limit is out of reach and the time decides.
  for (; rounds < round_limit && (!seconds_set || std::chrono::steady_clock::now() - started < budget); ++rounds) {
    // Even rounds start from the layout 2 file, odd ones from the file of the first layout.
    std::string bytes = seeds[rounds % 2];
    // One to six changes, each made to the result of the one before. An erasure may leave nothing,
    // and the loop must then stop, as the position below is a remainder by the size.
    for (int d = 1 + static_cast<int>(random() % 6); d > 0 && !bytes.empty(); --d) {
      const std::size_t at = random() % bytes.size();
      // The start of the line around at, or 0 in the first line. When at is itself a line feed,
      // line and line_end are both the byte after it, and repeating, dropping or swapping changes
      // nothing.
      const std::size_t line = bytes.rfind('\n', at) == std::string::npos ? 0 : bytes.rfind('\n', at) + 1;
      const std::size_t line_end = std::min(bytes.size(), bytes.find('\n', at) + 1);
      switch (random() % 8) {
        case 0: bytes[at] = static_cast<char>(random() % 256); break;
        case 1: bytes.erase(at, 1 + random() % 60); break;
        // One to eight copies of a single character out of ten that the layout itself uses:
        // digits, quote, line ends, blank, and the signs of amounts, dates, times and telephone
        // numbers.
        case 2: bytes.insert(at, std::string(1 + random() % 8, "09\"\r\n $/:-"[random() % 10])); break;
        case 3: bytes.insert(at, bytes.substr(at, random() % 400)); break;
        // Puts a number of one to five digits over five bytes. It may hit a count or an amount,
        // and with fewer than five digits it also moves the rest of the line.
        case 4: bytes.replace(at, std::min<std::size_t>(5, bytes.size() - at), std::to_string(random() % 100000)); break;
        case 5: bytes.insert(line, bytes.substr(line, line_end - line)); break;  // a line repeated
        case 6: bytes.erase(line, line_end - line); break;                        // a line dropped
        case 7:                                                                   // swapped with the next
          if (line_end < bytes.size()) {
            const std::size_t after = std::min(bytes.size(), bytes.find('\n', line_end) + 1);
            bytes = bytes.substr(0, line) + bytes.substr(line_end, after - line_end) +
                    bytes.substr(line, line_end - line) + bytes.substr(after);
          }
          break;
      }
    }
    const ReadSessionFile r = read_session_file(record_text(bytes), "x.KOB", kToday);
    if (!r.contents) {
      EXPECT_FALSE(r.refusal.empty());
      continue;
    }
    ++accepted;
    const SessionContents& c = *r.contents;
    EXPECT_LE(c.session.Slots, 16);
    EXPECT_GE(c.session.Slots, 0);
    EXPECT_LE(c.examiners.size(), 50u);
    // A candidate takes far more than three bytes, so a greater number could only come from the
    // announced count and not from lines that are there.
    EXPECT_LE(c.candidates.size(), bytes.size() / 3);
    for (const store::CandidateRecord& cand : c.candidates) {
      EXPECT_GE(cand.Attempt, 1) << bytes;
      EXPECT_TRUE(cand.FeePaid >= 0 && cand.FeePaid <= 999.99) << cand.FeePaid;
      for (int n = 1; n <= 8; ++n) {
        const store::Str<8>& v = cand.Elements[static_cast<std::size_t>(n - 1)];
        // The number of slots is passed along because a slot value such as 09:30-1 is valid only
        // when the session has that slot.
        EXPECT_NE(elements::value_kind(n, v, c.session.Slots), elements::Value::Other) << v.view();
      }
    }
    // What the reader accepted must also be accepted after the writer has put it into its own
    // form, so a value that reads but cannot be written acceptably fails here. The numbers of
    // candidates and examiners are compared, not their fields.
    const ReadSessionFile again = read_session_file(record_text(file_bytes(c)), "x.KOB", kToday);
    ASSERT_TRUE(again.contents) << again.refusal << "\n" << bytes;
    EXPECT_EQ(again.contents->candidates.size(), c.candidates.size());
    EXPECT_EQ(again.contents->examiners.size(), c.examiners.size());
  }
  // If every mutated file were refused, the checks on accepted contents would not have run at all
  // and the test would pass without them.
  EXPECT_GT(accepted, 0);
  if (seconds_set) std::printf("%ld mutated files, %ld accepted\n", rounds, accepted);
}

}  // namespace
}  // namespace koba::exchange
