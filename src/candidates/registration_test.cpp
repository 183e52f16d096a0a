// The registration form: a new candidate and the counters it moves, the form's rules, the place
// fill-ins as the form runs them, and the saves that leave the form open.
#include "candidates/registration.h"

#include <gtest/gtest.h>

#include "platform/formats.h"
#include "support/candidate_station.h"

namespace koba::candidates {
namespace {

using frame::Action;
using frame::shows;

struct RegistrationTest : RegistrationStationTest {
  // Another station adds a candidate (as its own save would, without the counters).
  void add_elsewhere(const char* last, store::Byte number = 0) {
    frame::TestStation other(folder.path(), clock);
    other.open_all();
    other.p.HAM = history_record(last, "X", "", "", today());
    other.p.HAM.Completed = "N";
    other.p.HAM.SeqNo = number;
    ASSERT_TRUE(other.p.VICTIMS().add());
  }
  void add_place(const char* city, const char* state, store::Long zip) {
    p().LOC = {city, state, zip};
    ASSERT_TRUE(p().LOCATION().add());
  }
};

TEST_F(RegistrationTest, ANewCandidateIsStoredWithTheCountersInOneStep) {
  term().type("ka1xyz").keys("Enter").type("T").keys("Enter");    // call, class Tech
  term().type("smith").keys("Enter Enter").type("john").keys("Enter").type("q").keys("Enter");
  term().type("070470").keys("Enter").type("1 main st").keys("Enter Enter Enter Enter");
  // On 1A; forwards from 1C the elements a Tech licence covers (2, 3A) are skipped to 3B.
  term().keys("Enter Enter Enter").type("w");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Record will be Added")); });
  term().keys("Ctrl-Enter");
  EXPECT_EQ(register_candidate(), frame::Ended::Done);
  const auto stored = stored_candidates();
  ASSERT_EQ(stored.size(), 1u);
  const store::CandidateRecord& c = stored[0];
  EXPECT_EQ(c.Call.trimmed(), "KA1XYZ");
  EXPECT_EQ(c.LastName.trimmed(), "SMITH");
  EXPECT_EQ(c.FirstName.trimmed(), "JOHN");
  EXPECT_EQ(c.BirthDate, platform::day_from_ymd(1970, 7, 4));
  EXPECT_EQ(elements_of(c), "|||||Wants||");
  EXPECT_EQ(c.Class.trimmed(), "Tech");
  EXPECT_EQ(c.EffClass.trimmed(), "Tech");
  EXPECT_EQ(c.SesDate, today());
  EXPECT_EQ(c.FeePaid, 15);
  EXPECT_EQ(c.Verified.trimmed(), "Y");
  EXPECT_EQ(c.VecInitials.trimmed(), "VET");
  const store::SessionRecord s = stored_session();
  EXPECT_EQ(s.CandCount, 1);
  EXPECT_EQ(s.ElTaking[5], 1);
  EXPECT_EQ(s.NoFeeCount, 1) << "Wants makes no fee due";
  EXPECT_EQ(s.Unmerged, 1);
  EXPECT_EQ(p().SES.CandCount, 1) << "the station's status line counts move with the save";
}

TEST_F(RegistrationTest, SequenceNumbersAreGivenAtTheSaveAndNeverShared) {
  ASSERT_TRUE(p().SESSION().get(1));
  p().SES.SeqMax = 5;
  ASSERT_TRUE(p().SESSION().put());
  add_elsewhere("A", 1);
  add_elsewhere("B", 2);
  add_elsewhere("C", 3);
  {
    frame::TestStation other(folder.path(), clock);  // B does not come
    other.open_all();
    ASSERT_TRUE(other.p.VICTIMS().get_recno(2));
    ASSERT_TRUE(other.p.VICTIMS().erase());
  }
  // The form shows 4 when it opens; another station stores D with 4 meanwhile.
  term().then([](const screen::Screen& sc) { EXPECT_EQ(sc.text(7, 3, 3), "  4"); });
  term().then([&](const screen::Screen&) { add_elsewhere("D", 4); });
  term().keys("Tab Tab").type("e").keys("Ctrl-Enter");
  register_candidate();
  for (const char* name : {"f", "g"}) {
    term().keys("Tab Tab").type(name).keys("Ctrl-Enter");
    register_candidate();
  }
  std::string numbers;
  for (const auto& c : stored_candidates()) numbers += std::string(c.LastName.trimmed()) + std::to_string(c.SeqNo) + " ";
  // E after D; F past the maximum round to the number B left; with every number held, G the one
  // after the last given.
  EXPECT_EQ(numbers, "A1 C3 D4 E5 F2 G3 ");
}

TEST_F(RegistrationTest, PreRegistrationIsNotVerified) {
  struct Case {
    store::Long session;
    const char* verified;
  } cases[] = {{today() + 7, "N"}, {today(), "Y"}, {today() - 1, "Y"}};
  for (const Case& c : cases) {
    p().gSesDate = c.session;
    p().VICTIMS().clear();
    PREPVICTIM(p());
    EXPECT_EQ(p().HAM.Verified.trimmed(), c.verified) << platform::format_date_short(c.session);
  }
}

TEST_F(RegistrationTest, CallSignAndClassRules) {
  // An invalid call sign keeps the cursor; a call sign needs a class; without one the class
  // is "None" however it was chosen.
  term().type("k1").keys("Enter");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Invalid U.S. Call sign.")); });
  term().keys("Enter").type("k1abc").keys("Enter Enter");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Class cannot be NONE unless callsign is blank.")); });
  term().keys("Enter").type("G").keys("Ctrl-Enter");
  register_candidate();
  term().keys("Tab").type("A").keys("Tab").type("lee").keys("Ctrl-Enter");  // no call sign, class Advanced
  register_candidate();
  // Completing from a field jumped to still refuses a call sign without a class.
  term().type("n1zz").keys("F10 Ctrl-Enter");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Class cannot be NONE unless callsign is blank.")); });
  term().keys("Enter Ctrl-Esc");
  EXPECT_EQ(register_candidate(), frame::Ended::Abandoned);
  const auto stored = stored_candidates();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].Call.trimmed(), "K1ABC");
  EXPECT_EQ(stored[0].Class.trimmed(), "General");
  EXPECT_EQ(stored[1].LastName.trimmed(), "LEE");
  EXPECT_EQ(stored[1].Class.trimmed(), "None");
  EXPECT_EQ(stored_session().CandCount, 2);
}

TEST_F(RegistrationTest, TheAddressWhenTheConfigurationRequiresIt) {
  p().DEF.RequireAddress = "Y";
  term().keys("Tab Tab").type("lee").keys("Tab Tab Tab Tab Tab Enter");  // on the address, left blank
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Please Specify Address.")); });
  term().keys("Enter").type("9 high st").keys("Enter").type("troy").keys("Ctrl-Enter");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Please Specify City/State.")); });
  term().keys("Enter Up").type("ny").keys("Tab").type("12180").keys("Ctrl-Enter");  // the cursor stayed on the ZIP code
  register_candidate();
  const auto stored = stored_candidates();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].City.trimmed(), "Troy") << "the new place's first letter a capital";
  EXPECT_EQ(stored[0].State.trimmed(), "NY");
}

TEST_F(RegistrationTest, PlacesFillInOnceAFormAndNeverAfterAHistoryFill) {
  add_place("Albany", "NY", 12201);
  add_place("Dover", "DE", 19901);
  // The city fills state and ZIP code; a second city fills nothing; Alt-L looks up by force.
  term().keys("Tab Tab").type("lee").keys("Tab Tab Tab Tab Tab Tab").type("albany").keys("Enter");
  term().then([](const screen::Screen& sc) { EXPECT_NE(sc.text(9).find("Albany               NY   12201"), std::string::npos); });
  term().keys("Up").type("dover").keys("Enter Del Enter Del Enter");
  term().then([](const screen::Screen& sc) { EXPECT_NE(sc.text(9).find("dover                     00000"), std::string::npos); });
  term().keys("Alt-L");
  term().then([](const screen::Screen& sc) { EXPECT_NE(sc.text(9).find("Dover                DE   19901"), std::string::npos); });
  term().keys("Ctrl-Enter");
  register_candidate();
  // Filled from the history by call sign: the places are left alone.
  store::CandidateRecord known = history_record("KING", "ANN", "", "N1KNG", today() - 30);
  known.Class = "Tech";
  add_history(known);
  term().type("n1kng").keys("Enter Tab Tab Tab Tab Tab Tab Tab").type("albany").keys("Ctrl-Enter");
  register_candidate();
  const auto stored = stored_candidates();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].Zip, 19901);
  EXPECT_EQ(stored[1].LastName.trimmed(), "KING");
  EXPECT_EQ(stored[1].City.trimmed(), "albany");
  EXPECT_EQ(stored[1].Zip, 0);
}

TEST_F(RegistrationTest, TheFormTheprintingOpensForAMissingAddressFillsPlaces) {
  add_place("Albany", "NY", 12201);
  p().HAM = history_record("KING", "ANN", "", "", today());
  p().HAM.Completed = "N";
  ASSERT_TRUE(p().VICTIMS().add());
  term().keys("Tab Tab Tab Tab Tab Tab Tab").type("1 elm st").keys("Enter").type("albany").keys("Enter Ctrl-Enter");
  EXPECT_TRUE(register_missing_address(p()));
  EXPECT_EQ(p().gLocFilled, 0) << "for that form only";
  const auto stored = stored_candidates();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Zip, 12201);
  // An ordinary change fills nothing.
  ASSERT_TRUE(p().VICTIMS().get_recno(1));
  term().keys("Tab Tab Tab Tab Tab Tab Tab Tab").type("dover").keys("Enter Ctrl-Enter");
  add_place("Dover", "DE", 19901);
  (void)REGVICTIM(p(), Action::Change);
  EXPECT_EQ(stored_candidates()[0].City.trimmed(), "dover");
  EXPECT_EQ(stored_candidates()[0].Zip, 12201);
}

TEST_F(RegistrationTest, AWInACodeElementPlacesTheCandidateInASlot) {
  ASSERT_TRUE(p().SESSION().get(1));
  p().SES.Slots = 1;
  p().SES.SlotTime[0] = platform::time_from_hms(9, 0);
  p().SES.SlotWpm[0] = 5;
  p().SES.SlotMax[0] = 10;
  p().SES.SlotStatus[0] = "O";
  ASSERT_TRUE(p().SESSION().put());
  term().keys("Tab Tab").type("lee").keys("F2").type("w").keys("Enter");
  term().then([](const screen::Screen& sc) { EXPECT_NE(sc.text(12).find("09:00-1"), std::string::npos); });
  term().keys("Ctrl-Enter");
  register_candidate();
  EXPECT_EQ(elements_of(stored_candidates().at(0)), "09:00-1|||||||");
  const store::SessionRecord s = stored_session();
  EXPECT_EQ(s.SlotAssigned[0], 1);
  EXPECT_EQ(s.ElTaking[0], 1);
}

// ---- saves that leave the form open ----

TEST_F(RegistrationTest, AltFWhileAddingStoresTheCandidateOnceAndGoesOnAsAChange) {
  term().keys("Tab Tab").type("park").keys("Tab Tab").type("amy").keys("F6").type("w");  // 3A
  term().keys("Alt-F");
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Alt-L Lookup,M Misc")) << "the full record is open";
    EXPECT_TRUE(shows(sc, "Record will be Changed"));
    EXPECT_EQ(stored_candidates().size(), 1u) << "stored before the full record opened";
    EXPECT_EQ(stored_session().CandCount, 1);
  });
  term().keys("F10").type("5551234567").keys("Ctrl-Enter");  // the day phone, in the full record
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Alt-T Wants 2 & 3A")) << "back in the registration form";
    EXPECT_TRUE(shows(sc, "Record will be Changed"));
    EXPECT_TRUE(shows(sc, "(555)123-4567"));
  });
  term().keys("F7").type("taking").keys("Ctrl-Enter");  // 3B, in the registration form
  EXPECT_EQ(register_candidate(), frame::Ended::Done);
  const auto stored = stored_candidates();
  ASSERT_EQ(stored.size(), 1u) << "never stored twice";
  EXPECT_EQ(stored[0].DayPhone, 5551234567);
  EXPECT_EQ(elements_of(stored[0]), "||||Wants|Taking||");
  const store::SessionRecord s = stored_session();
  EXPECT_EQ(s.CandCount, 1);
  EXPECT_EQ(s.ElTaking[4], 1);
  EXPECT_EQ(s.ElTaking[5], 1);
  EXPECT_EQ(s.NoFeeCount, 0);
  EXPECT_EQ(s.Unmerged, 3) << "the add, the full record's change and the registration's change";
}

TEST_F(RegistrationTest, AnExceptionWithoutNotesIsStoredAndTheFormStaysOnTheNotes) {
  term().keys("Tab Tab").type("diaz").keys("F6").type("w");  // 3A Wants
  term().keys("F10 Tab Tab Tab").type("*").keys("Ctrl-Enter");  // Identity Verified
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "If Verified is '*', then Notes cannot be blank.")); });
  term().keys("Enter");
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Record will be Changed"));
    EXPECT_EQ(stored_candidates().size(), 1u) << "already written";
  });
  // Still open on the notes: the next completion is a change of the record as written, which
  // counts only what changed since and is no other station's change.
  term().type("no photo id, known to the team").keys("F6").type("pass").keys("Ctrl-Enter");  // 3A
  EXPECT_EQ(register_candidate(), frame::Ended::Done);
  const auto stored = stored_candidates();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Notes.trimmed(), "no photo id, known to the team");
  EXPECT_EQ(elements_of(stored[0]), "||||Pass|||");
  const store::SessionRecord s = stored_session();
  EXPECT_EQ(s.CandCount, 1);
  EXPECT_EQ(s.ElTaking[4], 1);
  EXPECT_EQ(s.ElPassed[4], 1);
  EXPECT_EQ(s.NoFeeCount, 0);
}

TEST_F(RegistrationTest, TheFrnAndEmailAddressAreCheckedWhenLeftAndShownInTheFullRecord) {
  term().keys("Tab Tab").type("nowak").keys("F10 Tab Tab Tab Tab");  // from the day phone to the FRN
  term().then([](const screen::Screen& sc) { EXPECT_EQ(sc.text(16, 4, 4), "FRN:"); });
  term().type("12345").keys("Enter");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "An FRN (FCC Registration Number) is 10 digits.")); });
  term().keys("Esc").type("0012345678").keys("Enter").type("ann.nowak@example").keys("Enter");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "An e-mail address has one @ and a dot after it.")); });
  term().keys("Esc").type("ann.nowak@example.org").keys("Alt-F");
  // The full record opens on the stored candidate and shows both beside the notes.
  term().then([](const screen::Screen& sc) {
    EXPECT_EQ(sc.text(18, 44, 18), "FRN:    0012345678");
    EXPECT_EQ(sc.text(19, 44, 30), "E-mail: ann.nowak@example.org ");
  });
  term().keys("Ctrl-Esc Ctrl-Enter");
  register_candidate();
  const auto stored = stored_candidates();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].FRN.trimmed(), "0012345678");
  EXPECT_EQ(stored[0].Email.trimmed(), "ann.nowak@example.org");
}

TEST_F(RegistrationTest, NoCodeShortcutAndUncompletingSaveAtOnce) {
  term().keys("Tab Tab").type("ortiz").keys("Alt-T");
  register_candidate();
  auto stored = stored_candidates();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(elements_of(stored[0]), "|||Wants|Wants|||");
  // A completed Tech candidate with a certificate due is un-completed.
  ASSERT_TRUE(p().VICTIMS().get_recno(1));
  p().HAM.Completed = "Y";
  p().HAM.CsceState = p().HAM.Req610 = "Y";
  p().HAM.NewClass = "Tech";
  p().HAM.Elements[3] = p().HAM.Elements[4] = "Pass";
  ASSERT_TRUE(p().VICTIMS().put());
  p().SES.DoneCount = p().SES.NewTech = p().SES.PendCsce = p().SES.Pend610 = 1;
  ASSERT_TRUE(p().SESSION().get(1));
  p().SES.DoneCount = p().SES.NewTech = p().SES.PendCsce = p().SES.Pend610 = 1;
  ASSERT_TRUE(p().SESSION().put());
  ASSERT_TRUE(p().VICTIMS().get_recno(1));
  term().keys("Alt-U");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Has been uncompleted.")); });
  term().keys("Enter");
  (void)REGVICTIM(p(), Action::Change);
  stored = stored_candidates();
  EXPECT_EQ(stored[0].Completed.trimmed(), "N");
  EXPECT_EQ(stored[0].CsceState.trimmed(), "N");
  EXPECT_EQ(stored[0].Req610.trimmed(), "N");
  EXPECT_EQ(stored[0].NewClass.trimmed(), "None");
  const store::SessionRecord s = stored_session();
  EXPECT_EQ(s.DoneCount, 0);
  EXPECT_EQ(s.NewTech, 0);
  EXPECT_EQ(s.PendCsce, 0);
  EXPECT_EQ(s.Pend610, 0);
  // Not completed: Alt-U does nothing and the form stays open.
  ASSERT_TRUE(p().VICTIMS().get_recno(1));
  term().keys("Alt-U Ctrl-Esc");
  EXPECT_EQ(REGVICTIM(p(), Action::Change), frame::Ended::Abandoned);
}

TEST_F(RegistrationTest, TheFeeIsAskedForWhenAFeeBearingElementIsTaken) {
  p().HAM = history_record("BELL", "TOM", "", "", today(), "A", {"", "", "", "", "Wants"});
  p().HAM.Completed = "N";
  p().HAM.FeePaid = 0;
  ASSERT_TRUE(p().VICTIMS().add());
  ASSERT_TRUE(p().VICTIMS().get_recno(1));
  term().keys("F6").type("taking").keys("Ctrl-Enter");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "A session fee must be collected.")); });
  term().keys("Ctrl-Enter");
  (void)REGVICTIM(p(), Action::Change);
  EXPECT_EQ(stored_candidates()[0].FeePaid, 15);
  // Deleting: the candidate and its count go, in one step.
  ASSERT_TRUE(p().VICTIMS().get_recno(1));
  term().keys("x Enter");
  (void)REGVICTIM(p(), Action::Delete);
  EXPECT_TRUE(stored_candidates().empty());
  EXPECT_EQ(stored_session().CandCount, -1) << "the candidate was stored without its count";
}

TEST_F(RegistrationTest, ACreditFromAnEarlierSessionTheSameDayCompletesTheForm) {
  make_current(session_record(today(), "B"));
  // She passed element 2 at the morning's session, without a licence yet.
  store::CandidateRecord morning = history_record("VOSS", "EVA", "", "", today(), "A", {"", "", "", "Pass"});
  morning.BirthDate = platform::day_from_ymd(1955, 3, 1);
  add_history(morning);
  term().keys("Tab Tab").type("voss").keys("Tab Tab").type("eva").keys("Tab Ctrl-Enter");  // filled by name
  register_candidate();
  const auto stored = stored_candidates();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Elements[3].trimmed(), platform::ZEROIZEDATE(platform::format_date_short(today()), 8));
  EXPECT_EQ(stored[0].SesLetter.trimmed(), "B");
  EXPECT_EQ(stored[0].BirthDate, platform::day_from_ymd(1955, 3, 1)) << "a birth date shown mm/dd/55 keeps its century";
}

}  // namespace
}  // namespace koba::candidates
