// The candidates owed a refund: who is owed, the list on screen, and the printed list byte for
// byte across a page boundary.
#include "fees/refunds.h"

#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fees/fees.h"
#include "support/file_text.h"
#include "support/grading_station.h"

namespace koba::fees {
namespace {

using frame::shows;

// Each case fills a record in memory and passes it straight to fees::OWEDMONEY, with no file or
// screen. Cases that share their elements and differ only in the fee or the completed flag isolate
// those two conditions.
TEST(OwedMoney, ACompletedCandidateWithNoFeeDueWhoPaid) {
  struct Case {
    const char* what;
    const char* completed;
    // Positions matter: index 0 is 1A, 1 is 1B, 3 is element 2 and 4 is 3A, as the case names
    // show.
    std::array<const char*, 8> elements;
    double fee;
    bool owed;
  } cases[] = {
      {"element 2 taken, fee kept", "Y", {"", "", "", "Pass"}, 15, true},
      {"1A failed and 2 passed", "Y", {"Fail", "", "", "Pass"}, 15, true},
      {"nothing taken at all", "Y", {}, 15, true},
      {"the fee refunded", "Y", {"", "", "", "Pass"}, 0, false},
      {"not completed", "N", {"", "", "", "Pass"}, 15, false},
      {"3A taken", "Y", {"", "", "", "Pass", "Fail"}, 15, false},
      {"1B exempt", "Y", {"", "Exempt"}, 15, false},
      {"a credit makes the fee due: nothing to refund", "Y", {"", "", "", "", "Credit"}, 15, false},
      {"3A still being graded", "Y", {"", "", "", "Pass", "Grading"}, 15, false},
      {"a CSCE date makes no fee due", "Y", {"", "", "", "", "06/01/26"}, 15, true},
  };
  for (const Case& k : cases) {
    store::CandidateRecord c;
    c.Completed = k.completed;
    c.FeePaid = k.fee;
    // Elements a case leaves out are null pointers, so they become empty text before they reach
    // the record.
    for (std::size_t i = 0; i < 8; ++i) c.Elements[i] = k.elements[i] != nullptr ? k.elements[i] : "";
    EXPECT_EQ(fees::OWEDMONEY(c), k.owed) << k.what;
  }
}

struct RefundTest : grading::GradingStationTest {
  // Eight candidates owed a refund (sequence numbers 1 to 8, in name order) and one refunded.
  void owed_candidates() {
    const char* names[] = {"ADAMS", "BROWN", "CLARK", "DAVIS", "EVANS", "FOX", "GRANT", "HILL"};
    for (int i = 0; i < 8; ++i) {
      // The fee argument is left to its default, which the list and the print both show as $15.00.
      store::CandidateRecord c = candidate(names[i], "None", {"", "", "", "Pass"});
      c.Completed = "Y";
      c.CsceState = "Y";
      c.SeqNo = static_cast<store::Byte>(i + 1);
      // Only HILL gets a call, telephones and a four-digit ZIP code, so one row covers filled
      // fields and the zero padding (1234 prints as 01234) while the others cover blanks.
      if (i == 7) {
        c.Call = "KB1ZZZ";
        c.Class = "Novice";
        c.DayPhone = 3025551212;
        c.NightPhone = 3025550000;
        c.Zip = 1234;
      }
      store_candidate(c);
    }
    // The last argument is the fee paid: 0 keeps a completed candidate off the list, so the total
    // stays 8.
    store::CandidateRecord refunded = candidate("IRWIN", "None", {"", "", "", "Pass"}, 0);
    refunded.Completed = "Y";
    store_candidate(refunded);
  }
};

TEST_F(RefundTest, TheListShowsWhoIsOwedAndHowMany) {
  owed_candidates();
  // Queued before REFUNDLIST runs, because that call does not return until the scripted Esc.
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Candidates Owed Refunds"));
    EXPECT_TRUE(shows(sc, "Total Candidate Owed Refunds:   8"));
    const int row = frame::row_of(sc, "HILL");
    ASSERT_GT(row, 0);
    // Box columns 3 (last name), 24 (first), 47 (call), 55 (amount), 63 to 69 (flags), 73 (number).
    const std::string text = sc.text(row);
    // The pieces add up to the 73 characters compared: HILL and 17 blanks span columns 3 to 23,
    // PAT and 20 blanks 24 to 46, and so on to the number at 73.
    EXPECT_EQ(text.substr(text.find("HILL"), 73), "HILL" + std::string(17, ' ') + "PAT" + std::string(20, ' ') + "KB1ZZZ" +
                                              std::string(2, ' ') + "$15.00" + std::string(2, ' ') + "Y Y N Y" +
                                              std::string(3, ' ') + "  8");
    EXPECT_FALSE(shows(sc, "IRWIN")) << "refunded";
  });
  // Three refused keys give the three beeps expected below; Esc then ends the list silently.
  term().keys("Ins Del Enter Esc");
  REFUNDLIST(p());
  EXPECT_EQ(term().beeps(), 3) << "the list changes nothing";
}

TEST_F(RefundTest, ThePrintedListSevenToAPage) {
  owed_candidates();
  term().keys("Alt-P Esc");
  REFUNDLIST(p());
  // A block: sequence number, name and call; address; city, state and ZIP; the telephones; the
  // amount; a blank line.
  auto block = [](int seq, const char* name) {
    // Seven line ends, counting the blank one, which is the block height the page sums below rely
    // on.
    return fmt::format("{:>3} PAT {}\r\n", seq, name) + "    1 MAIN ST\r\n" + "    Dover                DE    19901\r\n" +
           "    Day Phone  :\r\n" + "    Night Phone:\r\n" + "    Owed: $15.00\r\n" + "\r\n";
  };
  const std::string hill = "  8 PAT HILL                          KB1ZZZ\r\n"
                           "    1 MAIN ST\r\n"
                           "    Dover                DE    01234\r\n"
                           "    Day Phone  :(302)555-1212\r\n"
                           "    Night Phone:(302)555-0000\r\n"
                           "    Owed: $15.00\r\n"
                           "\r\n";
  const std::string header = "      Candidates Owed Refunds\r\n";
  auto footer = [](int page) { return "\r\n" + std::string(32, ' ') + fmt::format("PAGE {:>3}\r\n\f", page); };
  std::string expected = "\r\r" + std::string(55, '\n') + header;
  const char* names[] = {"ADAMS", "BROWN", "CLARK", "DAVIS", "EVANS", "FOX", "GRANT"};
  for (int i = 0; i < 7; ++i) expected += block(i + 1, names[i]);
  // Seven blocks of 7 lines fill 49 of the 52; an eighth would need 56, so 3 line feeds pad the
  // page and HILL moves whole to page 2.
  expected += "\r" + std::string(52 - 49, '\n') + footer(1);
  // Page 2 holds one block, so 45 line feeds bring its footer to the same place.
  expected += header + hill + "\r" + std::string(52 - 7, '\n') + footer(2);
  EXPECT_EQ(file_bytes(folder.path() + "/REPORTS.TXT"), expected);
}

// The text already in the file must survive ahead of the new print. With no block printed, all 52
// lines are line feeds, and the page still gets its heading and footer.
TEST_F(RefundTest, AnEmptyListPrintsItsHeaderAndFooterAndAppends) {
  { std::ofstream(folder.path() + "/REPORTS.TXT") << "before\r\n"; }
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Total Candidate Owed Refunds:   0")); });
  term().keys("Alt-P Esc");
  REFUNDLIST(p());
  EXPECT_EQ(file_bytes(folder.path() + "/REPORTS.TXT"),
            "before\r\n\r\r" + std::string(55, '\n') + "      Candidates Owed Refunds\r\n\r" + std::string(52, '\n') +
                "\r\n" + std::string(32, ' ') + "PAGE   1\r\n\f");
}

}  // namespace
}  // namespace koba::fees
