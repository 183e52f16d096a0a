// Completing candidates: the class earned and the forms due, as rules and as the graders'
// form runs them (the refund question both ways, a failure, the no-code shortcut), the
// signers, and un-completing; a completion under the store's faults.
#include "grading/completion.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "candidates/standing.h"
#include "fees/fees.h"
#include "candidates/registration.h"
#include "platform/text.h"
#include "support/fault_sweep.h"
#include "support/file_text.h"
#include "support/grading_station.h"

namespace koba::grading {
namespace {

using frame::shows;

// The eight element values joined by "|", without blanks.
std::string elements_of(const store::CandidateRecord& c) {
  // Eight values give seven bars however many are blank, so an element can be read off by
  // position: in "||||Pass|||" four bars come first, which makes it the fifth element, 3A.
  std::string out;
  for (std::size_t i = 0; i < c.Elements.size(); ++i) out += (i > 0 ? "|" : "") + std::string(c.Elements[i].trimmed());
  return out;
}

// Runs finish_candidate alone, without the graders' form or the store. A row gives the class held,
// the effective class, the elements and the two form states before, then what must come out. The
// states are "N" for not due, "Y" for due and "P" for printed.
TEST(NewClassAtCompletion, ClassCertificateAndFormFromTheResults) {
  struct Case {
    const char* what;
    const char* held;
    const char* effective;
    // In the order 1A, 1B, 1C, 2, 3A, 3B, 4A, 4B. A row stops at the last value it needs, which
    // leaves the entries after it null.
    std::array<const char*, 8> elements;
    const char* csce_before;
    const char* form_before;
    const char* new_class;
    const char* csce;
    const char* form;
    const char* elements_after;
    // True in one row only, for the candidate who passed 1A and nothing else.
    bool no_fee;
  } cases[] = {
      {"Novice passing 3A", "Novice", "Novice", {"", "", "", "", "Pass"}, "N", "N", "TechPlus", "Y", "Y", "||||Pass|||", false},
      {"no licence passing 1A only", "None", "None", {"Pass"}, "N", "N", "None", "Y", "N", "Pass|||||||", true},
      {"no licence passing 2 and 3A", "None", "None", {"", "", "", "Pass", "Pass"}, "N", "N", "Tech", "Y", "Y", "|||Pass|Pass|||", false},
      {"Tech passing 1B", "Tech", "Tech", {"", "Pass"}, "N", "N", "TechPlus", "Y", "Y", "|Pass||||||", false},
      {"General passing 4A", "General", "General", {"", "", "", "", "", "", "Pass"}, "N", "N", "Advanced", "Y", "Y", "||||||Pass|", false},
      {"Advanced with a CSCE for 1C passing 4B", "Advanced", "Advanced", {"", "", "06/01/26", "", "", "", "", "Pass"}, "N", "N",
       "Extra", "Y", "Y", "||06/01/26|||||Pass", false},
      {"an effective Extra earns nothing new", "Advanced", "Extra", {"", "", "Credit", "", "", "", "", "Pass"}, "N", "N", "None",
       "Y", "N", "||Credit|||||Pass", false},
      {"Wants in 3B and Fail in 3A", "None", "None", {"", "", "", "", "Fail", "Wants"}, "N", "N", "None", "N", "N",
       "||||Fail|||", false},
      {"a 1C pass clears the slower code elements still wanted", "None", "None", {"Wants", "Wants", "Pass"}, "N", "N",
       "None", "Y", "N", "||Pass|||||", false},
      {"an exemption that raises the class", "Advanced", "Advanced", {"", "", "Exempt", "", "", "", "", "Credit"}, "N", "N",
       "Extra", "Y", "Y", "||Exempt|||||Credit", false},
      {"an exemption that raises nothing", "None", "None", {"", "", "Exempt"}, "N", "N", "None", "N", "N", "||Exempt|||||",
       false},
      {"a test still being taken or graded stays", "None", "None", {"", "", "", "Taking", "Grading"}, "N", "N", "None", "N",
       "N", "|||Taking|Grading|||", false},
      {"a certificate and form printed before stay printed", "None", "None", {"", "", "", "Pass", "Pass"}, "P", "P", "Tech",
       "P", "P", "|||Pass|Pass|||", false},
  };
  store::SessionRecord session;
  for (const Case& k : cases) {
    store::CandidateRecord c;
    c.Class = k.held;
    c.EffClass = k.effective;
    c.NewClass = "None";
    c.Completed = "Y";
    c.CsceState = k.csce_before;
    c.Req610 = k.form_before;
    // The null entries of a short row become empty texts here, so that no null pointer reaches the
    // record field.
    for (std::size_t i = 0; i < 8; ++i) c.Elements[i] = k.elements[i] != nullptr ? k.elements[i] : "";
    // The outcome comes back in two places: the class, the form states and the tidied elements are
    // written into c, while the answer about the fee is in the returned Finished.
    const Finished f = finish_candidate(c, session, "N");
    EXPECT_EQ(c.NewClass.trimmed(), k.new_class) << k.what;
    EXPECT_EQ(c.CsceState.trimmed(), k.csce) << k.what;
    EXPECT_EQ(c.Req610.trimmed(), k.form) << k.what;
    EXPECT_EQ(elements_of(c), k.elements_after) << k.what;
    EXPECT_EQ(f.no_fee, k.no_fee) << k.what;
  }
}

// Calls finish_candidate twice on one record, first with Completed "N" and then with "Y", so that
// the flag alone explains the difference.
TEST(NewClassAtCompletion, SlotValuesAreTestsNotTakenAndANotCompletedCandidateIsLeftAlone) {
  store::SessionRecord session;
  session.Slots = 2;
  store::CandidateRecord c;
  c.Class = c.EffClass = c.NewClass = "None";
  c.CsceState = c.Req610 = "N";
  // A value for slot 1 of the session's two: a test that was planned and has no result.
  c.Elements[0] = "09:30-1";
  c.Elements[3] = "Pass";
  c.Completed = "N";
  (void)finish_candidate(c, session, "N");
  EXPECT_EQ(elements_of(c), "09:30-1|||Pass||||") << "not completed: nothing changes";
  EXPECT_EQ(c.CsceState.trimmed(), "N");
  c.Completed = "Y";
  (void)finish_candidate(c, session, "N");
  // Now the slot value in 1A is gone, while the pass in 2 stays.
  EXPECT_EQ(elements_of(c), "|||Pass||||");
}

// The third argument says whether the session's signers may be used. With "Y" they go in when a
// certificate is due and the candidate has no certificate signer yet; those of the Form 610 also
// need a class earned.
TEST(NewClassAtCompletion, TheSessionsLastSignersFillBlankOnes) {
  store::SessionRecord session;
  session.CsceVE1 = "K1AAA";
  session.CsceVE2 = "K1BBB";
  session.VE610_1 = "W1GGG";
  // Builds a new record for each step, because finish_candidate writes signers into the one it is
  // given and a reused record would no longer start blank.
  auto completed = [] {
    store::CandidateRecord c;
    c.Class = c.EffClass = c.NewClass = "None";
    c.CsceState = c.Req610 = "N";
    c.Completed = "Y";
    c.Elements[3] = c.Elements[4] = "Pass";  // Tech
    return c;
  };
  store::CandidateRecord c = completed();
  (void)finish_candidate(c, session, "Y");
  EXPECT_EQ(c.CsceVE2.trimmed(), "K1BBB");
  EXPECT_EQ(c.VE610_1.trimmed(), "W1GGG") << "a class earned: the Form 610 signers too";
  c = completed();
  // One name in the third place is enough to stop the filling, on the Form 610 as well as on the
  // certificate.
  c.CsceVE3 = "N1EEE";
  (void)finish_candidate(c, session, "Y");
  EXPECT_EQ(c.CsceVE1.trimmed(), "") << "a signer given: none filled";
  EXPECT_EQ(c.VE610_1.trimmed(), "");
  c = completed();
  (void)finish_candidate(c, session, "N");
  EXPECT_EQ(c.CsceVE1.trimmed(), "") << "the configuration does not ask for it";
  c = completed();
  c.Elements[4].clear();  // element 2 alone: a certificate, no class
  (void)finish_candidate(c, session, "Y");
  EXPECT_EQ(c.CsceVE1.trimmed(), "K1AAA");
  EXPECT_EQ(c.VE610_1.trimmed(), "") << "no class earned: no Form 610 signers";
}

// A key script: words in double quotes are typed, the others are keys.
void script(screen::VirtualTerminal& t, std::string_view text) {
  // The script "p" Alt-D, for example, becomes type("p") and then keys("Alt-D"). Blanks separate
  // the words but are typed when they stand inside quotes. An opening quote needs its closing one,
  // because the scan goes on from there.
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    if (text[at] == '"') {
      const std::size_t end = text.find('"', at + 1);
      t.type(text.substr(at + 1, end - at - 1));
      at = end + 1;
      continue;
    }
    // The last word has no blank after it; find then gives npos, which min cuts down to the length
    // of the text.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    t.keys(text.substr(at, end - at));
    at = end;
  }
}

// The session's counter for a class earned. "None" gives 0, so a caller can compare before and
// after without a special path for candidates who earn nothing.
short new_class_count(const store::SessionRecord& s, std::string_view cls) {
  if (cls == "Novice") return s.NewNovice;
  if (cls == "Tech") return s.NewTech;
  if (cls == "TechPlus") return s.NewTechPlus;
  if (cls == "General") return s.NewGeneral;
  if (cls == "Advanced") return s.NewAdvanced;
  if (cls == "Extra") return s.NewExtra;
  return 0;
}

// Compares the counters that completions adjusted one by one with the same counters counted
// afresh. A step that counts a candidate twice, or forgets one, shows up as a difference.
void expect_counts_as_recounted(const store::SessionRecord& kept, const store::SessionRecord& recount) {
  EXPECT_EQ(kept.CandCount, recount.CandCount);
  EXPECT_EQ(kept.DoneCount, recount.DoneCount);
  EXPECT_EQ(kept.NoFeeCount, recount.NoFeeCount);
  EXPECT_EQ(kept.PendCsce, recount.PendCsce);
  EXPECT_EQ(kept.Pend610, recount.Pend610);
  for (std::string_view cls : {"Novice", "Tech", "TechPlus", "General", "Advanced", "Extra"}) {
    EXPECT_EQ(new_class_count(kept, cls), new_class_count(recount, cls)) << cls;
  }
  EXPECT_EQ(kept.ElTaking, recount.ElTaking);
  EXPECT_EQ(kept.ElPassed, recount.ElPassed);
  EXPECT_EQ(kept.ElFailed, recount.ElFailed);
}

// Adds nothing to the shared station: it gives the tests below their group name and is the base of
// the crash-safety fixture.
struct CompletionTest : GradingStationTest {};

// Nine candidates are graded in one session, and the rows depend on their order because the
// remembered signers carry over. K1AAA signs Able's Form 610 and stays remembered through the six
// rows after it, which earn no class, until the no-code row earns one unsigned and blanks it.
TEST_F(CompletionTest, TheGradersFormCompletesCandidates) {
  p().DEF.UseLastVEs = "N";
  p().HAM = candidate("NOCODE", "None", {});
  candidates::NOCODER(p());  // registered with the no-code shortcut, which works on HAM
  // Copied before the loop, because HAM is the record VICTIMS() reads into and the grading below
  // reuses it.
  const store::CandidateRecord no_code = p().HAM;  // what the shortcut made of the candidate
  struct Case {
    const char* what;
    store::CandidateRecord start;
    const char* keys;  // from the element the form starts on
    const char* elements;
    const char* new_class;
    const char* csce;
    const char* form;
    // What FeePaid must be after the save: 0 for Cole, who took the refund, and 15 in the other
    // rows, also for Greer, who starts with nothing paid.
    double fee;
    const char* session_csce_signer;  // what the session remembers afterwards
    const char* session_610_signer;
  } cases[] = {
      {"Novice passes 3A", candidate("ABLE", "Novice", {"", "", "", "", "Wants"}),
       R"("p" Alt-D "k1aaa" Enter Enter Enter Alt-V Ctrl-Enter)", "||||Pass|||", "TechPlus", "Y", "Y", 15, "K1AAA", "K1AAA"},
      {"Tech passes 3B: a certificate, no class, the Form 610 signers kept",
       candidate("BOND", "Tech", {"", "", "", "", "", "Wants"}), R"("p" Alt-D "n1eee" Enter Enter Enter)",
       "|||||Pass||", "None", "Y", "N", 15, "N1EEE", "K1AAA"},
      {"1A alone, the fee refunded", candidate("COLE", "None", {"Wants"}),
       R"("p" Alt-D Ctrl-Enter "w1ggg" Enter Enter Enter)", "Pass|||||||", "None", "Y", "N", 0, "W1GGG", "K1AAA"},
      {"2 alone, the fee kept", candidate("DUNN", "None", {"", "", "", "Wants"}), R"("p" Alt-D Esc Ctrl-Enter)",
       "|||Pass||||", "None", "Y", "N", 15, "", "K1AAA"},
      {"a failure, completed at the flag straight after typing it",
       candidate("EARL", "None", {"", "", "", "Wants", "Wants", "Wants"}), R"("p" Enter "f" F10 "y" Enter Ctrl-Enter)",
       "|||Pass|Fail|||", "None", "Y", "N", 15, "", "K1AAA"},
      {"a credit typed just before Done is no class earned, and makes the fee due: no refund",
       candidate("ELLIS", "Tech", {"", "Wants"}), R"("credit" Alt-D)", "|Credit||||||", "None", "N", "N", 15, "", "K1AAA"},
      {"nothing passed: Done saves at once", candidate("FOX", "None", {"", "", "", "", "Wants"}), R"("f" Alt-D)",
       "||||Fail|||", "None", "N", "N", 15, "", "K1AAA"},
      {"the no-code shortcut, both passed", no_code, R"("p" Enter "p" Alt-D Ctrl-Enter)", "|||Pass|Pass|||", "Tech", "Y",
       "Y", 15, "", ""},
      {"credits alone, nothing paid: the fee asked for, then not offered back",
       candidate("GREER", "Advanced", {"", "", "Credit", "", "", "", "", "Credit"}, 0), R"(Alt-D Ctrl-Enter)",
       "||Credit|||||Credit", "None", "N", "N", 15, "", ""},
  };
  // N1EEE signs Bond's certificate, so this examiner has to be at the session before the loop
  // starts.
  examiner("N1EEE", "Extra", "ECHO");
  for (const Case& k : cases) {
    const store::RecNo r = store_candidate(k.start);
    // Taken after the candidate is stored, so the differences checked below come from the
    // completion and not from adding the candidate.
    const store::SessionRecord before = stored_session();
    // The keys are queued first, because grade runs the form until it closes and takes its input
    // from them.
    script(term(), k.keys);
    EXPECT_EQ(grade(r), frame::Ended::Done) << k.what;
    const store::CandidateRecord c = stored(r);
    EXPECT_EQ(c.Completed.trimmed(), "Y") << k.what;
    EXPECT_EQ(elements_of(c), k.elements) << k.what;
    EXPECT_EQ(c.NewClass.trimmed(), k.new_class) << k.what;
    EXPECT_EQ(c.CsceState.trimmed(), k.csce) << k.what;
    EXPECT_EQ(c.Req610.trimmed(), k.form) << k.what;
    EXPECT_EQ(c.FeePaid, k.fee) << k.what;
    const store::SessionRecord after = stored_session();
    EXPECT_EQ(after.DoneCount, before.DoneCount + 1) << k.what;
    // The comparison counts as 1 or 0: a certificate that is due raises the pending count by one,
    // any other state leaves it.
    EXPECT_EQ(after.PendCsce, before.PendCsce + (c.CsceState == "Y")) << k.what;
    EXPECT_EQ(after.Pend610, before.Pend610 + (c.Req610 == "Y")) << k.what;
    EXPECT_EQ(new_class_count(after, k.new_class),
              new_class_count(before, k.new_class) + (std::string_view(k.new_class) == "None" ? 0 : 1))
        << k.what;
    EXPECT_EQ(after.CsceVE1.trimmed(), k.session_csce_signer) << k.what;
    EXPECT_EQ(after.VE610_1.trimmed(), k.session_610_signer) << k.what;
    // No fee was due, and the fee was kept.
    EXPECT_EQ(fees::OWEDMONEY(c), std::string_view(k.what) == "2 alone, the fee kept") << k.what;
  }
  // Also covers counters the loop does not look at, such as the number of candidates, the no-fee
  // ones and the element totals.
  expect_counts_as_recounted(stored_session(), recounted());
  // SES is the record in memory, so this checks that it kept up with the stored session through
  // all nine rows.
  EXPECT_EQ(p().SES.DoneCount, 9) << "the status line counts the completions";
}

// Offers the form an examiner who is not at the session, one whose class is too low and one who
// may sign, first for an Extra and then for a Tech, where the General examiner is good enough.
TEST_F(CompletionTest, SignersMustBeAtTheSessionAndMaySignOnlyWhatTheirClassAllows) {
  // Passed 4B (Extra earned): only an Extra examiner may sign.
  const store::RecNo r = store_candidate(candidate("GRAY", "Advanced", {"", "", "Credit", "", "", "", "", "Wants"}));
  script(term(), R"("p" Alt-D "k9zzz" Enter)");
  // A check queued with then runs at this point of the key script, while the message is still up.
  // The Enter that opens the next script answers the message.
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "VE specified is not registered at this session.")); });
  script(term(), R"(Enter "w1ggg" Enter)");
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "VE specified is ineligible to sign forms for this candidate."));
  });
  // Once k1aaa is accepted, two more Enters pass the other two certificate signers, so w1ggg lands
  // in the first field of the Form 610.
  script(term(), R"(Enter "k1aaa" Enter Enter Enter "w1ggg" Enter)");
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "VE specified is ineligible to sign forms for this candidate.")) << "on the Form 610 too";
  });
  script(term(), R"(Enter Ctrl-Esc)");
  EXPECT_EQ(grade(r), frame::Ended::Abandoned) << "abandoned";
  // Leaving with Ctrl-Esc saves nothing, although the result was typed and the certificate already
  // had an accepted signer.
  EXPECT_EQ(stored(r).Completed.trimmed(), "N");
  // The General examiner signs for passes of 1A, 2 and 3A.
  const store::RecNo s = store_candidate(candidate("HALE", "None", {"", "", "", "Wants", "Wants"}));
  script(term(), R"("p" Enter "p" Alt-D "w1ggg" Enter Enter Enter "w1ggg" Ctrl-Enter)");
  grade(s);
  const store::CandidateRecord c = stored(s);
  EXPECT_EQ(c.CsceVE1.trimmed(), "W1GGG");
  EXPECT_EQ(c.VE610_1.trimmed(), "W1GGG");
  EXPECT_EQ(c.NewClass.trimmed(), "Tech");
}

// Takes the ways a name can get onto the Form 610: Alt-V, the automatic filling, a leftover from
// before and a class earned. Each row is looked at twice, on the screen before the save and in the
// stored record after it.
TEST_F(CompletionTest, AForm610SignatureIsRecordedOnlyWhereAForm610IsDueOrPrinted) {
  // The session's last signers, K1AAA on both forms.
  ASSERT_TRUE(p().SESSION().get(1));
  // With a signer on offer for both forms, a Form 610 left blank below is blank by rule and not
  // for want of a name.
  p().SES.CsceVE1 = p().SES.VE610_1 = "K1AAA";
  ASSERT_TRUE(p().SESSION().put());
  store::CandidateRecord uncompleted = candidate("CRUZ", "None", {"", "", "", "Wants"});
  uncompleted.VE610_1 = "K1AAA";  // left from a completion taken back since
  struct Case {
    const char* what;
    const char* use_last_ves;
    store::CandidateRecord start;
    const char* keys;
    const char* shown;  // the Form 610 signers as the form shows them before the save
    // The stored Form 610 signer differs from the one shown in a single row: Cruz's old signer is
    // still on the screen and goes with the save.
    const char* csce_signer, *form_signer, *form;
  } cases[] = {
      {"4B passed, no class earned: Alt-V copies nothing", "N", candidate("ADLER", "Advanced", {"", "", "", "", "", "", "", "Wants"}),
       R"("p" Alt-D "k1aaa" Alt-V)", "", "K1AAA", "", "N"},
      {"a credit's class, no Form 610: the session's Form 610 signers not filled in", "Y",
       candidate("BRANDT", "Tech", {"06/01/26", "", "", "", "", "Wants"}), R"("p" Alt-D)", "", "K1AAA", "", "N"},
      {"not completed: a signer kept from before goes", "N", uncompleted, R"("t")", "K1AAA", "", "", "N"},
      {"a class earned: Alt-V copies", "N", candidate("DIAZ", "None", {"", "", "", "Wants", "Wants"}),
       R"("p" Enter "p" Alt-D "k1aaa" Alt-V)", "K1AAA", "K1AAA", "K1AAA", "Y"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    p().DEF.UseLastVEs = k.use_last_ves;
    const store::RecNo r = store_candidate(k.start);
    script(term(), k.keys);
    term().then([&k](const screen::Screen& sc) {
      const std::string row = sc.text(frame::row_of(sc, "610 VE's :"));
      // The label is ten characters long, so the names start 10 after its position; 24 columns are
      // read and the blanks trimmed.
      EXPECT_EQ(std::string(platform::trim(row.substr(row.find("610 VE's :") + 10, 24))), k.shown);
      // The refusal is expected where Alt-V was pressed and no Form 610 is due. Adler's row meets
      // both conditions; Brandt's and Cruz's have no Alt-V, and Diaz has a form due.
      const bool refused = std::string_view(k.keys).find("Alt-V") != std::string_view::npos && std::string_view(k.form) == "N";
      EXPECT_EQ(shows(sc, "NO FORM 610 FOR THIS CANDIDATE"), refused);
    });
    // Queued after the check above, which therefore sees the form before anything is saved.
    term().keys("Ctrl-Enter");
    grade(r);
    const store::CandidateRecord c = stored(r);
    EXPECT_EQ(c.Req610.trimmed(), k.form);
    EXPECT_EQ(c.CsceVE1.trimmed(), k.csce_signer);
    EXPECT_EQ(c.VE610_1.trimmed(), k.form_signer);
  }
}

// Both forms print to the same text file, so that one file shows their number of lines and their
// order. Automatic printing is on for both candidates; what differs is gPrintEnabled, which leaves
// Pike's forms due.
TEST_F(CompletionTest, ACompletionPrintsWhatIsDueWhenAutomaticPrintingIsOn) {
  p().DEF.AutoPrintCsce = p().DEF.AutoPrint610 = "Y";
  p().DEF.PortCsce = p().DEF.Port610 = "DONE.TXT";
  struct Case {
    const char* printing;
    const char* name;
    long lines;  // in DONE.TXT afterwards
    // One letter for the certificate and one for the Form 610. Quinn's two forms make 52 + 33 = 85
    // lines, and both states go on to "P".
    const char* states;
  } cases[] = {{"N", "PIKE", 0, "YY"}, {"Y", "QUINN", 52 + 33, "PP"}};
  for (const Case& k : cases) {
    p().gPrintEnabled = k.printing;
    const store::RecNo r = store_candidate(candidate(k.name, "None", {"", "", "", "Wants", "Wants"}));
    script(term(), R"("p" Enter "p" Alt-D "k1aaa" Ctrl-Enter)");
    grade(r);
    const std::string out = file_bytes(folder.path() + "/DONE.TXT");
    // Pike's row adds nothing to DONE.TXT, so the count after the second row is Quinn's alone.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), k.lines) << k.name;
    const store::CandidateRecord c = stored(r);
    EXPECT_EQ(c.CsceState.str() + c.Req610.str(), k.states) << k.name;
    if (k.lines > 0) {
      // "PAT QUINN" has "QUINN" four characters in, so the first position can be the lower one
      // only if the surname was also printed earlier, apart from that full name.
      EXPECT_LT(out.find("QUINN"), out.find("PAT QUINN")) << "the Form 610 first";
    }
  }
  // The one left of each is Pike's; Quinn's were printed during the completion and are no longer
  // pending.
  EXPECT_EQ(stored_session().PendCsce, 1);
  EXPECT_EQ(stored_session().Pend610, 1);
}

// The counters have to go from one to zero, stay at zero when Alt-U is pressed again, and come
// back to one. A second subtraction would show as a negative count.
TEST_F(CompletionTest, UncompletingTwiceAndCompletingAgainKeepsTheCounts) {
  const store::RecNo r = store_candidate(candidate("IVES", "None", {"", "", "", "Wants", "Wants"}));
  script(term(), R"("p" Enter "p" Alt-D Ctrl-Enter)");
  grade(r);
  ASSERT_EQ(stored_session().NewTech, 1);
  // Un-completed in the registration form; a second Alt-U there does nothing.
  for (int time = 1; time <= 2; ++time) {
    // Puts the candidate as now stored into HAM before the registration form opens, so the second
    // round starts from the un-completed record.
    ASSERT_TRUE(p().VICTIMS().get_recno(r));
    if (time == 1) {
      script(term(), "Alt-U Enter");
    } else {
      // The second Alt-U leaves nothing to save, so the form is left with Ctrl-Esc and reports
      // Abandoned.
      script(term(), "Alt-U Ctrl-Esc");
    }
    EXPECT_EQ(candidates::REGVICTIM(p(), frame::Action::Change), time == 1 ? frame::Ended::Done : frame::Ended::Abandoned)
        << "time " << time;
    const store::CandidateRecord c = stored(r);
    EXPECT_EQ(c.Completed.trimmed(), "N") << "time " << time;
    EXPECT_EQ(c.CsceState.trimmed(), "N") << "time " << time;
    EXPECT_EQ(c.NewClass.trimmed(), "None") << "time " << time;
    const store::SessionRecord s = stored_session();
    EXPECT_EQ(s.DoneCount, 0) << "time " << time;
    EXPECT_EQ(s.NewTech, 0) << "time " << time;
    EXPECT_EQ(s.PendCsce, 0) << "time " << time;
  }
  // Completed again: counted once.
  script(term(), R"(F10 "y" Enter Ctrl-Enter)");
  grade(r);
  // No result was typed again: un-completing kept the passes of 2 and 3A, and the class is earned
  // from them anew.
  EXPECT_EQ(stored(r).NewClass.trimmed(), "Tech");
  expect_counts_as_recounted(stored_session(), recounted());
  EXPECT_EQ(stored_session().NewTech, 1);
}

TEST_F(CompletionTest, AnUnverifiedCandidateIsNotGradedAndAnEmptyListSwitchesToAll) {
  store::CandidateRecord c = candidate("JONES", "None", {"", "", "", "Wants"});
  c.Verified = "N";
  const store::RecNo r = store_candidate(c);
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Pre-registered candidate not verified"));
    EXPECT_TRUE(shows(sc, "When done, change verified to Yes on the registration form."));
  });
  term().keys("Enter");
  EXPECT_EQ(grade(r), frame::Ended::Abandoned);
  // Everyone completed: the list opens empty, says so and shows all.
  ASSERT_TRUE(p().VICTIMS().get_recno(r));
  // Changed straight in the record, without the form, just to leave the list with no pending
  // candidate. The session's counters do not follow, and nothing below looks at them.
  p().HAM.Completed = "Y";
  ASSERT_TRUE(p().VICTIMS().put());
  // 0 lists the pending candidates, which is what makes the list open empty here.
  p().gUpdListAll = 0;
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "No Candidates Available")); });
  term().keys("Enter");
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "All Candidates"));
    EXPECT_TRUE(shows(sc, "JONES"));
    EXPECT_TRUE(shows(sc, "Printing Disabled"));
  });
  // Switches from all candidates back to the pending ones, so Jones disappears and the setting is
  // 0 again when the list closes.
  term().keys("Alt-A");
  term().then([](const screen::Screen& sc) { EXPECT_FALSE(shows(sc, "JONES")) << "pending only again"; });
  term().keys("Esc");
  UPDATELIST(p());
  EXPECT_EQ(p().gUpdListAll, 0);
}

// A completion through the store's faults: the candidate, the session's counters and the signers
// it remembers land together or not at all.
struct CompletionCrashSafety : CompletionTest {
  void sweep(store::testing::Fault fault) {
    // Stored once, before any fault; both functions below capture the record number by value and
    // find the candidate by it.
    const store::RecNo r = store_candidate(candidate("ABLE", "Novice", {"", "", "", "", "Wants"}));
    // The first function does the completion, the second tells what must hold once it has taken
    // effect, in the candidate's record and in the session's.
    testing::sweep_whole_step(
        folder.path(), clock, fault,
        [r](frame::TestStation& s) {
          // Set on the station handed in and not on the fixture's own, because that is the program
          // which does the grading here.
          s.p.DEF.UseLastVEs = "N";
          s.p.gPrintEnabled = "N";
          work_on_today(s);
          script(s.term, R"("p" Alt-D "k1aaa" Enter Enter Enter Alt-V Ctrl-Enter)");
          // The result of the UPDATESTAT call that follows is dropped, since a fault may end it
          // early; what counts is what the store holds afterwards.
          ASSERT_TRUE(s.p.VICTIMS().get_recno(r));
          (void)UPDATESTAT(s.p, frame::Action::Change);
        },
        [r](frame::TestStation& s) {
          ASSERT_TRUE(s.p.VICTIMS().get_recno(r));
          EXPECT_EQ(s.p.HAM.Completed.trimmed(), "Y");
          EXPECT_EQ(s.p.HAM.NewClass.trimmed(), "TechPlus");
          const store::SessionRecord session = todays_session(s);
          // An empty text means that no counter differs from a recount.
          EXPECT_EQ(testing::counters_unlike_recount(s.p, session), "");
          EXPECT_EQ(session.CsceVE1.trimmed(), "K1AAA");
          EXPECT_EQ(session.VE610_1.trimmed(), "K1AAA");
        });
  }
};

TEST_F(CompletionCrashSafety, CompletingInterruptedAtEveryIoCall) { sweep(store::testing::Fault::Crash); }
// Here the call reports an error and the program goes on, so its own error handling has to keep
// the candidate and the session together.
TEST_F(CompletionCrashSafety, CompletingFailingAtEveryIoCall) { sweep(store::testing::Fault::IoError); }

}  // namespace
}  // namespace koba::grading
