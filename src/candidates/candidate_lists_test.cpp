// The candidate list, the full record and filing items forms nested in the registration form,
// and the telephone form.
#include "candidates/candidate_lists.h"
#include "candidates/phone_list.h"

#include <gtest/gtest.h>

#include "frame/help.h"
#include "candidates/autoprint.h"
#include "candidates/registration.h"
#include "support/candidate_station.h"
#include "support/store_support.h"

namespace koba::candidates {
namespace {

using frame::Action;
using frame::row_of;
using frame::shows;

// Adds to the registration fixture what these tests share. Keys and screen checks are queued on
// term() first and take effect when the test then calls a list or form, so a test's last lines
// often start what its earlier lines describe.
struct CandidateListTest : RegistrationStationTest {
  // Forces Completed to "N" and the fee to 15 whatever the caller set, and leaves the candidate in
  // HAM. A test needing other values must add the record itself.
  store::RecNo add_candidate(store::CandidateRecord c) {
    c.Completed = "N";
    c.FeePaid = 15;
    p().HAM = c;
    EXPECT_TRUE(p().VICTIMS().add());
    return p().VICTIMS().recno();
  }
  // Dated today in session "A", the session these tests work in.
  store::CandidateRecord candidate(const char* last, const char* first, std::initializer_list<const char*> elements = {}) {
    return history_record(last, first, "", "", today(), "A", elements);
  }
  // Another station, in a process of its own, changes the candidate.
  void change_elsewhere(store::RecNo r, const std::function<void(store::CandidateRecord&)>& change) {
    // The child's result tells what went wrong: 1 when the candidate was not found, 2 when the
    // write failed, 0 when the change was stored.
    const int code = store::in_child([&] {
      frame::TestStation other(folder.path(), clock);
      other.open_all();
      if (!other.p.VICTIMS().get_recno(r)) return 1;
      change(other.p.HAM);
      return other.p.VICTIMS().put() ? 0 : 2;
    });
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(code, 0);
  }
  store::DefaultsRecord stored_configuration() {
    // A second station opens the files for itself, so the result is what was stored and not what
    // the station under test holds in DEF.
    frame::TestStation r(folder.path(), clock);
    r.open_all();
    EXPECT_TRUE(r.p.DEFAULTS().get_recno(p().gDefPtr));
    return r.p.DEF;
  }
};

// KIM is added before ASH, yet ASH must come first in the list, which shows that the order is by
// last name and not by entry.
TEST_F(CandidateListTest, TheSessionsCandidatesByLastName) {
  store::CandidateRecord kim = candidate("KIM", "ALEXANDRA-MARIE");
  kim.Call = "KA1KIM";
  kim.Class = "Tech";
  kim.Verified = "*";
  kim.SeqNo = 12;
  add_candidate(kim);
  store::CandidateRecord ash = candidate("ASH", "BO");
  ash.Verified = "N";
  add_candidate(ash);
  // Added directly, because add_candidate would overwrite both the missing fee and the completed
  // flag.
  p().HAM = candidate("LOPEZ", "CY");
  p().HAM.FeePaid = 0;
  p().HAM.Completed = "Y";
  ASSERT_TRUE(p().VICTIMS().add());
  p().gPrintEnabled = "N";
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Printing Disabled"));
    EXPECT_EQ(row_of(sc, "ASH"), 5);
    // Last name, first name cut at 11, M, suffix, call, class, earned, 73 C 6 $ V, number.
    EXPECT_EQ(sc.text(6, 2, 78), "KIM                  ALEXANDRA-M        KA1KIM Tech     None     N N N Y *  12");
    // Thirteen columns from 67: five flags two apart end at 75, then one space and the three
    // blanks of a missing sequence number.
    EXPECT_EQ(sc.text(5, 67, 13), "N N N Y N    ") << "verified N shows";
    EXPECT_EQ(sc.text(7, 67, 13), "Y N N N      ") << "completed, no fee, verified";
  });
  // Typed in lower case on purpose: the lookup raises it to capitals before it searches.
  term().type("lo");
  term().then([](const screen::Screen& sc) { EXPECT_EQ(sc.at(row_of(sc, "LOPEZ"), 30).attr, screen::kBarAttr); });
  term().keys("Esc");
  // Another station's saves reach this station's counts when the list is drawn.
  frame::TestStation other(folder.path(), clock);
  other.open_all();
  other.p.SES = session_record();
  ASSERT_TRUE(other.p.SESSION().get(1));
  // Written before VICTIMLIST starts, while this station's own SES still lacks it. The count of 3
  // can reach SES only if drawing the list reads the session record again.
  other.p.SES.CandCount = 3;
  ASSERT_TRUE(other.p.SESSION().put());
  VICTIMLIST(p());
  EXPECT_EQ(p().SES.CandCount, 3);
}

// No candidate is added first and no Ins is pressed: the first check already expects the
// registration form.
TEST_F(CandidateListTest, AnEmptyListOpensTheFormAndTheNewCandidateIsListed) {
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Record will be Added")); });
  term().keys("Tab Tab").type("first").keys("Ctrl-Enter");
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Register/Modify/Delete a Candidate"));
    // After the save the list must stand on the new candidate, so the bar is looked for on that
    // row.
    EXPECT_EQ(sc.at(row_of(sc, "FIRST"), 30).attr, screen::kBarAttr);
  });
  term().keys("Esc");
  VICTIMLIST(p());
  EXPECT_EQ(stored_session().CandCount, 1);
}

TEST_F(CandidateListTest, AltPSwitchesAutomaticPrintingAndStoresIt) {
  std::vector<std::string> printed;
  // Recorders take the place of the real printing, and one shared vector keeps the order of the
  // two calls.
  p().catch_up_610 = [&](frame::Program&) { printed.push_back("610"); };
  p().catch_up_csce = [&](frame::Program&) { printed.push_back("CSCE"); };
  ASSERT_TRUE(p().DEFAULTS().get_recno(p().gDefPtr));
  // The options must be stored, not just set in memory. TOGGLEPRINT rereads the configuration
  // record and takes it into DEF before it looks at them, so unsaved values would be lost and
  // nothing would be printed.
  p().DEF.AutoPrint610 = p().DEF.AutoPrintCsce = "Y";
  p().DEF.PrintEnabled = "N";
  ASSERT_TRUE(p().DEFAULTS().put());
  // The switch goes by this variable, not by DEF.PrintEnabled, so both are set to "N" to start
  // alike.
  p().gPrintEnabled = "N";
  // Without a candidate the list would open the registration form, and Alt-P would not reach the
  // list.
  add_candidate(candidate("KIM", "AL"));
  term().keys("Alt-P");
  term().then([&](const screen::Screen& sc) {
    EXPECT_FALSE(shows(sc, "Printing Disabled"));
    EXPECT_EQ(printed, (std::vector<std::string>{"610", "CSCE"})) << "what is due, Forms 610 first";
    EXPECT_EQ(stored_configuration().PrintEnabled.trimmed(), "Y");
  });
  term().keys("Alt-P");
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Printing Disabled"));
    // The count is still 2 from the first Alt-P, as TOGGLEPRINT returns before the catch-up calls
    // when switching off.
    EXPECT_EQ(printed.size(), 2u) << "switching off prints nothing";
    EXPECT_EQ(stored_configuration().PrintEnabled.trimmed(), "N");
  });
  term().keys("Esc");
  VICTIMLIST(p());
}

// The registration form on a candidate opens the full record (Alt-F), which opens the filing
// items (Alt-M): each form of this station writes what the forms outside it have pending, the
// counters follow once, and none reports the others as another station.
TEST_F(CandidateListTest, FormsNestedOnOneCandidateAreNoOtherStation) {
  // The fifth element, index 4, is "Wants"; this is the 3A that is later passed.
  const store::RecNo r = add_candidate(candidate("KIM", "AL", {"", "", "", "", "Wants"}));
  ASSERT_TRUE(p().SESSION().get(1));
  // The stored counts are made to agree with the one candidate already there, so any double
  // counting shows as a difference from 1.
  p().SES.CandCount = p().SES.ElTaking[4] = 1;
  ASSERT_TRUE(p().SESSION().put());
  bool conflict = false;
  // Keeps a conflict once seen, since the message may be gone by the next screen.
  auto watch = [&](const screen::Screen& sc) { conflict = conflict || shows(sc, "CHANGED BY ANOTHER STATION"); };
  ASSERT_TRUE(p().VICTIMS().get_recno(r));
  // The registration form's message line is watched: its save closes it, with no later read.
  term().then([&](const screen::Screen& sc) { term().watch_row(row_of(sc, "Record will be Changed")); });
  term().keys("F6").type("pass");                  // 3A in the registration form, not saved yet
  term().keys("Alt-F").then(watch);
  term().keys("Tab Tab Tab Tab Tab Tab Tab Tab Tab").type("7 birch ln");  // the address, in the full record
  term().keys("Alt-M").then(watch);
  term().type("Y").keys("Ctrl-Enter").then(watch);  // item 4C, in the filing items
  term().keys("Ctrl-Enter").then(watch);            // the full record
  term().keys("Ctrl-Enter");                        // the registration form
  // The whole script above runs within this call. The saves go from the inside out: filing items,
  // full record, registration form.
  EXPECT_EQ(REGVICTIM(p(), Action::Change), frame::Ended::Done);
  // With no lines watched, the loop below would find no conflict and prove nothing.
  ASSERT_FALSE(term().watched().empty());
  for (const auto& line : term().watched()) conflict = conflict || line.find("CHANGED BY ANOTHER STATION") != std::string::npos;
  EXPECT_FALSE(conflict);
  const store::CandidateRecord c = stored_candidates()[0];
  // Eight elements joined by seven bars, with only the fifth filled.
  EXPECT_EQ(elements_of(c), "||||Pass|||");
  EXPECT_EQ(c.Address.trimmed(), "7 BIRCH LN");
  EXPECT_EQ(c.Item4C.trimmed(), "Y");
  const store::SessionRecord s = stored_session();
  EXPECT_EQ(s.ElPassed[4], 1) << "counted once, by the first form that wrote it";
  EXPECT_EQ(s.ElTaking[4], 1);
  EXPECT_EQ(s.CandCount, 1);
}

// The counterpart of the test before: here the change comes from another process and must be
// refused.
TEST_F(CandidateListTest, AnotherStationsChangeMeanwhileIsStillReported) {
  const store::RecNo r = add_candidate(candidate("KIM", "AL"));
  ASSERT_TRUE(p().VICTIMS().get_recno(r));
  term().keys("Alt-M").type("Y");
  // Runs after the filing items have opened on the old copy. The telephone is not a field of that
  // form, so the refusal shows that a change elsewhere in the record counts as well.
  term().then([&](const screen::Screen&) { change_elsewhere(r, [](store::CandidateRecord& c) { c.DayPhone = 2025550100; }); });
  term().keys("Ctrl-Enter");
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "CHANGED BY ANOTHER STATION"));
    // The form is still open after the refused save.
    EXPECT_TRUE(shows(sc, "Miscellaneous Candidate/Electronic Filing Information"));
  });
  // Two are needed: the first abandons the filing items, the second the full record.
  term().keys("Ctrl-Esc Ctrl-Esc");
  (void)ALLREGVICTIM(p(), Action::Change);
  const store::CandidateRecord c = stored_candidates()[0];
  EXPECT_EQ(c.DayPhone, 2025550100);
  EXPECT_TRUE(c.Item4C.blank()) << "the filing item typed over the other station's change is not written";
}

TEST_F(CandidateListTest, TheFullRecordShowsTheSessionAndChecksSigners) {
  store::CandidateRecord kim = candidate("KIM", "AL");
  kim.Call = "KA1KIM";  // with a call sign: the classes are not reset
  kim.Class = "Advanced";
  add_candidate(kim);
  // Registers W1AW for today's session "A"; the signer check below refuses K1ZZZ, who is not
  // registered, and accepts W1AW.
  p().ATT.Call = "W1AW";
  p().ATT.Class = "Extra";
  p().ATT.SesDate = today();
  p().ATT.SesLetter = "A";
  ASSERT_TRUE(p().ATTVE().add());
  // Alt-F in the list opens the full record of the highlighted candidate.
  term().keys("Alt-F");
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Session  : 6/15/26:A"));
    EXPECT_TRUE(shows(sc, "Alt-L Lookup,M Misc"));
  });
  // The effective class is stored as chosen. From Req610 the cursor goes to the fee: the
  // session is not a field.
  term().keys("Tab Tab").type("E");
  term().keys("F10 Tab Tab Tab Tab Tab").type("0").keys("Tab Tab").type("k1zzz").keys("Enter");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "VE specified is not registered at this session.")); });
  term().keys("Enter").type("w1aw").keys("Ctrl-Enter Esc");
  VICTIMLIST(p());
  const store::CandidateRecord c = stored_candidates()[0];
  // The fee was 15 from add_candidate; typing "0" must replace it.
  EXPECT_EQ(c.FeePaid, 0);
  EXPECT_EQ(c.EffClass.trimmed(), "Extra");
  EXPECT_EQ(c.CsceVE1.trimmed(), "W1AW");
  EXPECT_EQ(c.SesDate, today());
  EXPECT_EQ(c.SesLetter.trimmed(), "A");
}

TEST_F(CandidateListTest, TelephonesAreCopiedAndSavedWithoutLosingAnotherStationsCounts) {
  const store::RecNo r = add_candidate(candidate("KIM", "AL"));
  ASSERT_TRUE(p().VICTIMS().get_recno(r));
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Update Phone Numbers"));
    // The name is drawn three rows below the title.
    EXPECT_NE(sc.text(row_of(sc, "Update Phone Numbers") + 3).find("KIM"), std::string::npos);
    // Another station registers a candidate meanwhile: its count is in the session record.
    frame::TestStation other(folder.path(), clock);
    other.open_all();
    // Date and letter say which session get(1) is to find.
    other.p.SES.Date = today();
    other.p.SES.Letter = "A";
    ASSERT_TRUE(other.p.SESSION().get(1));
    // Stored while the telephone form is open, so this station's SES does not know of the 7. A
    // save that wrote SES back without rereading it would undo the count.
    other.p.SES.CandCount = 7;
    ASSERT_TRUE(other.p.SESSION().put());
  });
  // Alt-D is pressed without leaving the field, so the number just typed must be in the buffer
  // before it is copied.
  term().type("5551234567").keys("Alt-D");
  EXPECT_EQ(PHONEUPD(p(), Action::Change), frame::Ended::Done) << "Alt-D completes the form";
  const store::CandidateRecord c = stored_candidates()[0];
  EXPECT_EQ(c.DayPhone, 5551234567);
  EXPECT_EQ(c.NightPhone, 5551234567);
  const store::SessionRecord s = stored_session();
  EXPECT_EQ(s.CandCount, 7) << "the other station's count is kept";
  EXPECT_EQ(s.Unmerged, 1) << "a changed candidate for the merge";
  // Alt-N the other way.
  ASSERT_TRUE(p().VICTIMS().get_recno(r));
  // One Tab moves from the day phone to the night phone.
  term().keys("Tab").type("2025550100").keys("Alt-N");
  (void)PHONEUPD(p(), Action::Change);
  EXPECT_EQ(stored_candidates()[0].DayPhone, 2025550100);
}

TEST_F(CandidateListTest, ThePhoneListShowsWhoNeedsANumberAndOpensTheTelephoneForm) {
  store::CandidateRecord kim = candidate("KIM", "AL");
  // KIM has only a day number and LEE neither, which gives the list one row with a single "Need"
  // and one with two.
  kim.DayPhone = 2025550100;
  add_candidate(kim);
  store::CandidateRecord lee = candidate("LEE", "BO");
  lee.Notes = "called twice";
  lee.Verified = "N";
  add_candidate(lee);
  term().then([&](const screen::Screen& sc) {
    const int first = row_of(sc, "Last Name            First Name  M      Call   Day   Nite 73 C 6 $ V N") + 1;
    EXPECT_NE(sc.text(first).find("KIM"), std::string::npos);
    // Searching from both ends finds the same place, so there is no second "Need" in the row.
    EXPECT_EQ(sc.text(first).find("Need"), sc.text(first).rfind("Need")) << "KIM needs the night number only";
    EXPECT_NE(sc.text(first + 1).find("Need  Need"), std::string::npos) << "LEE needs both";
    EXPECT_NE(sc.text(first + 1).find("Y N !"), std::string::npos) << "fee paid, not verified, notes: " << sc.text(first + 1);
  });
  // Ins must not open the telephone form from this list.
  term().keys("Ins").then([&](const screen::Screen& sc) { EXPECT_FALSE(shows(sc, "Update Phone Numbers ")); });
  term().keys("Down Enter").type("3015550199").keys("Ctrl-Enter");
  // Only the day number was entered, so the pair is gone while a single "Need" may remain.
  term().then([&](const screen::Screen& sc) { EXPECT_EQ(sc.text(row_of(sc, "LEE")).find("Need  Need"), std::string::npos); });
  term().keys("Esc");
  PHONELIST(p());
  // LEE was added second, hence index 1.
  EXPECT_EQ(stored_candidates()[1].DayPhone, 3015550199);
}

TEST_F(CandidateListTest, EveryHelpTopicTheCandidateScreensNameIsInTheHelpFile) {
  // The definitions are built but not run, so the topics are collected without any screen or keys.
  std::vector<std::string> topics = {candidate_list(p()).help};
  for (const frame::FormDef& d : {registration_form(p()), full_record_form(p()), filing_items_form(p()), phone_form(p())}) {
    topics.push_back(d.help);
    for (const frame::FieldDef& f : d.fields) {
      // Fields without a topic of their own are left out, as an empty name would fail the check
      // below.
      if (!f.help.empty()) topics.push_back(f.help);
    }
  }
  // The topic is printed on failure, because the loop would not otherwise tell which one is
  // lacking.
  for (const std::string& t : topics) EXPECT_FALSE(frame::help_text(p(), t).empty()) << t;
}

}  // namespace
}  // namespace koba::candidates
