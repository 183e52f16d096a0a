// Filling a new candidate from the history: which record, what it carries, and when it asks.
#include "candidates/history_fill.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/formats.h"
#include "support/candidate_station.h"

namespace koba::candidates {
namespace {

using frame::Action;
using frame::shows;

// Goes through the same two formatting calls as carried_credits does for a pass, so expected and
// carried dates can be compared as text.
std::string csce(store::Long day) { return platform::ZEROIZEDATE(platform::format_date_short(day), 8); }

// Stores seven history records dated relative to today, so the 365-day limit falls in the same
// place whenever the tests run. Each of Mary Jones's four records has its own address, which shows
// which one was chosen.
struct HistoryFillTest : RegistrationStationTest {
  const store::Long D = today();
  void SetUp() override {
    RegistrationStationTest::SetUp();
    // Mary Jones: her latest earlier session was 200 days ago; an older one is stored after it,
    // and the history also holds her at a later session and at this one.
    store::CandidateRecord recent = history_record("JONES", "MARY", "A", "N1AAA", D - 200, "A",
                                                   {"Credit", "Fail", "Exempt", "Pass", "", "", "Wants", ""});
    recent.Elements[4] = csce(D - 300);  // an earlier credit still valid
    recent.Elements[5] = csce(D - 500);  // one aged out
    // Should come back as the effective class, since the class earned in that session is the one
    // held now.
    recent.NewClass = "Tech";
    recent.Address = "2 NEW RD";
    // The notes, the signer and the fee of 4 are planted so that
    // AFilledRecordIsPreparedForThisSession can see them cleared or replaced.
    recent.Notes = "4C=\"JONES MARIE\"";
    recent.CsceVE1 = "W1AW";
    recent.FeePaid = 4;
    add_history(recent);
    store::CandidateRecord older = history_record("JONES", "MARY", "A", "N1AAA", D - 400, "A", {"", "", "", "Pass"});
    older.Address = "1 OLD RD";
    // Being stored after the newer record, this one would win if the search simply kept the last
    // match.
    add_history(older);
    store::CandidateRecord later = history_record("JONES", "MARY", "A", "N1AAA", D + 7, "A", {"", "", "", "Pass"});
    later.Address = "3 LATER RD";
    add_history(later);
    // Same date and letter as the current session, so earlier() is false for it and it must not be
    // chosen.
    store::CandidateRecord here = history_record("JONES", "MARY", "A", "N1AAA", D, "A", {"", "", "", "Pass"});
    here.Address = "4 THIS SESSION";
    add_history(here);
    // Pete Old: passed element 2 400 days ago.
    store::CandidateRecord pete = history_record("OLD", "PETE", "", "K1OLD", D - 400, "A", {"", "", "", "Pass"});
    // The class earned still becomes the effective class, although the pass behind it is too old
    // to carry over.
    pete.NewClass = "Novice";
    add_history(pete);
    // John Q Smith, licensed since as K1ZZZ; Newt Newman, without a call sign then.
    store::CandidateRecord smith = history_record("SMITH", "JOHN", "Q", "K1ZZZ", D - 100, "B", {"", "", "", "", "Pass"});
    smith.Address = "5 ELM ST";
    add_history(smith);
    // With no call sign in the history, the typed call sign and class must survive the fill, and
    // message 36 is not asked.
    store::CandidateRecord newt = history_record("NEWMAN", "NEWT", "", "", D - 50, "A", {"", "", "", "Pass"});
    newt.Address = "6 OAK ST";
    add_history(newt);
  }
};

// Runs FINDVICTIM once per case on a freshly prepared record and compares the messages shown, the
// result and the fields afterwards. Addresses tell which history record was used, and an empty one
// means either no fill or a record that has none.
TEST_F(HistoryFillTest, TheLatestEarlierRecordFillsTheFormWithTheCreditsItBrings) {
  // Eight element values joined by bars, so seven bars alone mean that the whole row is blank.
  const std::string none = "|||||||";
  // Declared outside the table so that a case's before function can change it through its capture;
  // the loop sets it back to Add for the next case.
  Action request = Action::Add;  // the form's
  struct Case {
    const char* what;
    FillBy mode;
    const char *call, *last, *first, *mi, *cls;
    std::function<void(frame::Program&)> before;
    std::vector<const char*> answers;  // keys answering the messages shown, in order
    std::vector<int> shown;            // the messages shown
    bool result, filled;
    const char* address;               // afterwards
    std::string elements, call_after, eff_class;
  } cases[] = {
      {"by call: the latest session before this one", FillBy::CallSign, "N1AAA", "", "", "", "None", {}, {"Enter"}, {37},
       true, true, "2 NEW RD", "Credit||Exempt|" + csce(D - 200) + "|" + csce(D - 300) + "|||", "N1AAA", "Tech"},
      {"by call: a pass 400 days ago carries nothing", FillBy::CallSign, "K1OLD", "", "", "", "None", {}, {"Enter"}, {37},
       true, true, "", none, "K1OLD", "Novice"},
      {"by call: not in the history", FillBy::CallSign, "W1AW", "", "", "", "None", {}, {}, {}, true, false, "", none,
       "W1AW", "None"},
      {"by call: an invalid call sign stays", FillBy::CallSign, "K1", "", "", "", "None", {}, {"Enter"}, {6}, false, false,
       "", none, "K1", "None"},
      {"by call, switched off", FillBy::CallSign, "N1AAA", "", "", "", "None",
       [](frame::Program& q) { q.DEF.FillFromCall = "N"; }, {}, {}, true, false, "", none, "N1AAA", "None"},
      {"by call while changing", FillBy::CallSign, "N1AAA", "", "", "", "None",
       [&request](frame::Program&) { request = Action::Change; }, {}, {}, true, false, "", none, "N1AAA", "None"},
      {"by name, in other letters: C takes the history's call sign", FillBy::Name, "", "smith", "John", "q", "None", {},
       {"C"}, {36}, true, true, "5 ELM ST", "||||" + csce(D - 100) + "|||", "K1ZZZ", "None"},
      {"by name: Ctrl-Enter keeps the typed call sign and uses nothing", FillBy::Name, "", "SMITH", "JOHN", "Q", "None", {},
       {"Ctrl-Enter"}, {36}, true, false, "", none, "", "None"},
      {"by name: another middle initial is another person", FillBy::Name, "", "SMITH", "JOHN", "R", "None", {}, {}, {},
       true, false, "", none, "", "None"},
      {"by name without a call sign then: the typed call and class stay", FillBy::Name, "KA1NEW", "NEWMAN", "NEWT", "",
       "Tech", {}, {}, {}, true, true, "6 OAK ST", "|||" + csce(D - 50) + "||||", "KA1NEW", "None"},
      {"by name, switched off", FillBy::Name, "", "NEWMAN", "NEWT", "", "None",
       [](frame::Program& q) { q.DEF.FillFromName = "N"; }, {}, {}, true, false, "", none, "", "None"},
  };
  for (const Case& c : cases) {
    p().DEF.FillFromCall = p().DEF.FillFromName = "Y";
    request = Action::Add;
    // A filled case leaves this at 1, and FINDVICTIM would then return early in the cases after
    // it.
    p().gFromHistory = 0;
    p().VICTIMS().clear();
    PREPVICTIM(p());
    p().HAM.Call = c.call;
    p().HAM.LastName = c.last;
    p().HAM.FirstName = c.first;
    p().HAM.MI = c.mi;
    p().HAM.Class = c.cls;
    // Runs after the defaults are restored and just before the call, so a switch turned off here
    // is not turned on again.
    if (c.before) c.before(p());
    std::vector<int> shown;
    for (const char* key : c.answers) {
      // Queued ahead of its key, this looks at the screen while the message is still waiting for
      // an answer. Searching for the message text records which message it was, and the order of
      // shown is the order in which they appeared.
      term().then([&](const screen::Screen& sc) {
        if (shows(sc, "Are you sure that callsign is correct???")) shown.push_back(36);
        if (shows(sc, "Please verify class matches that shown on license.")) shown.push_back(37);
        if (shows(sc, "Invalid U.S. Call sign.")) shown.push_back(6);
      });
      term().keys(key);
    }
    EXPECT_EQ(FINDVICTIM(p(), c.mode, request), c.result) << c.what;
    // Nothing may be left over: an unused key would mean that an expected message never came up to
    // take it.
    EXPECT_EQ(term().leftover(), "") << c.what;
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_EQ(p().gFromHistory, c.filled ? 1 : 0) << c.what;
    EXPECT_EQ(p().HAM.Address.trimmed(), c.address) << c.what;
    EXPECT_EQ(elements_of(p().HAM), c.elements) << c.what;
    EXPECT_EQ(p().HAM.Call.trimmed(), c.call_after) << c.what;
    EXPECT_EQ(p().HAM.EffClass.trimmed(), c.eff_class) << c.what;
  }
  // Filled once, a form is not filled again.
  p().gFromHistory = 1;
  p().HAM.Call = "N1AAA";
  p().HAM.Address.clear();
  EXPECT_TRUE(FINDVICTIM(p(), FillBy::CallSign, Action::Add));
  // The address was cleared just above and the call sign is in the history, so only the
  // gFromHistory guard explains it staying blank.
  EXPECT_TRUE(p().HAM.Address.blank());
}

// Checks what changes when an old record becomes one of this session: the session's own items are
// set afresh and nothing signed or noted earlier is kept.
TEST_F(HistoryFillTest, AFilledRecordIsPreparedForThisSession) {
  p().VICTIMS().clear();
  PREPVICTIM(p());
  p().HAM.Call = "N1AAA";
  term().keys("Enter");  // message 37
  // The remaining checks mean nothing without a fill, so a failure here ends the test.
  ASSERT_TRUE(FINDVICTIM(p(), FillBy::CallSign, Action::Add));
  const store::CandidateRecord& c = p().HAM;
  EXPECT_EQ(c.SesDate, D);
  EXPECT_EQ(c.SesLetter.trimmed(), "A");
  EXPECT_EQ(c.NewClass.trimmed(), "None");
  EXPECT_EQ(c.Completed.trimmed(), "N");
  EXPECT_EQ(c.FeePaid, 15) << "this session's fee";
  EXPECT_EQ(c.Attempt, 1);
  EXPECT_TRUE(c.CsceVE1.blank()) << "signers cleared";
  EXPECT_TRUE(c.Notes.blank()) << "notes cleared";
  EXPECT_EQ(c.Verified.trimmed(), "Y");
  // Element 4 was passed 200 days ago and now holds a certificate date. gNewEl must hold that
  // converted value, not the "Pass" of the history.
  EXPECT_EQ(p().gNewEl[3], c.Elements[3]);
}

// Tests the two rules as plain functions on a fixed date, without a station or files.
TEST(HistoryFillRules, CreditsAgeAndSessionsOrderByDateThenLetter) {
  const store::Long d = june_15_2026();
  elements::Elements then;
  then[0] = "Pass";
  // This date and the next lie on either side of the limit: 365 days before the session is kept,
  // 366 is dropped. They are judged by their own date, not by that of the session passed as then.
  then[1] = csce(d - 365);
  then[2] = csce(d - 366);
  then[3] = "Taking";
  then[4] = "Exempt";
  then[5] = "Credit";
  then[6] = "09:30-2";
  then[7] = "Fail";
  // The second argument dates the "Pass" in slot 0, which puts it exactly on the limit and turns
  // it into that day's date.
  const elements::Elements at_365 = carried_credits(then, d - 365, d);
  EXPECT_EQ(at_365[0].trimmed(), csce(d - 365));
  EXPECT_EQ(at_365[1].trimmed(), csce(d - 365));
  // Slot 2 is one day too old; slots 3, 6 and 7 hold values that are not a pass, a credit, an
  // exemption or a certificate date.
  for (std::size_t i : {2u, 3u, 6u, 7u}) EXPECT_TRUE(at_365[i].blank()) << i;
  EXPECT_EQ(at_365[4].trimmed(), "Exempt");
  EXPECT_EQ(at_365[5].trimmed(), "Credit");
  // One day further back the same pass brings nothing.
  EXPECT_TRUE(carried_credits(then, d - 366, d)[0].blank());
  EXPECT_EQ(carried_credits(then, d, d)[0].trimmed(), csce(d)) << "an earlier session the same day";
  using frame::SessionId;
  // The date decides first: letter B of the day before still comes ahead of letter A.
  EXPECT_TRUE(earlier(SessionId{d - 1, "B"}, SessionId{d, "A"}));
  EXPECT_TRUE(earlier(SessionId{d, "A"}, SessionId{d, "B"}));
  // A session is not earlier than itself, which is what keeps records of the current session out
  // of a search.
  EXPECT_FALSE(earlier(SessionId{d, "B"}, SessionId{d, "B"}));
}

}  // namespace
}  // namespace koba::candidates
