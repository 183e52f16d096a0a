// The fee rules over a candidate's elements, and the fee collection check with its message.
#include "fees/fees.h"

#include <gtest/gtest.h>

#include "support/test_folder.h"
#include "support/test_station.h"

namespace koba::fees {
namespace {

using frame::shows;

// Elements 1A, 1B, 1C, 2, 3A, 3B, 4A, 4B.
Elements elements(std::initializer_list<const char*> values) {
  // Values fill the array from 1A on, so a later element needs empty texts before it: 3A is the
  // fifth value. The index is not checked, so at most eight may be given.
  Elements e;
  std::size_t i = 0;
  for (const char* v : values) e[i++] = v;
  return e;
}

TEST(FeeRules, FeeBearing) {
  struct Case {
    const char* what;
    Elements e;
    bool fee_bearing;
  } cases[] = {
      {"nothing", elements({}), false},
      {"Novice elements only", elements({"Pass", "", "", "Fail"}), false},
      {"3A wanted", elements({"", "", "", "", "Wants"}), false},
      {"1B in a slot", elements({"", "10:15-2"}), false},
      {"3A taking", elements({"", "", "", "", "Taking"}), true},
      {"3A grading", elements({"", "", "", "", "Grading"}), true},
      {"4B passed", elements({"", "", "", "", "", "", "", "Pass"}), true},
      {"1C failed", elements({"", "", "Fail"}), true},
      {"3B exempt", elements({"", "", "", "", "", "Exempt"}), true},
      {"4A credit", elements({"", "", "", "", "", "", "Credit"}), true},
      {"a CSCE date", elements({"", "", "", "", "06/01/91"}), false},
      {"2 exempt, 1A passed", elements({"Pass", "", "", "Exempt"}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fee_bearing(c.e), c.fee_bearing) << c.what;
    // Checked as the exact opposite in every case, since charging rests on one and refunding on
    // the other.
    EXPECT_EQ(no_fee(c.e), !c.fee_bearing) << c.what;
  }
}

// Starts each test with a session fee of 14 and a named candidate who has paid nothing. The folder
// and the clock are declared before the station because it is built from them.
struct FeeCheckTest : ::testing::Test {
  store::TestFolder folder;
  platform::FakeClock clock{1'800'000'000'000};
  frame::TestStation s{folder.path(), clock};
  void SetUp() override {
    s.p.SES.Fee = 14.0;
    s.p.HAM.FirstName = "ANN";
    s.p.HAM.LastName = "LEE";
    s.p.HAM.FeePaid = 0;
  }
};

TEST_F(FeeCheckTest, AFeeBearingCandidateWhoPaidNothingIsAskedForTheFee) {
  // Index 4 is 3A, bit 16, which is within the mask 246.
  s.p.HAM.Elements[4] = "Taking";
  s.term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "ANN LEE"));
    EXPECT_TRUE(shows(sc, "Has taken elements other than 1A and/or 2,"));
    EXPECT_TRUE(shows(sc, "A session fee must be collected."));
    EXPECT_TRUE(shows(sc, "or Press Escape to leave fee at $0.00."));
  });
  // Queued before collect_fee() is called, as the box takes its keys during that call.
  s.term.keys("Enter Ctrl-Enter");  // only Ctrl-Enter or Esc answer
  collect_fee(s.p);
  EXPECT_EQ(s.p.HAM.FeePaid, 14.0);
  EXPECT_EQ(s.term.beeps(), 2) << "the box's bell, then Enter refused";
  // Esc leaves the fee at nothing.
  s.p.HAM.FeePaid = 0;
  s.term.keys("Esc");
  collect_fee(s.p);
  // The same candidate is asked again because FeePaid was put back to 0.
  EXPECT_EQ(s.p.HAM.FeePaid, 0.0);
  EXPECT_EQ(s.term.leftover(), "");
}

TEST_F(FeeCheckTest, NoQuestionWhenPaidOrNotFeeBearing) {
  // "Wants" is no fee word, so this call ends without a question although nothing was paid.
  s.p.HAM.Elements[4] = "Wants";
  collect_fee(s.p);
  // Now 3A does bear a fee, and only the 14 already paid holds the question back.
  s.p.HAM.Elements[4] = "Pass";
  s.p.HAM.FeePaid = 14.0;
  collect_fee(s.p);
  // An opened box rings the bell, so a count of 0 shows that neither call opened one.
  EXPECT_EQ(s.term.beeps(), 0);
  EXPECT_EQ(s.p.HAM.FeePaid, 14.0);
}

}  // namespace
}  // namespace koba::fees
