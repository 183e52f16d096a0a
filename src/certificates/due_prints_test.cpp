// Printing the certificates and Forms 610 that are due: the states and counts after a print, a
// reprint and a print of one not due; the missing address; catch-up and the automatic printing
// switch; the listing's marking, also after an abort; the lists and the views; a PDF; the
// marking under the store's faults.
#include "certificates/due_prints.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "elements/counts.h"
#include "platform/dates.h"
#include "certificates/form_lists.h"
#include "candidates/autoprint.h"
#include "support/file_text.h"
#include "support/pdf_text.h"
#include "support/candidate_station.h"
#include "support/fault_sweep.h"

namespace koba::certificates {
namespace {

using frame::shows;

// Counts line ends, so a form that fills its page gives its number of lines; a last line without
// one would not be counted.
long lines_of(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

struct DuePrintTest : candidates::RegistrationStationTest {
  void SetUp() override {
    RegistrationStationTest::SetUp();
    p().DEF.PortCsce = "CSCE.TXT";
    p().DEF.Port610 = "FCC610.TXT";
  }
  // A completed, verified Tech of the session with the given states, stored with the counts.
  store::RecNo add(const char* last, const char* csce, const char* form, const char* verified = "Y",
                   const char* completed = "Y") {
    store::CandidateRecord c = history_record(last, "PAT", "", "", today(), "A", {"", "", "", "Pass", "Pass"});
    c.NewClass = "Tech";
    c.CsceState = csce;
    c.Req610 = form;
    c.Verified = verified;
    c.Completed = completed;
    c.Address = "1 MAIN ST";
    c.City = "Dover";
    c.State = "DE";
    c.Zip = 19901;
    // add() stores what HAM holds, so HAM is overwritten and is left on the new candidate.
    p().HAM = c;
    EXPECT_TRUE(p().VICTIMS().add());
    const store::RecNo r = p().VICTIMS().recno();
    // The counts are made afresh from the stored records, so a test starts with PendCsce and
    // Pend610 in step with the states.
    EXPECT_EQ(elements::recount_session(p()), frame::StepEnd::Written);
    return r;
  }
  std::string text_of(const char* name) { return file_bytes(folder.path() + "/" + name); }
};

// Runs the three states through both forms; the two number columns are the expected changes of the
// form's waiting count and of Unmerged.
TEST_F(DuePrintTest, APrintMarksWhatWasDueAndLeavesTheRest) {
  struct Case {
    const char* kind;
    const char* before;
    const char* after;
    int pending_change;
    int unmerged_change;
  } cases[] = {
      {"CSCE", "Y", "P", -1, 1}, {"CSCE", "P", "P", 0, 1}, {"CSCE", "N", "N", 0, 0},
      {"610", "Y", "P", -1, 1},  {"610", "P", "P", 0, 1},  {"610", "N", "N", 0, 0},
  };
  for (const Case& k : cases) {
    const bool certificate = std::string_view(k.kind) == "CSCE";
    const char* file = certificate ? "CSCE.TXT" : "FCC610.TXT";
    // Prints are appended to an existing file, so the last case's file goes first; otherwise the
    // line count would cover several prints.
    std::filesystem::remove(folder.path() + "/" + file);
    // The other form's state is "N", so that only the count under test can move.
    const store::RecNo r = add(k.kind, certificate ? k.before : "N", certificate ? "N" : k.before);
    // Read after add() has recounted, so the differences below come from the print alone.
    const store::SessionRecord before = stored_session();
    ASSERT_TRUE(p().VICTIMS().get_recno(r));
    const Printed result = certificate ? PRINTCSCE(p()) : PRINT610(p());
    EXPECT_EQ(result, std::string_view(k.before) == "Y" ? Printed::Marked : Printed::PrintedOnly) << k.kind << k.before;
    // One page each: 33 lines for a certificate, 52 for a Form 610, the length set in form610.cpp.
    EXPECT_EQ(lines_of(text_of(file)), certificate ? 33 : 52) << k.kind << k.before;
    // Record numbers start at 1 and the vector at 0; candidates of earlier cases stay stored, so r
    // grows with each case.
    const store::CandidateRecord c = stored_candidates()[static_cast<std::size_t>(r - 1)];
    EXPECT_EQ((certificate ? c.CsceState : c.Req610).trimmed(), k.after) << k.kind << k.before;
    const store::SessionRecord after = stored_session();
    EXPECT_EQ((certificate ? after.PendCsce : after.Pend610) - (certificate ? before.PendCsce : before.Pend610),
              k.pending_change)
        << k.kind << k.before;
    EXPECT_EQ(after.Unmerged - before.Unmerged, k.unmerged_change) << k.kind << k.before;
    EXPECT_EQ(p().SES.PendCsce, after.PendCsce) << "the status line's counts follow";
  }
}

// Blanks the address of a due certificate, then goes through both ways out of the message: Esc,
// and Enter with registration.
TEST_F(DuePrintTest, AnAddressIsAskedForBeforePrinting) {
  const store::RecNo r = add("ROSS", "Y", "N");
  ASSERT_TRUE(p().VICTIMS().get_recno(r));
  p().HAM.Address = "";
  // Stored as well as blanked in HAM, since each try below reads the record again.
  ASSERT_TRUE(p().VICTIMS().put());
  // Esc abandons the print: nothing printed, nothing marked.
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Cannot print CSCE or 610 for"));
    EXPECT_TRUE(shows(sc, "without address, city, and state."));
  });
  term().keys("Ctrl-Enter Esc");  // Ctrl-Enter is not one of its keys
  ASSERT_TRUE(p().VICTIMS().get_recno(r));
  EXPECT_EQ(PRINTCSCE(p()), Printed::Abandoned);
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/CSCE.TXT"));
  EXPECT_EQ(stored_candidates()[0].CsceState.trimmed(), "Y");
  // Enter opens the registration form; the address typed, the certificate prints.
  term().keys("Enter");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Add/Modify/Delete a Candidate")); });
  // Seven Tabs go to the address; it is typed in small letters and expected below in capitals.
  term().keys("Tab Tab Tab Tab Tab Tab Tab").type("9 pine rd").keys("Ctrl-Enter");
  ASSERT_TRUE(p().VICTIMS().get_recno(r));
  EXPECT_EQ(PRINTCSCE(p()), Printed::Marked);
  EXPECT_EQ(stored_candidates()[0].Address.trimmed(), "9 PINE RD");
  EXPECT_EQ(stored_candidates()[0].CsceState.trimmed(), "P");
  EXPECT_NE(text_of("CSCE.TXT").find("   9 PINE RD"), std::string::npos);
  // Registration rewrites the very record that print_due is working on; this must not look like
  // another station's change.
  EXPECT_FALSE(shows(term().shown(), "CHANGED BY ANOTHER STATION"));
}

TEST_F(DuePrintTest, SwitchingPrintingOnPrintsTheDueFormsThenTheDueCertificates) {
  // The configuration asks for both, on one output.
  ASSERT_TRUE(p().DEFAULTS().get_recno(1));
  // Both ports name one file, so the order of the two runs shows in its text.
  p().DEF.AutoPrintCsce = p().DEF.AutoPrint610 = "Y";
  p().DEF.PortCsce = p().DEF.Port610 = "ALL.TXT";
  ASSERT_TRUE(p().DEFAULTS().put());
  // TOGGLEPRINT reaches the catch-up runs through these two pointers of Program, so the test sets
  // them itself.
  p().catch_up_610 = CATCHUP610;
  p().catch_up_csce = CATCHUPCSCE;
  // ABLE is the sole candidate that passes catch_up's test; the next three each fail one part of
  // it.
  add("ABLE", "Y", "Y");
  add("BELL", "Y", "Y", "N");       // not verified
  add("CRUZ", "P", "P");            // printed before
  add("DORN", "Y", "Y", "Y", "N");  // not completed
  // Another station makes another configuration the active one meanwhile.
  {
    frame::TestStation other(folder.path(), clock);
    other.open_all();
    other.p.DEFAULTS().clear();
    other.p.DEF.Config = "Evening";
    other.p.DEF.Active = 1;
    other.p.DEF.PrintEnabled = "N";
    ASSERT_TRUE(other.p.DEFAULTS().add());
    // Record 1 is this station's configuration; its Active flag is cleared so that the new record
    // 2 is the active one in the file.
    ASSERT_TRUE(other.p.DEFAULTS().get_recno(1));
    other.p.DEF.Active = 0;
    ASSERT_TRUE(other.p.DEFAULTS().put());
  }
  const store::SessionRecord before = stored_session();
  p().gPrintEnabled = "N";
  candidates::TOGGLEPRINT(p());
  EXPECT_EQ(p().gPrintEnabled.trimmed(), "Y");
  const std::string all = text_of("ALL.TXT");
  // 52 lines of form and 33 of certificate make 85; a reprint of CRUZ or a form for BELL or DORN
  // would add to it.
  EXPECT_EQ(lines_of(all), 52 + 33) << "one form, one certificate";
  // The form has the last name in a field before the first name, so its "ABLE" comes before any
  // "PAT ABLE". With the certificate first, "PAT ABLE" would hold the first "ABLE" 4 characters
  // in, and the comparison would fail.
  EXPECT_LT(all.find("ABLE"), all.find("PAT ABLE")) << "the Form 610 first (its name field), then the certificate";
  const auto stored = stored_candidates();
  EXPECT_EQ(stored[0].CsceState.trimmed(), "P");
  EXPECT_EQ(stored[0].Req610.trimmed(), "P");
  EXPECT_EQ(stored[1].CsceState.trimmed(), "Y");
  EXPECT_EQ(stored[3].CsceState.trimmed(), "Y");
  const store::SessionRecord after = stored_session();
  EXPECT_EQ(after.PendCsce, before.PendCsce - 1);
  EXPECT_EQ(after.Pend610, before.Pend610 - 1);
  EXPECT_EQ(p().DEF.Config.trimmed(), "Default") << "the station keeps its configuration";
  // A second station reads the stored file, since p() shows just what this station has in memory.
  frame::TestStation reader(folder.path(), clock);
  reader.open_all();
  ASSERT_TRUE(reader.p.DEFAULTS().get_recno(1));
  EXPECT_EQ(reader.p.DEF.PrintEnabled.trimmed(), "Y") << "stored in this station's configuration";
  ASSERT_TRUE(reader.p.DEFAULTS().get_recno(2));
  EXPECT_EQ(reader.p.DEF.PrintEnabled.trimmed(), "N") << "the other one is left alone";
  // Off again: nothing printed, "N" stored.
  candidates::TOGGLEPRINT(p());
  EXPECT_EQ(text_of("ALL.TXT"), all);
  ASSERT_TRUE(reader.p.DEFAULTS().get_recno(1));
  EXPECT_EQ(reader.p.DEF.PrintEnabled.trimmed(), "N");
}

// Four certificates are due and EVANS is already printed; the count goes 4, 3, 0 over the two
// runs.
TEST_F(DuePrintTest, TheListingMarksOnlyTheCandidatesItPrinted) {
  p().DEF.PortCsce = "+LISTING.TXT";
  for (const char* name : {"ADAMS", "BROWN", "CLARK", "DAVIS"}) add(name, "Y", "N");
  add("EVANS", "P", "N");
  // Ctrl-Esc waiting when the run starts: it stops after the first block.
  term().keys("Ctrl-Esc");
  PRINTCSCEDAT(p());
  std::vector<std::string> states;
  for (const auto& c : stored_candidates()) states.push_back(std::string(c.CsceState.trimmed()));
  EXPECT_EQ(states, (std::vector<std::string>{"P", "Y", "Y", "Y", "P"}));
  EXPECT_EQ(stored_session().PendCsce, 3) << "the count follows the marks";
  // Run through: the rest.
  PRINTCSCEDAT(p());
  states.clear();
  for (const auto& c : stored_candidates()) states.push_back(std::string(c.CsceState.trimmed()));
  EXPECT_EQ(states, (std::vector<std::string>{"P", "P", "P", "P", "P"}));
  EXPECT_EQ(stored_session().PendCsce, 0);
}

// The keys and the checks are queued before SHOWCSCELIST is called; each check runs when the list
// has used up the keys queued before it.
TEST_F(DuePrintTest, TheCertificateListShowsPrintsAndViews) {
  const store::RecNo able = add("ABLE", "Y", "N");
  add("BELL", "N", "N");
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Display/Print CSCE information"));
    EXPECT_TRUE(shows(sc, "ABLE"));
    EXPECT_FALSE(shows(sc, "BELL")) << "not due";
    EXPECT_TRUE(shows(sc, "Total:   1"));
  });
  term().keys("Enter");  // the view
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "CERTIFICATE OF SUCCESSFUL COMPLETION OF EXAMINATION"));
    // The counter is 1 while a view is open and back at 0 when the list has ended.
    EXPECT_EQ(p().gCsceShown, 1);
  });
  term().keys("Esc Alt-P");  // printed, and told where
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Written to CSCE.TXT (1 page)")); });
  term().keys("Enter");  // no longer due: the list is empty and shows all
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "No Candidates Available")); });
  term().keys("Enter");
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "All Candidates"));
    EXPECT_TRUE(shows(sc, "BELL"));
    EXPECT_TRUE(shows(sc, "Total:   2"));
  });
  int beeps = 0;
  term().keys("Down Alt-P");  // BELL printed as he is
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Added to CSCE.TXT (1 page)")); });
  term().keys("Enter");
  // The number of beeps is taken inside the run, just before Ins; read here directly it would be
  // the value before the list opened.
  term().then([&](const screen::Screen&) { beeps = term().beeps(); });
  term().keys("Ins");
  term().then([&](const screen::Screen&) { EXPECT_EQ(term().beeps(), beeps + 1) << "Ins beeps"; });
  term().keys("Esc");
  SHOWCSCELIST(p());
  EXPECT_EQ(p().gCsceShown, 0);
  // Two certificates of 33 lines, ABLE's and BELL's, in one file.
  EXPECT_EQ(lines_of(text_of("CSCE.TXT")), 66);
  const auto stored = stored_candidates();
  EXPECT_EQ(stored[static_cast<std::size_t>(able - 1)].CsceState.trimmed(), "P");
  EXPECT_EQ(stored[1].CsceState.trimmed(), "N") << "a certificate not due is printed without a change";
}

// The list starts on ABLE; Enter opens the view, Enter ends it, and Alt-P must still print ABLE.
TEST_F(DuePrintTest, AViewEndedWithEnterLeavesTheBarOnItsCandidate) {
  const store::RecNo able = add("ABLE", "Y", "N");
  add("BELL", "Y", "N");
  const store::RecNo cory = add("CORY", "Y", "N");
  term().keys("Enter Enter Alt-P Esc");  // the first one's view, ended; then printed
  SHOWCSCELIST(p());
  const auto stored = stored_candidates();
  EXPECT_EQ(stored[static_cast<std::size_t>(able - 1)].CsceState.trimmed(), "P");
  EXPECT_EQ(stored[static_cast<std::size_t>(cory - 1)].CsceState.trimmed(), "Y") << "the bar went to the last one";
}

// The view covers 24 rows, so text on row 25 has to survive it.
TEST_F(DuePrintTest, TheForm610ViewLeavesTheStatusRowsAndEndsWithoutAChange) {
  const store::RecNo r = add("ABLE", "N", "Y");
  p().screen().put(25, 1, "STATUS ROW", screen::kNormal);
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "APPLICATION FORM 610"));
    EXPECT_EQ(sc.text(25).substr(0, 10), "STATUS ROW");
    EXPECT_EQ(p().g610Shown, 1);
  });
  // x is refused with the one beep counted below, then Enter ends the view.
  term().keys("x Enter");
  ASSERT_TRUE(p().VICTIMS().get_recno(r));
  EXPECT_EQ(SHOW610(p(), frame::Action::Change), frame::Ended::Done);
  EXPECT_EQ(p().g610Shown, 0);
  EXPECT_EQ(term().beeps(), 1) << "nothing to type";
  EXPECT_EQ(stored_candidates()[0].Req610.trimmed(), "Y");
}

TEST_F(DuePrintTest, ACertificateAsAPdfPage) {
  // The file's ending makes the print a PDF; the marking is the same as for text.
  p().DEF.PortCsce = "able.pdf";
  const store::RecNo r = add("ABLE", "Y", "N");
  ASSERT_TRUE(p().VICTIMS().get_recno(r));
  EXPECT_EQ(PRINTCSCE(p()), Printed::Marked);
  const std::vector<PdfPage> pages = read_pdf_words(folder.path() + "/able.pdf");
  ASSERT_EQ(pages.size(), 1u);
  // Words are looked up by line and column: PAT at column 4 takes 3 letters and a blank, which
  // puts ABLE at column 8.
  expect_word_at(pages[0], "PAT", 20, 4);
  expect_word_at(pages[0], "ABLE", 20, 8);
  expect_word_at(pages[0], "Dover", 24, 4);
  expect_word_at(pages[0], "19901", 24, 40);
}

TEST_F(DuePrintTest, EachCertificateAsAPdfOfItsOwnFromTheList) {
  add("ABLE", "Y", "N");
  const store::RecNo munoz = add("MUÑOZ", "P", "N");  // printed before
  add("CORY", "N", "N");                                  // no certificate
  ASSERT_TRUE(p().VICTIMS().get_recno(munoz));
  // A call sign replaces the name in the file name, and attempt 2 adds -2.
  p().HAM.Call = "N1ANN";
  p().HAM.Attempt = 2;
  ASSERT_TRUE(p().VICTIMS().put());
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "ALT-W a PDF each")); });
  term().keys("Alt-W");
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "2 certificate(s) written as PDF files in the data folder,"));
  });
  term().keys("Esc Esc");
  SHOWCSCELIST(p());
  const std::string day = platform::format_yymmdd(today());
  const std::vector<PdfPage> able = read_pdf_words(folder.path() + "/" + day + "-ABLE-PAT.PDF");
  ASSERT_EQ(able.size(), 1u);
  expect_word_at(able[0], "ABLE", 20, 8);
  const std::vector<PdfPage> ann = read_pdf_words(folder.path() + "/" + day + "-N1ANN-2.PDF");
  ASSERT_EQ(ann.size(), 1u);
  expect_word_at(ann[0], "N1ANN", 20, 40);
  // CORY's state is "N", so has_certificate leaves the candidate out.
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/" + day + "-CORY-PAT.PDF"));
  const auto stored = stored_candidates();
  EXPECT_EQ(stored[0].CsceState.trimmed(), "Y") << "a PDF for the candidate leaves the certificate due for the printer";
  EXPECT_EQ(stored_session().PendCsce, 1);
  store::CandidateRecord named;
  named.SesDate = platform::day_from_ymd(2027, 1, 8);
  named.LastName = "O'BRIEN-PEÑA";
  named.FirstName = "SEAN";
  // The apostrophe, the hyphen and the blank between the names each give one "-", and Ñ folds to
  // N.
  EXPECT_EQ(csce_pdf_name(named), "270108-O-BRIEN-PENA-SEAN.PDF");
  named.LastName = "STRAßBURGER";
  named.FirstName = "ŁUKASZ";
  EXPECT_EQ(csce_pdf_name(named), "270108-STRASSBURGER-LUKASZ.PDF") << "a letter beyond Latin-1 folds too";
}

// The marking through the store's faults: a print's candidate and the session's count of forms
// waiting are written in one step, for one candidate and for the listing's several.
struct DuePrintCrashSafety : DuePrintTest {
  store::RecNo able = 0;
  void SetUp() override {
    DuePrintTest::SetUp();
    // ABLE has both forms due, so a print of one can be seen to leave the other; BELL's
    // certificate takes part in the listing.
    able = add("ABLE", "Y", "Y");
    add("BELL", "Y", "N");
  }
  // Runs print on a station under the given fault and compares the stored states, two letters a
  // candidate, with those expected.
  void sweep(store::testing::Fault fault, void (*print)(frame::Program&), const char* states) {
    // Read before the sweep: whatever the fault, the work must add exactly 1.
    const long unmerged = stored_session().Unmerged;
    testing::sweep_whole_step(
        folder.path(), clock, fault,
        [this, print](frame::TestStation& s) {
          s.p.DEF.PortCsce = "CSCE.TXT";
          s.p.DEF.Port610 = "FCC610.TXT";
          work_on_today(s);
          ASSERT_TRUE(s.p.VICTIMS().get_recno(able));
          print(s.p);
        },
        [&](frame::TestStation& s) {
          std::string found;
          s.p.VICTIMS().set_physical();
          while (s.p.VICTIMS().next()) found += s.p.HAM.CsceState.str() + s.p.HAM.Req610.str() + " ";
          // For "PY YN ": ABLE's certificate printed and Form 610 due, BELL's certificate due and
          // no form.
          EXPECT_EQ(found, states);
          const store::SessionRecord session = todays_session(s);
          // An empty text means that the session's counters agree with a recount of its
          // candidates.
          EXPECT_EQ(testing::counters_unlike_recount(s.p, session), "");
          // One step adds 1, also for the listing, which marks two candidates.
          EXPECT_EQ(session.Unmerged, unmerged + 1);
        });
  }
  // These drop the Printed result, as sweep takes a function returning void.
  static void certificate(frame::Program& p) { (void)PRINTCSCE(p); }
  static void form610(frame::Program& p) { (void)PRINT610(p); }
};

using store::testing::Fault;
TEST_F(DuePrintCrashSafety, ACertificateMarkedInterruptedAtEveryIoCall) { sweep(Fault::Crash, certificate, "PY YN "); }
TEST_F(DuePrintCrashSafety, ACertificateMarkedFailingAtEveryIoCall) { sweep(Fault::IoError, certificate, "PY YN "); }
TEST_F(DuePrintCrashSafety, AForm610MarkedInterruptedAtEveryIoCall) { sweep(Fault::Crash, form610, "YP YN "); }
TEST_F(DuePrintCrashSafety, AForm610MarkedFailingAtEveryIoCall) { sweep(Fault::IoError, form610, "YP YN "); }
TEST_F(DuePrintCrashSafety, TheListingsCandidatesMarkedInterruptedAtEveryIoCall) {
  // Both certificates must be "P"; "PY YN " would be a listing half marked.
  sweep(Fault::Crash, PRINTCSCEDAT, "PY PN ");
}
TEST_F(DuePrintCrashSafety, TheListingsCandidatesMarkedFailingAtEveryIoCall) {
  sweep(Fault::IoError, PRINTCSCEDAT, "PY PN ");
}

}  // namespace
}  // namespace koba::certificates
