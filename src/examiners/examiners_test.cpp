// Examiners: the register and its form, the examiners at a session with their counters, the
// right to sign, and the recount.
#include <gtest/gtest.h>

#include "support/folder_station.h"
#include "examiners/attending.h"
#include "examiners/register.h"
#include "frame/startup.h"
#include "support/test_station.h"
#include "platform/dates.h"
#include "support/test_folder.h"

namespace koba::examiners {
namespace {

using frame::row_of;
using frame::shows;

using frame::TestStation;
using platform::day_from_ymd;
using platform::time_from_hms;


// The day used for sessions throughout; the fixture hands the same date to its base class.
const store::Long kMar1 = day_from_ymd(1995, 3, 1);

// Each row gives a session date, the two expiry dates and the expected answer. In the row with
// kMar1 twice, session and license share a day and the strict comparison lets it pass; one day
// earlier, 28 February, is refused.
TEST(ExpiryRule, HundredYearShiftAndZeroDates) {
  struct Case {
    store::Long session, lic, ve;
    bool expired;
  } cases[] = {
      {kMar1, 0, 0, false},                                                   // 0 dates never refuse
      {day_from_ymd(1902, 5, 10), day_from_ymd(1901, 12, 31), 0, true},       // both moved a century
      {day_from_ymd(1902, 5, 10), day_from_ymd(2003, 12, 31), 0, false},      // 2002 session before 2003
      {kMar1, day_from_ymd(1995, 2, 28), 0, true},
      {kMar1, kMar1, 0, false},                                               // valid through the day
      {kMar1, 0, day_from_ymd(1995, 2, 28), true},
      {kMar1, day_from_ymd(1999, 1, 1), day_from_ymd(1995, 3, 2), false},
      {day_from_ymd(2026, 12, 22), day_from_ymd(1927, 1, 1), 0, false},       // typed 01/01/27: year 2027
  };
  for (const auto& c : cases) {
    EXPECT_EQ(credentials_expired(c.session, c.lic, c.ve), c.expired)
        << platform::format_date_full(c.session) << " " << platform::format_date_full(c.lic) << " "
        << platform::format_date_full(c.ve);
  }
}

// Runs the screens at one station, p(), over files in a folder. The add helpers write through that
// station's shared buffers, while examiner() and session() open a second station on the same
// folder, so what they return was really stored and is not left over in a buffer.
struct ExaminersTest : app::FolderStationTest {
  ExaminersTest() : FolderStationTest(day_from_ymd(1995, 3, 1)) {}
  // The new record stays in SES, which lets a test set more fields and call put() straight
  // afterwards. An Unmerged of -1 marks a session whose changes are not counted.
  void add_session(store::Long date, const char* letter, store::Long unmerged = 0) {
    p().SESSION().clear();
    p().SES.Date = date;
    p().SES.Letter = letter;
    p().SES.Unmerged = unmerged;
    ASSERT_TRUE(p().SESSION().add());
  }
  // Sets the two globals that the attending code takes as the current session and loads its record
  // into SES. The session must have been added before.
  void make_current(store::Long date, const char* letter) {
    p().gSesDate = date;
    p().gSesLetter = letter;
    p().SES.Date = date;
    p().SES.Letter = letter;
    ASSERT_TRUE(p().SESSION().get(1));
  }
  // Leaves the new examiner in VES, so a test can go on to change it with put(). A license date of
  // 0 does not expire.
  void register_examiner(const char* call, const char* last, const char* cls, store::Long lic = 0) {
    p().VEINFO().clear();
    p().VES.Call = call;
    p().VES.LastName = last;
    p().VES.FirstName = "PAT";
    p().VES.Class = cls;
    p().VES.LicTill = lic;
    ASSERT_TRUE(p().VEINFO().add());
  }
  store::ExaminerRecord examiner(const char* call) {
    TestStation r(folder.path(), clock);
    r.open_all();
    r.p.VES.Call = call;
    // EXPECT is used because ASSERT needs a function returning void. The record is returned as a
    // copy, so it outlives the station opened here.
    EXPECT_TRUE(r.p.VEINFO().get(1)) << call;
    return r.p.VES;
  }
  store::SessionRecord session(store::Long date, const char* letter) {
    TestStation r(folder.path(), clock);
    r.open_all();
    r.p.SES.Date = date;
    r.p.SES.Letter = letter;
    EXPECT_TRUE(r.p.SESSION().get(1));
    return r.p.SES;
  }
};

// Key strokes and screen checks are queued first and played when ATTENDVELIST runs. The path
// covered is an unknown call leading into the register form and back, with the counters of all
// three files checked afterwards.
TEST_F(ExaminersTest, AddingAnUnregisteredCallRegistersAndCountsTheExaminer) {
  // Starting Unmerged at 2 rather than 0 shows that changes are added to it: 3 after the add and 4
  // after the removal.
  add_session(kMar1, "A", 2);
  make_current(kMar1, "A");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Add/Delete Attending VE")); });  // empty list
  // Typed in lower case on purpose; the call field turns it into W1AW, as the register form then
  // shows.
  term().type("w1aw").keys("Enter");
  term().then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "Register a VE"));
    EXPECT_TRUE(shows(s, "Callsign :W1AW"));
  });
  term().type("hiram").keys("Tab Tab").type("maxim").keys("Tab Tab Tab").type("E").keys("Ctrl-Enter");
  term().then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "Administering VE List"));
    EXPECT_TRUE(shows(s, "W1AW    MAXIM                HIRAM")) << s.text(5) << "\n" << s.text(6);
    EXPECT_TRUE(shows(s, "Extra"));
    EXPECT_TRUE(shows(s, "VE's at session :  1"));
  });
  term().keys("Esc");
  ATTENDVELIST(p());
  const store::ExaminerRecord ves = examiner("W1AW");
  EXPECT_EQ(ves.Attended, 1);
  EXPECT_EQ(ves.LastSesDate, kMar1);
  EXPECT_EQ(ves.LastSesLetter.trimmed(), "A");
  EXPECT_EQ(ves.Class.trimmed(), "Extra");
  const store::SessionRecord s = session(kMar1, "A");
  EXPECT_EQ(s.VeCount, 1);
  EXPECT_EQ(s.Unmerged, 3);
  p().ATT.Call = "W1AW";
  ASSERT_TRUE(p().ATTVE().get(1));
  EXPECT_EQ(p().ATT.Class.trimmed(), "Extra");
  EXPECT_EQ(p().ATT.SesDate, kMar1);

  // Removing the examiner undoes the counts; the last session stays.
  term().keys("Del Enter Esc");
  ATTENDVELIST(p());
  EXPECT_EQ(p().ATTVE().count(), 0);
  EXPECT_EQ(examiner("W1AW").Attended, 0);
  // The delete lowers Attended but leaves the last session date, which write_counters does not
  // roll back.
  EXPECT_EQ(examiner("W1AW").LastSesDate, kMar1);
  EXPECT_EQ(session(kMar1, "A").VeCount, 0);
  EXPECT_EQ(session(kMar1, "A").Unmerged, 4);
}

// Goes through the refusals at the call field in one visit to the list, with a single successful
// add among them. Unmerged starts at -1 to show that this add leaves it alone.
TEST_F(ExaminersTest, RefusalsAtTheCallSign) {
  add_session(kMar1, "A", -1);
  make_current(kMar1, "A");
  // Expired a month before the session of 1 March, so FINDVE refuses it although it is registered.
  register_examiner("K1OLD", "OLD", "Extra", day_from_ymd(1995, 2, 1));
  register_examiner("W1AW", "MAXIM", "Extra");
  // An abandoned registration adds nothing; an expired license is refused; a bad call too.
  term().type("N1NEW").keys("Enter Ctrl-Esc");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Add/Delete Attending VE")); });
  term().type("K1OLD").keys("Enter");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "VE's credentials or license have expired.")); });
  // The leading Enter closes the message of the step before; the next call is then typed into the
  // same field.
  term().keys("Enter").type("W1A").keys("Enter");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Invalid U.S. Call sign.")); });
  term().keys("Enter").type("W1AW").keys("Enter");  // accepted and written
  // W1AW is registered and valid, so nothing but the duplicate check can refuse it this time.
  term().keys("Ins").type("W1AW").keys("Enter");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "CREATES DUPLICATE ENTRY")); });
  term().keys("Ctrl-Esc Esc");
  ATTENDVELIST(p());
  EXPECT_EQ(p().ATTVE().count(), 1);
  // Still the two examiners registered above: leaving the register form with Ctrl-Esc did not
  // store N1NEW.
  EXPECT_EQ(p().VEINFO().count(), 2);
  EXPECT_EQ(session(kMar1, "A").Unmerged, -1) << "a session never merged keeps -1";
}

TEST_F(ExaminersTest, AFiftyFirstExaminerIsRefused) {
  add_session(kMar1, "A");
  make_current(kMar1, "A");
  for (int i = 0; i < 50; ++i) {
    p().ATTVE().clear();
    // Builds 50 different calls from a digit and a last letter: 0 gives K0AA, 23 gives K3AC and 49
    // gives K9AE.
    p().ATT.Call = "K" + std::to_string(i % 10) + "A" + std::string(1, static_cast<char>('A' + i / 10));
    p().ATT.SesDate = kMar1;
    p().ATT.SesLetter = "A";
    // Added straight to the file, past the form, so the session's VeCount stays 0. The refusal
    // therefore depends on the number of attending records.
    ASSERT_TRUE(p().ATTVE().add());
  }
  // A registered examiner without an expiry date, so that the full session is the one reason left
  // to refuse.
  register_examiner("W1AW", "MAXIM", "Extra");
  term().keys("Ins").type("W1AW").keys("Enter");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, std::string(kSessionFull))); });
  term().keys("Enter Ctrl-Esc Esc");
  ATTENDVELIST(p());
  EXPECT_EQ(p().ATTVE().count(), 50);
}

TEST_F(ExaminersTest, WhoMaySign) {
  add_session(kMar1, "A");
  make_current(kMar1, "A");
  // The same two examiners are entered twice, because NGVE looks in different places: the list
  // inside the session record for a history record, the attending file for a candidate of the
  // current session. One table of cases can then serve both.
  p().SES.VeCount = 2;
  p().SES.VeCall[0] = "W1AW";
  p().SES.VeFlag[0] = "E";
  p().SES.VeCall[1] = "K1GEN";
  p().SES.VeFlag[1] = "G";
  ASSERT_TRUE(p().SESSION().put());
  for (const auto& [call, cls] : {std::pair{"W1AW", "Extra"}, {"K1GEN", "General"}}) {
    p().ATTVE().clear();
    p().ATT.Call = call;
    p().ATT.Class = cls;
    p().ATT.SesDate = kMar1;
    p().ATT.SesLetter = "A";
    ASSERT_TRUE(p().ATTVE().add());
  }
  // The numbers in passed are indices from 0: 0, 3 and 4 are 1A, 2 and 3A, which a General
  // examiner may sign for, while 1 and 5 are 1B and 3B.
  struct Case {
    const char* call;
    std::vector<int> passed;  // element indices at "Pass"
    int result;
    const char* message;
  } cases[] = {
      {"", {5}, 0, nullptr},
      {"W1A", {}, 1, "Invalid U.S. Call sign."},
      {"N1OUT", {}, 1, "VE specified is not registered at this session."},
      {"W1AW", {1, 5, 7}, 0, nullptr},                 // Extra signs for anyone
      {"K1GEN", {0, 3, 4}, 0, nullptr},                // General: 1A, 2 and 3A only
      {"K1GEN", {5}, 1, "VE specified is ineligible to sign forms for this candidate."},
      {"K1GEN", {1}, 1, "VE specified is ineligible to sign forms for this candidate."},
  };
  for (const SignedFor signed_for : {SignedFor::SessionCandidate, SignedFor::HistoryRecord}) {
    const auto mode = static_cast<int>(signed_for);
    for (const auto& c : cases) {
      store::CandidateRecord& cand = signed_for == SignedFor::SessionCandidate ? p().HAM : p().VIC;
      // Starts from an empty candidate each time, so a "Pass" from the previous case cannot carry
      // over.
      cand = store::CandidateRecord{};
      cand.SesDate = kMar1;
      cand.SesLetter = "A";
      for (int e : c.passed) cand.Elements[static_cast<std::size_t>(e)] = "Pass";
      // True from the start when no message is expected; otherwise the queued check has to find
      // the message on the screen.
      bool shown = c.message == nullptr;
      if (c.message) {
        term().then([&, m = c.message](const screen::Screen& s) { shown = shows(s, m); }).keys("Enter");
      }
      EXPECT_EQ(NGVE(p(), signed_for, c.call), c.result) << "mode " << mode << " " << c.call;
      EXPECT_TRUE(shown) << "mode " << mode << " " << c.call;
      // If an expected message did not appear, its check and Enter would still be queued and show
      // up here.
      EXPECT_EQ(term().leftover(), "");
    }
  }
  EXPECT_EQ(p().SES.Date, kMar1) << "the session record is restored";
}

TEST_F(ExaminersTest, RecountOverTwoSessionsOnOneDate) {
  register_examiner("W1AW", "MAXIM", "Extra");
  // VES still holds W1AW from the registration. The 9 is a wrong count the recount must replace,
  // and the 3 belongs to PriorAttended, which it must leave alone.
  p().VES.PriorAttended = 3;
  p().VES.Attended = 9;
  ASSERT_TRUE(p().VEINFO().put());
  for (const char* letter : {"B", "A"}) {  // B stored first: the order of the records does not matter
    add_session(kMar1, letter);
    p().SES.VeCount = 1;
    p().SES.VeCall[0] = "W1AW";
    ASSERT_TRUE(p().SESSION().put());
  }
  term().then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "Recounted the sessions of 1 examiner over 2 sessions."));
  }).keys("Enter");
  VECOUNTS(p());
  const store::ExaminerRecord ves = examiner("W1AW");
  // One for each of the two sessions, counted from 0 and not on top of the old 9.
  EXPECT_EQ(ves.Attended, 2);
  EXPECT_EQ(ves.PriorAttended, 3);
  EXPECT_EQ(ves.LastSesDate, kMar1);
  // B was stored first and stays the last session, because A on the same date does not sort after
  // it.
  EXPECT_EQ(ves.LastSesLetter.trimmed(), "B");
  // Not while a session is current.
  make_current(kMar1, "A");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Cannot have an active session.")); }).keys("Enter");
  VECOUNTS(p());
}

TEST_F(ExaminersTest, TheRegisterListAndForm) {
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Register a VE")); });  // empty: the add form
  term().keys("Ctrl-Esc");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Total VE's Registered:    0")); });
  term().keys("Esc");
  VELIST(p());
  register_examiner("W1AW", "SMITH", "Extra");
  p().VES.Attended = 2;
  p().VES.PriorAttended = 3;
  ASSERT_TRUE(p().VEINFO().put());
  register_examiner("K1ABC", "ADAMS", "General");
  register_examiner("N1XYZ", "SMYTHE", "Advanced");
  term().type("sm");
  term().then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "Total VE's Registered:    3"));
    // The 5 is Attended 2 plus PriorAttended 3. With no last session stored, the date and letter
    // columns show just their separators.
    EXPECT_TRUE(shows(s, "SMITH                PAT                     W1AW   Extra      5   /  /  :"));
  });
  // A duplicate call sign and a short one are refused at the field.
  term().keys("Ins Tab Tab Tab Tab").type("K1ABC").keys("Enter");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "CREATES DUPLICATE ENTRY")); });
  term().type("W1A").keys("Enter");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Invalid U.S. Call sign.")); });
  term().keys("Enter").type("KA1NEW").keys("Enter").type("A").keys("Tab Tab Tab").type("1 main st");
  term().keys("Tab Tab Tab Tab Tab Tab").type("Y").keys("Tab").type("Knows the area").keys("Ctrl-Enter");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Total VE's Registered:    4")); });
  // Another station registers one meanwhile: the total after this station's next add counts it.
  term().then([&](const screen::Screen&) {
    TestStation other(folder.path(), clock);
    other.open_all();
    other.p.VES.Call = "W2OTH";
    other.p.VES.LastName = "OTHER";
    ASSERT_TRUE(other.p.VEINFO().add());
  });
  term().keys("Ins Tab Tab Tab Tab").type("KB1TWO").keys("Ctrl-Enter");
  // Four before, one from the other station and KB1TWO make 6; merely adding one to the old total
  // would give 5.
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Total VE's Registered:    6")) << s.text(15); });
  // The form shows the attendance as the sum of both counts.
  term().keys("Esc");
  VELIST(p());
  const store::ExaminerRecord added = examiner("KA1NEW");
  EXPECT_EQ(added.Class.trimmed(), "Advanced");
  // The address was typed in lower case and is stored in capitals, whereas the notes below keep
  // their case.
  EXPECT_EQ(added.Address.trimmed(), "1 MAIN ST");
  EXPECT_EQ(added.Notify.trimmed(), "Y");
  EXPECT_EQ(added.Notes.trimmed(), "Knows the area");
  p().VES.Call = "W1AW";
  ASSERT_TRUE(p().VEINFO().get(1));
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Sessions Attended:    5")); }).keys("Ctrl-Esc");
  (void)REGVE(p(), frame::Action::Change);
}

// Both stations hold the same examiner while the form is open. The first to write wins, and the
// later write is refused instead of overwriting it.
TEST_F(ExaminersTest, TwoStationsEditingOneExaminer) {
  register_examiner("W1AW", "SMITH", "Extra");
  TestStation b(folder.path(), clock);
  b.open_all();
  term().keys("Enter");
  // The other station's write falls between opening the form and saving it, which is what makes
  // the form's copy out of date.
  term().then([&](const screen::Screen&) {
    b.p.VES.Call = "W1AW";
    ASSERT_TRUE(b.p.VEINFO().get(1));
    b.p.VES.Notes = "changed at the other station";
    ASSERT_TRUE(b.p.VEINFO().put());
  });
  term().type("JOHN").keys("Ctrl-Enter");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "CHANGED BY ANOTHER STATION")); });
  term().keys("Ctrl-Esc Esc");
  VELIST(p());
  // JOHN was typed but not stored, and the other station's note survived, so the refused write
  // left no part of itself behind.
  EXPECT_EQ(examiner("W1AW").FirstName.trimmed(), "PAT");
  EXPECT_EQ(examiner("W1AW").Notes.trimmed(), "changed at the other station");
}

}  // namespace
}  // namespace koba::examiners
