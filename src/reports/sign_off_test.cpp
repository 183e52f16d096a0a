// The VE sign-off lists: an examiner who signed both forms of a candidate, one whose signatures
// span two sessions, one the register does not know, Form 610 signers of a candidate who needed
// no Form 610; the marks cleared once the list is written, also under the store's faults.
#include "reports/sign_off.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/dates.h"
#include "support/fault_sweep.h"
#include "support/file_text.h"
#include "support/test_folder.h"
#include "support/test_station.h"

namespace koba::reports {
namespace {

// Two of the three sessions are marked, those of March and April; the one in May is there to show
// that its candidate does not reach the list. kMay1 also serves as the date of an active session.
struct SignOffTest : ::testing::Test {
  store::TestFolder folder;
  platform::FakeClock clock;
  frame::TestStation station{folder.path(), clock};
  frame::Program& p = station.p;
  const store::Long kMar2 = platform::day_from_ymd(1991, 3, 2);
  const store::Long kApr8 = platform::day_from_ymd(1991, 4, 8);
  const store::Long kMay1 = platform::day_from_ymd(1991, 5, 1);

  SignOffTest() {
    station.open_all();
    // April is stored before March, yet the expected list has March first, because marked_sessions
    // reads by key 1 and not in the order of adding.
    session(kApr8, "SPRINGFIELD", "IL", "RIVER CITY ARC", 1);
    session(kMar2, "DOVER", "DE", "DOVER ARC", 1);
    session(kMay1, "DOVER", "DE", "DOVER ARC", 0);
    // One candidate covers each kind of signature: K1ABC and N1XYZ signed both papers, W1AW only
    // the certificate, W9ZZZ only the Form 610. State P counts as a form that was made.
    candidate(kMar2, "BAKER", "JOHN", "Q", "JR", "KA1ABC", {"K1ABC", "W1AW", "N1XYZ"}, {"K1ABC", "N1XYZ", "W9ZZZ"}, "P");
    // No call, so candidate_text adds no comma after the name.
    candidate(kApr8, "ADAMS", "JANE", "", "", "", {"K1ABC", "W1AW", ""}, {"", "", ""});
    // Passed 4B without a new class: the certificate's signers copied to a Form 610 never made.
    candidate(kApr8, "MUÑOZ", "ŁUKASZ", "", "", "AB1CD", {"K1ABC", "W1AW", ""}, {"K1ABC", "W1AW", ""});
    candidate(kMay1, "CLARK", "ED", "", "", "", {"K1ABC", "", ""}, {"K1ABC", "", ""}, "Y");  // not marked
    // The ZIP is a number without its leading zero: 1234 must print as 01234, and 6111 below as
    // 06111.
    examiner("K1ABC", "ALICE", "B", "CARTER", "12 ELM ST", "DOVER", "DE", 1234);
    examiner("W1AW", "HIRAM", "P", "MAXIM", "225 MAIN ST", "NEWINGTON", "CT", 6111, "SR");
    examiner("W9ZZZ", "ROY", "", "ZIMMER", "", "GARY", "IN", 46401);
    // Any other value would make SIGNEDLIST stop at its active-session message.
    p.gSesDate = 0;
  }
  void session(store::Long date, const char* city, const char* state, const char* sponsor, store::Long marked) {
    p.SESSION().clear();
    p.SES.Date = date;
    p.SES.Letter = "A";
    p.SES.Vec = "ANCHOR VEC";
    p.SES.City = city;
    p.SES.State = state;
    p.SES.Sponsor = sponsor;
    p.SES.Marked = marked;
    ASSERT_TRUE(p.SESSION().add());
  }
  // The default state N means no Form 610 was made, so add_signatures ignores the three form
  // signers whatever they hold.
  void candidate(store::Long date, const char* last, const char* first, const char* mi, const char* suffix,
                 const char* call, std::array<const char*, 3> csce, std::array<const char*, 3> form,
                 const char* form_state = "N") {
    p.VICTIMG().clear();
    store::CandidateRecord& c = p.VIC;
    c.SesDate = date;
    c.SesLetter = "A";
    c.LastName = last;
    c.FirstName = first;
    c.MI = mi;
    c.Suffix = suffix;
    c.Call = call;
    c.CsceVE1 = csce[0], c.CsceVE2 = csce[1], c.CsceVE3 = csce[2];
    c.VE610_1 = form[0], c.VE610_2 = form[1], c.VE610_3 = form[2];
    c.CsceState = "P";
    c.Req610 = form_state;
    ASSERT_TRUE(p.VICTIMG().add());
  }
  void examiner(const char* call, const char* first, const char* mi, const char* last, const char* address,
                const char* city, const char* state, store::Long zip, const char* suffix = "") {
    p.VEINFO().clear();
    p.VES.Call = call;
    p.VES.FirstName = first;
    p.VES.MI = mi;
    p.VES.LastName = last;
    p.VES.Suffix = suffix;
    p.VES.Address = address;
    p.VES.City = city;
    p.VES.State = state;
    p.VES.Zip = zip;
    ASSERT_TRUE(p.VEINFO().add());
  }
  // The buffer is cleared and the record read again by date and letter, so the value comes from
  // the store and not from what a test left in p.SES.
  store::Long marked(store::Long date) {
    p.SESSION().clear();
    p.SES.Date = date;
    p.SES.Letter = "A";
    EXPECT_TRUE(p.SESSION().get(1));
    return p.SES.Marked;
  }
};

// The blank line belongs to the heading, and the date is padded to eight places, which gives two
// blanks before 3/02/91.
const std::string kDover =
    "\r\n"
    "\tANCHOR VEC Session at DOVER, DE on  3/02/91(A)\r\n"
    "\t    sponsored by the DOVER ARC\r\n";
const std::string kSpringfield =
    "\r\n"
    "\tANCHOR VEC Session at SPRINGFIELD, IL on  4/08/91(A)\r\n"
    "\t    sponsored by the RIVER CITY ARC\r\n";

TEST_F(SignOffTest, EachExaminerOnAPageSessionBySessionEachCandidateOnce) {
  { std::ofstream(folder.path() + "/SIGNLIST.TXT", std::ios::binary) << "an old list that is much longer\r\n"; }
  station.term.then([](const screen::Screen& s) { EXPECT_TRUE(frame::shows(s, " Generate VE signature lists ")); });
  station.term.keys("Enter");
  SIGNEDLIST(p);
  // Pages follow the calls in sorted order, and the stable sort keeps March before April within
  // each. The form feed is a line of its own, N1XYZ's blank city line is trimmed to nothing, and
  // the signers copied to MUÑOZ's unmade form leave that entry at CSCE alone.
  EXPECT_EQ(file_bytes(folder.path() + "/SIGNLIST.TXT"),
            "\f\r\n"
            "ALICE B CARTER, K1ABC\r\n"
            "12 ELM ST\r\n"
            "DOVER DE 01234\r\n" +
                kDover +
                "\t\tCSCE and Form 610  - JOHN Q BAKER JR, KA1ABC\r\n" +
                kSpringfield +
                "\t\tCSCE               - JANE ADAMS\r\n"
                "\t\tCSCE               - ŁUKASZ MUÑOZ, AB1CD\r\n"
                "\f\r\n"
                ", N1XYZ\r\n"  // not in the register: blank name and address, not the last examiner's
                "\r\n"
                "\r\n" +
                kDover +
                "\t\tCSCE and Form 610  - JOHN Q BAKER JR, KA1ABC\r\n"
                "\f\r\n"
                "HIRAM P MAXIM SR, W1AW\r\n"
                "225 MAIN ST\r\n"
                "NEWINGTON CT 06111\r\n" +
                kDover +
                "\t\tCSCE               - JOHN Q BAKER JR, KA1ABC\r\n" +
                kSpringfield +
                "\t\tCSCE               - JANE ADAMS\r\n"
                "\t\tCSCE               - ŁUKASZ MUÑOZ, AB1CD\r\n"
                "\f\r\n"
                "ROY ZIMMER, W9ZZZ\r\n"
                "\r\n"
                "GARY IN 46401\r\n" +
                kDover +
                "\t\t         Form 610  - JOHN Q BAKER JR, KA1ABC\r\n");
  EXPECT_EQ(marked(kMar2), 0);
  EXPECT_EQ(marked(kApr8), 0);
  EXPECT_EQ(marked(kMay1), 0);
  // The list is built under this name and then renamed, so nothing may remain of it after success.
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/SIGNLIST.TXT.part"));
}

// The two ways out before any file is touched: the refusal while a session is active, then Esc in
// the session list. Neither may write the list or clear a mark.
TEST_F(SignOffTest, NotWithACurrentSessionAndNothingOnEsc) {
  p.gSesDate = kMay1;
  station.term.then([](const screen::Screen& s) { EXPECT_TRUE(frame::shows(s, "Cannot have an active session.")); });
  station.term.keys("Enter");
  SIGNEDLIST(p);
  p.gSesDate = 0;
  station.term.keys("Esc");
  SIGNEDLIST(p);
  EXPECT_EQ(station.term.leftover(), "");
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/SIGNLIST.TXT"));
  EXPECT_EQ(marked(kMar2), 1);
  EXPECT_EQ(marked(kApr8), 1);
}

TEST_F(SignOffTest, AListThatCannotBeWrittenLeavesTheSessionsMarked) {
  // The .part file can still be written, but it cannot take the place of a directory. write_whole
  // then returns a message, and SIGNEDLIST clears the marks only when there is none.
  std::filesystem::create_directory(folder.path() + "/SIGNLIST.TXT");  // in the way of the file
  station.term.keys("Enter");
  station.term.then([](const screen::Screen& s) { EXPECT_TRUE(frame::shows(s, "SIGNLIST.TXT could not be written")); });
  station.term.keys("Enter");
  SIGNEDLIST(p);
  EXPECT_EQ(station.term.leftover(), "");
  EXPECT_EQ(marked(kMar2), 1);
  EXPECT_EQ(marked(kApr8), 1);
}

// The marks cleared through the store's faults: once the list is written, every session it took
// is unmarked in one step, or every one stays marked.
struct SignOffCrashSafety : SignOffTest {
  // The first lambda is the run the fault strikes, the second checks the state once the step has
  // taken hold. The list must exist there, since it is put in place before clear_marks begins.
  void sweep(store::testing::Fault fault) {
    testing::sweep_whole_step(
        folder.path(), clock, fault,
        [](frame::TestStation& s) {
          s.term.keys("Enter");
          SIGNEDLIST(s.p);
        },
        [](frame::TestStation& s) {
          EXPECT_TRUE(std::filesystem::exists(s.p.folder + "/SIGNLIST.TXT"));
          s.p.SESSION().set_physical();
          while (s.p.SESSION().next()) EXPECT_EQ(s.p.SES.Marked, 0) << s.p.SES.Date;
        });
  }
};

TEST_F(SignOffCrashSafety, ClearingTheMarksInterruptedAtEveryIoCall) { sweep(store::testing::Fault::Crash); }
TEST_F(SignOffCrashSafety, ClearingTheMarksFailingAtEveryIoCall) { sweep(store::testing::Fault::IoError); }

}  // namespace
}  // namespace koba::reports
