// The Element Status browse: who meets a selection, the value entry, "Wants" to "Taking" for a
// group (also under the store's faults), and the printed list byte for byte.
#include "grading/element_status.h"

#include <gtest/gtest.h>

#include "support/fault_sweep.h"
#include "support/file_text.h"
#include "support/grading_station.h"

namespace koba::grading {
namespace {

using frame::shows;

// Builds a candidate in memory only, with nothing stored. Index i of the array is element number i
// + 1, so the order is 1A, 1B, 1C, 2, 3A, 3B, 4A, 4B.
store::CandidateRecord with(std::array<const char*, 8> elements, const char* completed = "N") {
  store::CandidateRecord c;
  c.Completed = completed;
  // Entries left out of the braces are null pointers and must become blanks: {"", "Wants"} gives
  // 1B "Wants" and leaves the other seven elements blank.
  for (std::size_t i = 0; i < 8; ++i) c.Elements[i] = elements[i] != nullptr ? elements[i] : "";
  return c;
}

// Checks the selection rule by itself, without a station or store. Under First, the value in the
// chosen element is not enough: with 3A chosen, "Wants" or "Grading" in 2 still holds the
// candidate back, while "Pass" in 2 does not.
TEST(ElementStatusSelection, WhoMeetsIt) {
  const Selection start;  // Pending, First, 1C, Wants
  const Selection first_3a{"Pending", "First", 5, "Wants"};
  const Selection any_3a{"Pending", "Any", 5, "Wants"};
  const Selection all{"All", "All", 5, "Wants"};
  // Element numbers count from 1, so 1 is 1A and the 5 used above is 3A, which the record keeps at
  // Elements[4].
  const Selection slot_1a{"Pending", "First", 1, "10:00-1"};
  struct Case {
    const char* what;
    Selection s;
    store::CandidateRecord c;
    bool meets;
  } cases[] = {
      {"Wants in 1B and 1C", start, with({"", "Wants", "Wants"}), true},
      {"Wants in 1B only", start, with({"", "Wants"}), false},
      {"Wants in 1C, completed", start, with({"", "", "Wants"}, "Y"), false},
      {"Wants in 2 and 3A: 2 comes first", first_3a, with({"", "", "", "Wants", "Wants"}), false},
      {"Pass in 2, Wants in 3A", first_3a, with({"", "", "", "Pass", "Wants"}), true},
      {"Grading in 2, Wants in 3A", first_3a, with({"", "", "", "Grading", "Wants"}), false},
      {"code elements do not hold back a written one", first_3a, with({"Wants", "", "", "", "Wants"}), true},
      {"Any: 2 still wanted", any_3a, with({"", "", "", "Wants", "Wants"}), true},
      {"Any: another value", any_3a, with({"", "", "", "", "Taking"}), false},
      {"All: anyone", all, with({}, "Y"), true},
      {"a slot in 1A, 1B still wanted", slot_1a, with({"10:00-1", "Wants"}), false},
      {"a slot in 1A, 1B passed", slot_1a, with({"10:00-1", "Pass"}), true},
  };
  // The 1 is the session's number of code slots, which covers the slot value 10:00-1 used in the
  // slot_1a cases.
  for (const Case& k : cases) EXPECT_EQ(selected(k.c, k.s, 1), k.meets) << k.what;
}

// Gives each test a session with two code slots and four stored candidates, all with "Wants" in
// 3A. They differ in what else could keep them out of a selection: an earlier element still
// wanted, or a completed record.
struct ElementStatusTest : GradingStationTest {
  void SetUp() override {
    GradingStationTest::SetUp();
    // The session must be read into SES before its fields are set, because the put below writes
    // back the record that was read.
    ASSERT_TRUE(p().SESSION().get(1));
    p().SES.Sponsor = "RIVER CITY ARC";
    p().SES.Vec = "ANCHOR VEC";
    p().SES.City = "SPRINGFIELD";
    p().SES.State = "IL";
    p().SES.Slots = 2;
    // Slot k is kept at index k - 1, so 10:15 at index 1 is the slot that the value 10:15-2 refers
    // to.
    p().SES.SlotTime[0] = platform::time_from_hms(10, 0);
    p().SES.SlotTime[1] = platform::time_from_hms(10, 15);
    p().SES.SlotStatus[0] = p().SES.SlotStatus[1] = "O";
    p().SES.SlotWpm[0] = p().SES.SlotWpm[1] = 5;
    p().SES.SlotMax[0] = p().SES.SlotMax[1] = 10;
    ASSERT_TRUE(p().SESSION().put());
    // Three candidates who want 3A (in name order CROSS, ADAMS's credit, BAKER's slot) and one
    // completed.
    p().gSelCand = "Pending";
    // Any lists all three pending candidates. First would drop BAKER, whose element 2 is still
    // wanted.
    p().gSelMatch = "Any";
    p().gSelElem = "3A";
    // The element is kept both as text and as a number, and the two have to agree: 3A is number 5.
    p().gSelElemNo = 5;
    p().gSelValue = "Wants";
    // The order of storing matters: tests that read the file back expect CROSS, ADAMS, BAKER,
    // DIXON, while the browse and the printed list go by last name.
    store_candidate(with_name(candidate("CROSS", "None", {"", "", "", "Pass", "Wants"}), "SUE", "K"));
    // A date in element 2 does not count as pending, so ADAMS still meets First for 3A. In the
    // printed list the date appears as C and the "Credit" in 4B as X.
    store_candidate(with_name(candidate("ADAMS", "None", {"", "", "", "06/01/26", "Wants", "", "", "Credit"}), "ANN", ""));
    store::CandidateRecord baker = with_name(candidate("BAKER", "None", {"10:15-2", "", "", "Wants", "Wants"}), "BOB", "Q");
    baker.Suffix = "JR";
    baker.SeqNo = 12;
    store_candidate(baker);
    store::CandidateRecord done = candidate("DIXON", "None", {"", "", "", "", "Wants"});
    // DIXON wants 3A as well but is completed, so a Pending selection must neither count nor
    // change this record.
    done.Completed = "Y";
    store_candidate(done);
  }
  static store::CandidateRecord with_name(store::CandidateRecord c, const char* first, const char* mi) {
    c.FirstName = first;
    c.MI = mi;
    return c;
  }
};

// The number after the dash decides the slot: 09:00-1 becomes 10:00-1 because slot 1 starts at
// 10:00. Text that is neither a slot nor a status word opens the pick list.
TEST_F(ElementStatusTest, TheValueIsCompletedAsASlotOrAWordOrChosen) {
  struct Case {
    const char* typed;
    const char* keys;  // in the pick list, when it opens
    bool accepted;
    const char* value;
  } cases[] = {
      {"-2", "", true, "10:15-2"},
      {"10:00-1", "", true, "10:00-1"},
      {"09:00-1", "", true, "10:00-1"},  // the slot's own time
      {"pass", "", true, "Pass"},
      {"x", "Down Enter", true, "Exempt"},
      {"x", "Esc", false, "x"},
  };
  for (const Case& k : cases) {
    store::Str<8> value(k.typed);
    // Keys are queued only for the cases that open the pick list; in the others they would be left
    // over for the next case.
    if (*k.keys != 0) term().keys(k.keys);
    EXPECT_EQ(ELSTATCALC(p(), value), k.accepted) << k.typed;
    // The value is changed in place, so after Esc it must still hold what was typed.
    EXPECT_EQ(value.trimmed(), k.value) << k.typed;
  }
}

// Follows the number of candidates listed through one run: 3 under Any, 2 under First, and 0 once
// the group has moved to "Taking".
TEST_F(ElementStatusTest, TheBrowseListsCountsAndMovesAGroupToTaking) {
  const store::SessionRecord before = stored_session();
  // Keys and screen checks are queued here as one script, in order, and are played when ELEMSTAT
  // runs further down. A check therefore sees the screen as the keys queued before it left it.
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Total candidates meeting selection criteria:   3"));
    const int row = frame::row_of(sc, "BAKER");
    ASSERT_GT(row, 0);
    // Comparing from the last name on makes the check independent of where the box stands on the
    // screen. The expected pieces add up to the 72 columns compared.
    const std::string text = sc.text(row);
    // Box columns 3, 24, 41, 43, the codes from 48 in threes, the sequence number at 72.
    EXPECT_EQ(text.substr(text.find("BAKER"), 72),
              "BAKER" + std::string(16, ' ') + "BOB" + std::string(14, ' ') + "Q JR" + std::string(3, ' ') + " 2" +
                  std::string(7, ' ') + " W  W" + std::string(10, ' ') + " 12");
  });
  term().keys("Alt-T");  // Match Any: not allowed
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Cannot perform function unless:")); });
  term().keys("Enter Tab Right Right Tab");  // Match: First (Any, All, First), taken when left
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Total candidates meeting selection criteria:   2")) << "BAKER wants 2 first";
  });
  term().keys("Alt-T");
  // The list is made again after the change, and nobody selected before still holds "Wants" in 3A.
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Total candidates meeting selection criteria:   0")); });
  term().keys("Esc");
  ELEMSTAT(p());
  std::vector<std::string> third;
  // Index 4 is 3A. In stored order CROSS and ADAMS have moved, BAKER was held back by element 2
  // and DIXON is completed.
  for (const auto& c : stored_candidates()) third.push_back(std::string(c.Elements[4].trimmed()));
  EXPECT_EQ(third, (std::vector<std::string>{"Taking", "Taking", "Wants", "Wants"}));
  const store::SessionRecord after = stored_session();
  EXPECT_EQ(after.ElTaking, before.ElTaking) << "both values count as active";
  EXPECT_EQ(after.SlotAssigned, before.SlotAssigned);
  EXPECT_EQ(after.Unmerged, before.Unmerged + 1) << "one change of the session's candidates";
  // "Taking" makes a fee due where "Wants" did not: CROSS is no longer a no-fee candidate.
  EXPECT_EQ(after.NoFeeCount, before.NoFeeCount - 1);
  // Counting again from the candidates shows that the adjusted counter has not drifted from the
  // records.
  EXPECT_EQ(after.NoFeeCount, recounted().NoFeeCount);
  EXPECT_EQ(p().gSelMatch.trimmed(), "First") << "the selection is kept for the run";
}

// The fixture's Any selection puts BAKER on the list too. A slot value prints as its slot number,
// so 10:15-2 appears as 2 under 1A.
TEST_F(ElementStatusTest, ThePrintedListForThreeCandidates) {
  term().keys("Alt-P Esc");
  ELEMSTAT(p());
  const std::string expected =
      std::string(32, ' ') + "Element status list\r\n" +
      "Sponsor:  RIVER CITY ARC" + std::string(33, ' ') + "VEC:  ANCHOR VEC\r\n" +
      "Location: SPRINGFIELD, IL" + std::string(32, ' ') + "Session Date:  6/15/26\r\n" +
      "\r\n" +
      "Candidates: Pending" + std::string(38, ' ') + "Match: Any\r\n" +
      "Element:    3A" + std::string(43, ' ') + "Value: Wants\r\n" +
      "\r\n" +
      "    Last Name            First Name      MI       1A  1B  1C  2  3A  3B  4A  4B\r\n" +
      // number, last name (5), first (26), initial (43), suffix (45), codes at 51, 55, 59, 62, 66, 70, 74, 78
      " 1) ADAMS" + std::string(16, ' ') + "ANN" + std::string(33, ' ') + " C   W" + std::string(10, ' ') + " X\r\n" +
      " 2) BAKER" + std::string(16, ' ') + "BOB" + std::string(14, ' ') + "Q JR" + std::string(5, ' ') + "2" +
      std::string(10, ' ') + "W   W\r\n" +
      " 3) CROSS" + std::string(16, ' ') + "SUE" + std::string(14, ' ') + "K" + std::string(19, ' ') + "P   W\r\n" +
      std::string(71, ' ') + "Page 1\r\n";
  EXPECT_EQ(file_bytes(folder.path() + "/REPORTS.TXT"), expected);
}

// "Wants" to "Taking" through the store's faults: the candidates moved and the session's no-fee
// count land together or not at all.
struct ElementStatusCrashSafety : ElementStatusTest {
  // Runs the step under one kind of fault and checks the candidates together with the session's
  // counters. The change count is read beforehand, as the result must be exactly one higher.
  void sweep(store::testing::Fault fault) {
    const long unmerged = stored_session().Unmerged;
    testing::sweep_whole_step(
        folder.path(), clock, fault,
        [](frame::TestStation& s) {
          work_on_today(s);
          // The selection lives in each program's own globals, so it is set on the station that
          // runs the step. Match must be First, as ELSTATTAKE refuses Any.
          s.p.gSelCand = "Pending";
          s.p.gSelMatch = "First";
          s.p.gSelElem = "3A";
          s.p.gSelElemNo = 5;
          s.p.gSelValue = "Wants";
          (void)ELSTATTAKE(s.p);
        },
        [&](frame::TestStation& s) {
          std::string third;
          // Physical order is the order of storing, which the expected text below relies on.
          s.p.VICTIMS().set_physical();
          while (s.p.VICTIMS().next()) third += s.p.HAM.Elements[4].str() + "|";
          // str() keeps the padding of the eight-character field, hence the two blanks after
          // "Taking".
          EXPECT_EQ(third, "Taking  |Taking  |Wants   |Wants   |");
          const store::SessionRecord session = todays_session(s);
          // An empty text means that no counter differs from a fresh count of the candidates.
          EXPECT_EQ(testing::counters_unlike_recount(s.p, session), "");
          EXPECT_EQ(session.Unmerged, unmerged + 1);
        });
  }
};

TEST_F(ElementStatusCrashSafety, MovingToTakingInterruptedAtEveryIoCall) { sweep(store::testing::Fault::Crash); }
TEST_F(ElementStatusCrashSafety, MovingToTakingFailingAtEveryIoCall) { sweep(store::testing::Fault::IoError); }

}  // namespace
}  // namespace koba::grading
