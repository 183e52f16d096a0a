/*
 * Runs the registration of a CSV file against a station in a temporary folder and compares what is
 * stored with what the candidate form would have stored. Tests write or copy an input file into
 * the folder, call register_file, then check its Report, the stored candidates and the session's
 * counters. The fixture keeps the current session and the history, so helpers that fill them must
 * run before the file is registered. Later tests send the stored candidates back out as CSV, read
 * them in again, and interrupt a run at each write.
 */
#include "prereg/preregistration.h"

#include "prereg/export.h"
#include "platform/csv.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "elements/counts.h"
#include "frame/working_files.h"
#include "support/fault_sweep.h"
#include "support/file_text.h"
#include "support/candidate_station.h"

namespace koba::prereg {
namespace {

using store::CandidateRecord;

store::Long day(int y, int m, int d) { return platform::day_from_ymd(y, m, d); }

// A station on June 15, 2026, with the session of June 20 current: a week before it, as teams
// pre-register.
class PreregistrationTest : public candidates::RegistrationStationTest {
 protected:
  void SetUp() override {
    // The qualified call runs FolderStationTest's set-up directly, so a SetUp added to
    // RegistrationStationTest would not run here.
    FolderStationTest::SetUp();
    // Many tables below give no address, and their rows are still expected to be stored.
    p().DEF.RequireAddress = "N";
    make_current(session_record(day(2026, 6, 20)));
  }
  // A returning candidate's record of an earlier session, with an address.
  void add_history(const char* last, const char* first, const char* mi, const char* call, store::Long date,
                   std::initializer_list<const char*> elements, const char* new_class = "None") {
    CandidateRecord c = history_record(last, first, mi, call, date, "A", elements);
    c.NewClass = new_class;
    c.Address = "5 PINE ST";
    c.City = "Camden";
    c.State = "DE";
    c.Zip = 19934;
    // Set so that a test can prove notes are not carried into the new registration, while the
    // address is.
    c.Notes = "earlier notes";
    // The base must be named: this function hides the base's add_history, so an unqualified call
    // would not find the one taking a record.
    RegistrationStationTest::add_history(c);
  }
  void add_place(const char* city, const char* state, store::Long zip) {
    p().LOC = {city, state, zip};
    // A failed assertion here leaves only this helper, not the test that called it.
    ASSERT_TRUE(p().LOCATION().add());
  }
  // The history and places the sample file's returning candidates and towns meet.
  void prepare_sample() {
    add_history("JONES", "ANN", " ", "N1ANN", day(2026, 3, 14), {"", "", "", "Pass", "Pass"}, "Tech");
    // One pass and one failure: element 2 should come back as a credit and 3A should have to be
    // taken again.
    add_history("O'BRIEN-PEÑA", "SEAN", "P", "", day(2025, 12, 6), {"", "", "", "Pass", "Fail"});
    // Dover is stored beforehand and Smyrna is not, so the run should report just Smyrna as a new
    // place.
    add_place("Dover", "DE", 19901);
    // copy_file throws when the target exists, so this helper can be called once per folder.
    std::filesystem::copy_file(app::supplied_folder() + "/prereg-sample.csv", folder.path() + "/prereg.csv");
  }
  // Binary mode keeps line ends and invalid bytes exactly as given. The temporary stream closes at
  // the end of the statement, so the file is complete before the next call reads it.
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder.path() + "/" + name, std::ios::binary) << bytes;
  }
  std::vector<CandidateRecord> candidates() { return stored_candidates(); }
  // The pointer returned points into `all`, so the caller must keep that vector alive and
  // unchanged. With equal last names the first record wins; with none the result is null, which
  // tests assert against before using it.
  const CandidateRecord* candidate(const std::vector<CandidateRecord>& all, std::string_view last) {
    for (const CandidateRecord& c : all) {
      if (c.LastName.trimmed() == last) return &c;
    }
    return nullptr;
  }
  // The session's counters against a recount of its working files.
  void expect_counters_as_recounted() { EXPECT_EQ(testing::counters_unlike_recount(p(), stored_session()), ""); }
};

TEST_F(PreregistrationTest, TheSampleFileIsRegisteredAsTheFormWouldRegisterEachRow) {
  prepare_sample();
  const Report run = register_file(p(), "prereg.csv");
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(run.added, 4);
  EXPECT_EQ(run.present, 1);
  EXPECT_EQ(run.refused, 2);

  const std::vector<CandidateRecord> all = candidates();
  ASSERT_EQ(all.size(), 4u);
  // A newcomer: capitals where the form makes them, the class sought as its elements, the FRN
  // and e-mail address, not yet verified (a week before the session), a new place.
  const CandidateRecord* ana = candidate(all, "MUÑOZ");
  ASSERT_NE(ana, nullptr);
  EXPECT_EQ(ana->FirstName.trimmed(), "ANA");
  EXPECT_TRUE(ana->MI.blank());
  EXPECT_EQ(ana->Address.trimmed(), "12 MAIN ST, APT 4");
  EXPECT_EQ(ana->City.trimmed(), "Smyrna");
  EXPECT_EQ(ana->Zip, 19977);
  EXPECT_EQ(ana->DayPhone, 3025550101);
  EXPECT_EQ(ana->BirthDate, day(1988, 3, 15));
  EXPECT_EQ(ana->FRN.trimmed(), "0012345678");
  EXPECT_EQ(ana->Email.trimmed(), "ana.munoz@example.org");
  // The eight fields between the bars run from element 1A at index 0 to 4B at index 7. Here
  // indexes 3 and 4, elements 2 and 3A, are sought.
  EXPECT_EQ(elements_of(*ana), "|||Wants|Wants|||");
  EXPECT_EQ(ana->FeePaid, 15);
  EXPECT_EQ(ana->Verified.trimmed(), "N");
  EXPECT_EQ(ana->Class.trimmed(), "None");
  // Returning by call sign: the history's record with its credits, the class the row gives; the
  // class sought needs only what the licence does not cover.
  const CandidateRecord* ann = candidate(all, "JONES");
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->Call.trimmed(), "N1ANN");
  EXPECT_EQ(ann->Class.trimmed(), "Tech");
  EXPECT_EQ(ann->Address.trimmed(), "5 PINE ST");
  // The history passed elements 2 and 3A, but the Technician license covers both, so indexes 3 and
  // 4 are empty and 3B at index 5 is left.
  EXPECT_EQ(elements_of(*ann), "|||||Wants||") << "the credits the licence covers are cleared, as the form clears them";
  // A fee of zero is kept as zero, and the report then says $15.00 is due. A missing value behaves
  // differently: see the 15 expected for O'BRIEN-PEÑA below.
  EXPECT_EQ(ann->FeePaid, 0);
  // add_history stored "earlier notes", so a blank here shows the notes of the old session stay
  // behind.
  EXPECT_TRUE(ann->Notes.blank());
  // The history's own date is March 14; the record filled from it must carry the current session's
  // date.
  EXPECT_EQ(ann->SesDate, day(2026, 6, 20));
  // Returning by name, without a call sign: the credit of element 2 kept; the address from the
  // history (no fill-in after it).
  const CandidateRecord* sean = candidate(all, "O'BRIEN-PEÑA");
  ASSERT_NE(sean, nullptr);
  // The pass of December 6, 2025 becomes a dated credit, while the failed 3A is sought again.
  EXPECT_EQ(elements_of(*sean), "|||12/06/25|Wants|||");
  // The history record says Camden, so this town cannot have come from it.
  EXPECT_EQ(sean->City.trimmed(), "Dover");
  EXPECT_EQ(sean->NightPhone, 3025550188);
  EXPECT_EQ(sean->BirthDate, day(1991, 11, 30));
  EXPECT_EQ(sean->FeePaid, 15) << "no fee column value: the session fee, as the form prepares it";
  const CandidateRecord* bob = candidate(all, "LEE");
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->FirstName.trimmed(), "ROBERT \"BOB\"");
  EXPECT_EQ(bob->Suffix.trimmed(), "JR");
  EXPECT_EQ(bob->BirthDate, day(1970, 7, 4));
  EXPECT_EQ(elements_of(*bob), "||||||Wants|Wants");

  // The new place is known now.
  p().LOC = {"Smyrna", "DE", 19977};
  // prepare_sample stores only Dover, so finding Smyrna shows that the run added it.
  EXPECT_TRUE(p().LOCATION().get(1));
  expect_counters_as_recounted();
  EXPECT_EQ(stored_session().CandCount, 4);

  const std::string report =
      "Pre-registration from prereg.csv for the session of 06/20/2026 A\r\n"
      "Columns not used: Timestamp\r\n"
      "\r\n"
      "Refused, not stored (2):\r\n"
      "line 5 SMITH JOHN: call sign K1 is not valid; element 3A is covered by the Technician license held\r\n"
      "line 8 DAVIS EVE: FRN 12345 is not 10 digits\r\n"
      "\r\n"
      "Already registered for the session, skipped (1):\r\n"
      "line 7 MUÑOZ ANA\r\n"
      "\r\n"
      "Added (4):\r\n"
      "line 2 MUÑOZ ANA: Smyrna DE 19977 added to the known places\r\n"
      "line 3 JONES ANN: returning candidate, filled from the history by call sign (03/14/2026 A); no fee paid yet "
      "($15.00 due)\r\n"
      "line 4 O'BRIEN-PEÑA SEAN: returning candidate, filled from the history by name (12/06/2025 A); element 2 is "
      "credited (12/06/25)\r\n"
      "line 6 LEE ROBERT \"BOB\"\r\n"
      "\r\n"
      "4 added, 1 skipped as present, 2 refused.\r\n";
  // The report's name comes from the input's: prereg.csv gives prereg-report.txt.
  EXPECT_EQ(run.report_file, "prereg-report.txt");
  EXPECT_EQ(run.report_error, "");
  EXPECT_EQ(file_bytes(folder.path() + "/prereg-report.txt"), report);
}

TEST_F(PreregistrationTest, ASecondRunAddsNobodyTwice) {
  prepare_sample();
  ASSERT_TRUE(register_file(p(), "prereg.csv").ok);
  // Taken between the runs, so the counters can be compared with their values before the second
  // one.
  const store::SessionRecord after_first = stored_session();
  const Report again = register_file(p(), "prereg.csv");
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.added, 0);
  // The four rows added the first time plus the row that was already a duplicate then. The two
  // refused rows are judged again and refused again.
  EXPECT_EQ(again.present, 5);
  EXPECT_EQ(again.refused, 2);
  EXPECT_EQ(candidates().size(), 4u);
  EXPECT_EQ(stored_session().CandCount, after_first.CandCount);
  EXPECT_EQ(stored_session().Unmerged, after_first.Unmerged);
  expect_counters_as_recounted();
}

// Each row alone shows one rule: what it stores, or why it is refused.
TEST_F(PreregistrationTest, EachRowGoesThroughTheRulesOfTheForm) {
  // A case fills either `elements` or `reason`, and the loop below branches on the reason. A class
  // in the Exam column stands for the elements still missing: Advanced seeking Amateur Extra
  // leaves 4B alone, and "General and 4A" gives 2, 3A, 3B and 4A. The QUEBEC name has 21
  // characters, one over the limit. ROMEO's k1 is reported as K1, so capitals are made before the
  // check.
  const struct {
    const char* row;  // Last Name,First Name,Call Sign,License Class,Exam,FRN,Email,DOB,Zip,Fee
    const char* elements;  // stored, "|"-joined; empty when refused
    const char* reason;    // the one reason; empty when stored
  } cases[] = {
      {"ALPHA,A,,,\"2, 3A\",,,,,", "|||Wants|Wants|||", ""},
      {"BRAVO,B,,,Technician Plus,,,,,", "|||Wants|Wants|||", ""},
      {"CHARLIE,C,KA1AAA,Advanced,Amateur Extra,,,,,", "|||||||Wants", ""},
      {"DELTA,D,,,General and 4A,,,,,", "|||Wants|Wants|Wants|Wants|", ""},
      {"ECHO,E,,,Element 3B,,,,,", "|||||Wants||", ""},
      {"FOXTROT,F,,,5,,,,,", "", "elements: \"5\" is neither an element (1A to 4B) nor a license class"},
      {"GOLF,G,KA1AAB,General,3B,,,,,", "", "element 3B is covered by the General license held"},
      {"HOTEL,H,KA1AAC,General,General,,,,,", "", "the General license held covers the class sought (General)"},
      {"INDIA,I,KA1AAD,Ham,,,,,,", "", "the license class \"Ham\" is none of None, Novice, Technician, Technician Plus, "
                                      "General, Advanced"},
      {"JULIETT,J,KA1AAE,Extra,,,,,,", "", "an Extra license holds every element: there is none to take"},
      {"KILO,K,W1AW,,,,,,,", "", "call sign W1AW needs the license class held"},
      {"LIMA,L,,,,,bob@example,,,", "", "the email address \"bob@example\" is not one (one @ and a dot after it)"},
      {"MIKE,M,,,,,,31/12/1990,,", "", "the date of birth \"31/12/1990\" is not a date (mm/dd/yyyy)"},
      {"NOVEMBER,N,,,,,,,ABCDE,", "", "the ZIP \"ABCDE\" is not a ZIP code"},
      {"OSCAR,O,,,,,,,,abc", "", "the fee paid \"abc\" is not an amount"},
      {",P,,,,,,,,", "", "the last name is missing"},
      {"QUEBEC-QUEBEC-QUEBECX,Q,,,,,,,,", "", "the last name \"QUEBEC-QUEBEC-QUEBECX\" is longer than 20 characters"},
      {"ROMEO,R,k1,,,,,,,", "", "call sign K1 is not valid"},
  };
  std::string file = "Last Name,First Name,Call Sign,License Class,Exam,FRN,Email,DOB,Zip,Fee\n";
  for (const auto& c : cases) file += std::string(c.row) + "\n";
  write("rows.csv", file);
  const Report run = register_file(p(), "rows.csv");
  ASSERT_TRUE(run.ok) << run.error;
  // Must stop the test on failure, because the loop indexes run.rows by the position in the table.
  ASSERT_EQ(run.rows.size(), std::size(cases));
  const std::vector<CandidateRecord> all = candidates();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const RowReport& r = run.rows[i];
    EXPECT_EQ(r.line, static_cast<int>(i) + 2);
    if (*c.reason != '\0') {
      EXPECT_EQ(r.outcome, RowOutcome::Refused) << c.row;
      // Comparing the whole list proves that the row breaks one rule and no other.
      EXPECT_EQ(r.reasons, std::vector<std::string>{c.reason}) << c.row;
      continue;
    }
    EXPECT_EQ(r.outcome, RowOutcome::Added) << c.row << ": " << (r.reasons.empty() ? "" : r.reasons[0]);
    // The text up to the first comma is the last name. It is compared with the stored one, so
    // stored cases need an unquoted name in capitals.
    const std::string last = std::string(c.row).substr(0, std::string(c.row).find(','));
    const CandidateRecord* stored = candidate(all, last);
    ASSERT_NE(stored, nullptr) << c.row;
    EXPECT_EQ(elements_of(*stored), c.elements) << c.row;
  }
  // ALPHA to ECHO are the five stored cases; the other thirteen must leave no record.
  EXPECT_EQ(all.size(), 5u) << "no refused row is stored";
  expect_counters_as_recounted();
}

TEST_F(PreregistrationTest, ValuesAreReadAsTheFormsFieldsReadThem) {
  // Semicolons separate the fields here, which lets "15,00" be a fee with a decimal comma. The
  // headings also differ from the other tables in case and underscores, and must still find their
  // fields.
  write("values.csv",
        "last_name;first_name;DOB;ZIP;Fee Paid;FRN;Day Phone\r\n"
        "PAPA;A;07/04/70;12345-6789;15,00;0012-345-678;+1 (302) 555-0199\r\n"
        "PAPB;B;7/4/2010;1234;No;;\r\n");
  const Report run = register_file(p(), "values.csv");
  ASSERT_TRUE(run.ok) << run.error;
  ASSERT_EQ(run.added, 2) << (run.rows.empty() || run.rows[0].reasons.empty() ? "" : run.rows[0].reasons[0]);
  const std::vector<CandidateRecord> all = candidates();
  const CandidateRecord* a = candidate(all, "PAPA");
  ASSERT_NE(a, nullptr);
  // The station's clock stands in 2026, so 70 read as 2070 would lie ahead and 1970 is taken.
  EXPECT_EQ(a->BirthDate, day(1970, 7, 4)) << "a two-digit year is never in the future";
  // The four digits after the dash are dropped, and the row is not refused for them.
  EXPECT_EQ(a->Zip, 12345);
  EXPECT_EQ(a->FeePaid, 15);
  // Dashes are removed before the digits are counted: 4 + 3 + 3 makes the ten an FRN needs.
  EXPECT_EQ(a->FRN.trimmed(), "0012345678");
  // Only the punctuation goes; the 1 of "+1" stays as the number's first digit.
  EXPECT_EQ(a->DayPhone, 13025550199);
  const CandidateRecord* b = candidate(all, "PAPB");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->BirthDate, day(2010, 7, 4));
  EXPECT_EQ(b->Zip, 1234) << "a spreadsheet drops a ZIP code's leading zero";
  // "No" is an answer and means nothing was paid, so the session fee is not filled in as it is for
  // a missing value.
  EXPECT_EQ(b->FeePaid, 0);
}

TEST_F(PreregistrationTest, AFileThatCannotBeUsedStoresNothing) {
  write("latin1.csv", "Last Name,First Name\nSMITH,JOHN\nMU\xD1OZ,ANA\n");
  write("nolast.csv", "Name,Call\nJOHN SMITH,W1AW\n");
  write("open.csv", "Last Name,First Name\nSMITH,\"JOHN\n");
  write("empty.csv", "");
  const struct {
    const char* file;
    const char* error;
  } cases[] = {
      {"missing.csv", "missing.csv: No such file or directory"},
      {"latin1.csv", "latin1.csv: line 3 is not UTF-8 text (save the file as \"CSV UTF-8\")"},
      {"nolast.csv", "nolast.csv: no column of the header line gives the last name (the README lists the names "
                     "understood)"},
      {"open.csv", "open.csv: line 2: a quoted field is not closed"},
      {"empty.csv", "empty.csv: the file is empty"},
  };
  for (const auto& c : cases) {
    const Report run = register_file(p(), c.file);
    EXPECT_FALSE(run.ok) << c.file;
    // A search, not an equality: the message may have more text around the expected part.
    EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
  }
  EXPECT_TRUE(candidates().empty());
  // A file turned away as a whole leaves no report behind, unlike a run in which only some rows
  // are refused.
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/latin1-report.txt"));
}

// Names as typed, whatever their script, and a character no field can show refused by name.
TEST_F(PreregistrationTest, NamesAreKeptAsTypedAndAWideCharacterRefusesItsRow) {
  write("names.csv", "Last Name,First Name\nNowak,Łukasz\nStraße,Jörg\n王,Wei\n");
  const Report run = register_file(p(), "names.csv");
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(run.added, 2);
  EXPECT_EQ(run.refused, 1);
  const std::vector<CandidateRecord> all = candidates();
  const CandidateRecord* lukasz = candidate(all, "NOWAK");
  ASSERT_NE(lukasz, nullptr);
  EXPECT_EQ(lukasz->FirstName.trimmed(), "ŁUKASZ");
  // The rest of the name is put in capitals around it, so "Straße" is stored as "STRAßE".
  EXPECT_NE(candidate(all, "STRAßE"), nullptr) << "ß has no capital of its own and stays as it is";
  ASSERT_EQ(run.rows.size(), 3u);
  const RowReport& wide = run.rows[2];
  EXPECT_EQ(wide.line, 4);
  EXPECT_EQ(wide.outcome, RowOutcome::Refused);
  // Guards the reads of reasons[0] below, which would be out of range on an empty list.
  ASSERT_FALSE(wide.reasons.empty());
  EXPECT_NE(wide.reasons[0].find("two columns wide"), std::string::npos) << wide.reasons[0];
  EXPECT_NE(wide.reasons[0].find("last name"), std::string::npos) << wide.reasons[0];
}

// A file with more rows than the session has room for stores none of them, and says why.
TEST_F(PreregistrationTest, RowsBeyondTheSessionsRoomStoreNothing) {
  write("one.csv", "Last Name,First Name\nMUÑOZ,ANA\n");
  ASSERT_TRUE(register_file(p(), "one.csv").ok);
  {  // as if 997 more had been registered
    // A second station on the same folder changes the stored session behind the first one's back.
    // The block ends its life before the next run begins.
    frame::TestStation other(folder.path(), clock);
    other.open_all();
    other.p.SES.Date = p().gSesDate;
    other.p.SES.Letter = p().gSesLetter;
    // The stored record must be read by its key first, so that put writes back its other values
    // unchanged.
    ASSERT_TRUE(other.p.SESSION().get(1));
    // Leaves exactly one place for the two rows of two.csv. Storing row by row would let MÜLLER in
    // and fail on NOWAK, which the checks below would notice. The counter now disagrees with the
    // records on purpose, so this test does not call for a recount.
    other.p.SES.CandCount = elements::kMaxSessionCandidates - 1;
    ASSERT_TRUE(other.p.SESSION().put());
  }
  write("two.csv", "Last Name,First Name\nMÜLLER,JÖRG\nNOWAK,EWA\n");
  const Report run = register_file(p(), "two.csv");
  EXPECT_FALSE(run.ok);
  EXPECT_NE(run.error.find(elements::kNoMoreCandidates), std::string::npos) << run.error;
  EXPECT_EQ(candidates().size(), 1u);
  EXPECT_EQ(stored_session().CandCount, elements::kMaxSessionCandidates - 1);
}

TEST_F(PreregistrationTest, TheTeamsOwnColumnNamesComeFromTheNamesFile) {
  write("es.csv", "Apellido,Nombre,Indicativo,Notas\nGARCÍA,LUIS,,llega tarde\n");
  // This run comes before the names file exists. It must store nothing, or the next run would find
  // GARCÍA present and not add one.
  const Report without = register_file(p(), "es.csv");
  EXPECT_FALSE(without.ok) << "Apellido names no field without the names file";
  // Covers what the names file may contain: a comment line, a blank line, CRLF ends, and fields
  // written as "Last Name", "first_name" or the short "Call".
  write(kNamesFile, "# our web form\r\nApellido = Last Name\r\nNombre = first_name\r\n\r\nIndicativo = Call\r\n");
  const Report with = register_file(p(), "es.csv");
  ASSERT_TRUE(with.ok) << with.error;
  EXPECT_EQ(with.added, 1);
  // Notas has no line in the names file; the column is listed as unused and its row is still
  // added.
  EXPECT_EQ(with.unused_columns, std::vector<std::string>{"Notas"});
  write("bad-names.txt", "Apellido = Last Name\nNombre = Nickname\n");
  const Report bad = register_file(p(), "es.csv", {.names_file = "bad-names.txt"});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, "bad-names.txt line 2: \"Nombre = Nickname\" does not read as \"Header = Field\" with one of "
                       "the fields of the README");
}

TEST_F(PreregistrationTest, CodeElementsArePlacedInOpenSlotsWithRoom) {
  // One slot at 5 WPM with room for one candidate.
  p().SES.Date = p().gSesDate;
  p().SES.Letter = "A";
  // Loads the stored session before the slot fields are set; loading it afterwards would overwrite
  // them.
  ASSERT_TRUE(p().SESSION().get(1));
  p().SES.Slots = 1;
  p().SES.SlotTime[0] = platform::time_from_hms(9, 30);
  p().SES.SlotStatus[0] = "O";
  p().SES.SlotWpm[0] = 5;
  p().SES.SlotMax[0] = 1;
  ASSERT_TRUE(p().SESSION().put());
  // Both rows want 1A and the slot takes one candidate. SIERRA gets the place, so TANGO finds it
  // full: rows of the same file count against each other.
  write("code.csv", "Last Name,First Name,Elements\nSIERRA,S,\"1A, 2\"\nTANGO,T,1A\n");
  const Report run = register_file(p(), "code.csv");
  ASSERT_TRUE(run.ok) << run.error;
  ASSERT_EQ(run.rows.size(), 2u);
  EXPECT_EQ(run.rows[0].outcome, RowOutcome::Added);
  EXPECT_EQ(run.rows[1].outcome, RowOutcome::Refused);
  EXPECT_EQ(run.rows[1].reasons, std::vector<std::string>{"no open code slot at 5 WPM has room for element 1A"});
  const std::vector<CandidateRecord> all = candidates();
  ASSERT_EQ(all.size(), 1u);
  // The code element holds its slot's time, 09:30, where a written element would hold "Wants".
  EXPECT_EQ(elements_of(all[0]), "09:30-1|||Wants||||");
  EXPECT_EQ(stored_session().SlotAssigned[0], 1);
  expect_counters_as_recounted();
}

TEST_F(PreregistrationTest, TheCsvWrittenReadsBackWithTheSameValuesAndIntoAnotherSession) {
  prepare_sample();
  ASSERT_TRUE(register_file(p(), "prereg.csv").ok);
  // This copy is the reference for the comparison at the end, since the stored records are erased
  // before the file is read back.
  const std::vector<CandidateRecord> registered = candidates();
  const CsvExport e = export_session_csv(p(), {p().gSesDate, "A"}, "out.csv");
  ASSERT_TRUE(e.ok) << e.error;
  EXPECT_EQ(e.candidates, 4);
  const std::string bytes = file_bytes(folder.path() + "/out.csv");
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << "a spreadsheet knows the text is UTF-8";
  const platform::CsvTable t = platform::read_csv(bytes);
  ASSERT_TRUE(t.ok) << t.error;
  // One header row and four candidates, so row 1 below is the first candidate.
  ASSERT_EQ(t.rows.size(), 5u);
  const std::vector<std::string>& header = t.rows[0].fields;
  // Finds a value by its heading, so the checks do not depend on column order. An unknown heading
  // gives the index one past the header, which normally lies outside the row and yields "(no
  // column)".
  auto at = [&](std::size_t row, std::string_view column) {
    const auto i = std::find(header.begin(), header.end(), column) - header.begin();
    return static_cast<std::size_t>(i) < t.rows[row].fields.size() ? t.rows[row].fields[static_cast<std::size_t>(i)]
                                                                    : std::string("(no column)");
  };
  // In last-name order: JONES, LEE, MUÑOZ, O'BRIEN-PEÑA.
  EXPECT_EQ(at(1, "Call Sign"), "N1ANN");
  EXPECT_EQ(at(1, "Elements"), "3B");
  // Written as an amount and not left blank: on reading back, a blank would take the session fee
  // of 15.
  EXPECT_EQ(at(1, "Fee Paid"), "0.00");
  EXPECT_EQ(at(2, "First Name"), "ROBERT \"BOB\"");
  EXPECT_EQ(at(2, "Suffix"), "JR");
  EXPECT_EQ(at(2, "Day Phone"), "(302)555-0123");
  EXPECT_EQ(at(2, "Date of Birth"), "07/04/1970");
  EXPECT_EQ(at(2, "FRN"), "0023456789");
  EXPECT_EQ(at(2, "Email"), "bob@example.net");
  EXPECT_EQ(at(2, "Elements"), "4A, 4B");
  EXPECT_EQ(at(3, "Last Name"), "MUÑOZ");
  EXPECT_EQ(at(3, "Address"), "12 MAIN ST, APT 4");
  EXPECT_EQ(at(3, "ZIP"), "19977");
  EXPECT_EQ(at(3, "Verified"), "N");
  EXPECT_EQ(at(4, "Last Name"), "O'BRIEN-PEÑA");
  // Besides the list of elements sought, each element has its own column; element 2 shows the date
  // of its credit.
  EXPECT_EQ(at(4, "2"), "12/06/25");
  EXPECT_EQ(at(4, "Session Date"), "06/20/2026");

  // Read into the next session, the file gives the same candidates.
  ASSERT_TRUE(p().VICTIMS().erase_all());
  // A fresh record keeps the old session's counters from being carried into the new one.
  p().SES = store::SessionRecord{};
  p().SES.Date = day(2026, 6, 27);
  p().SES.Letter = "A";
  p().SES.Fee = 15;
  ASSERT_TRUE(p().SESSION().add());
  // Makes the session just added the current one. The letter stays as it was, since both sessions
  // use A.
  p().gSesDate = p().SES.Date;
  const Report again = register_file(p(), "out.csv");
  ASSERT_TRUE(again.ok) << again.error;
  // The rows still give 06/20/2026 as their session date, yet they are added to the session of
  // June 27.
  EXPECT_EQ(again.added, 4);
  const std::vector<CandidateRecord> read_back = candidates();
  ASSERT_EQ(read_back.size(), 4u);
  for (const CandidateRecord& was : registered) {
    const CandidateRecord* is = candidate(read_back, was.LastName.trimmed());
    ASSERT_NE(is, nullptr) << was.LastName.trimmed();
    EXPECT_EQ(is->FirstName, was.FirstName);
    EXPECT_EQ(is->MI, was.MI);
    EXPECT_EQ(is->Suffix, was.Suffix);
    EXPECT_EQ(is->Call, was.Call);
    EXPECT_EQ(is->Class, was.Class);
    EXPECT_EQ(is->Address, was.Address);
    EXPECT_EQ(is->City, was.City);
    EXPECT_EQ(is->State, was.State);
    EXPECT_EQ(is->Zip, was.Zip);
    EXPECT_EQ(is->DayPhone, was.DayPhone);
    EXPECT_EQ(is->NightPhone, was.NightPhone);
    EXPECT_EQ(is->BirthDate, was.BirthDate);
    EXPECT_EQ(is->FRN, was.FRN);
    EXPECT_EQ(is->Email, was.Email);
    EXPECT_EQ(is->FeePaid, was.FeePaid);
    // Includes O'BRIEN-PEÑA's credit of 12/06/25, which must survive the trip through text as a
    // date and not turn into an element sought.
    EXPECT_EQ(elements_of(*is), elements_of(was)) << was.LastName.trimmed();
  }
}

TEST_F(PreregistrationTest, TheHistoryIsWrittenAsCsvToo) {
  prepare_sample();
  const CsvExport e = export_history_csv(p(), kHistoryCsv);
  ASSERT_TRUE(e.ok) << e.error;
  EXPECT_EQ(e.candidates, 2);
  const platform::CsvTable t = platform::read_csv(file_bytes(folder.path() + "/HISTORY.CSV"));
  ASSERT_TRUE(t.ok) << t.error;
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0].fields, csv_header());
  // JONES comes first although that session is the later one, so the rows are not in ascending
  // date order. The last name is at index 3 and the session date at index 0.
  EXPECT_EQ(t.rows[1].fields[3], "JONES");
  EXPECT_EQ(t.rows[1].fields[0], "03/14/2026");
  EXPECT_EQ(t.rows[2].fields[3], "O'BRIEN-PEÑA");
}

// A crash or an I/O error at any write of the run's step leaves every candidate of the file
// stored with the counters and the new place, or nothing.
class PreregistrationCrashSafety : public PreregistrationTest {};

TEST_F(PreregistrationCrashSafety, InterruptedAtEveryWriteTheFileLandsWhollyOrNotAtAll) {
  prepare_sample();
  // Copied into a local for the callbacks, which work on stations of their own and must be told
  // which session is current.
  const store::Long session = p().gSesDate;
  for (const store::testing::Fault fault : {store::testing::Fault::Crash, store::testing::Fault::IoError}) {
    // The first callback performs the step on a station; the second describes the finished state,
    // with all four candidates stored and counted.
    testing::sweep_whole_step(
        folder.path(), clock, fault,
        [session](frame::TestStation& s) {
          s.p.gSesDate = session;
          s.p.gSesLetter = "A";
          ASSERT_TRUE(frame::read_current_session(s.p));
          (void)register_file(s.p, "prereg.csv", {.step = {.working_files = frame::WorkingFiles::Checked, .stop_box = false}});
        },
        [session](frame::TestStation& s) {
          s.p.SES.Date = session;
          s.p.SES.Letter = "A";
          // Must come before the checks, which take the counters from the record loaded here.
          ASSERT_TRUE(s.p.SESSION().get(1));
          EXPECT_EQ(s.p.SES.CandCount, 4);
          EXPECT_EQ(s.p.VICTIMS().count(), 4);
          EXPECT_EQ(testing::counters_unlike_recount(s.p, s.p.SES), "");
        });
  }
}

}  // namespace
}  // namespace koba::prereg
