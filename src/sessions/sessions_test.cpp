// Sessions: choosing, adding, deleting and clearing, with the working files replaced as a
// whole; the session form's checks and its code-slot table, its save also under the store's
// faults; the marking list.
#include <array>
#include <functional>
#include <initializer_list>
#include <gtest/gtest.h>

#include "support/fault_sweep.h"
#include "support/folder_station.h"
#include "candidates/registration.h"
#include "examiners/vec_list.h"
#include "frame/startup.h"
#include "support/test_station.h"
#include "platform/dates.h"
#include "sessions/session_form.h"
#include "sessions/session_list.h"
#include "sessions/working_set.h"
#include "support/test_folder.h"

namespace koba::sessions {
namespace {

using frame::row_of;
using frame::shows;

using frame::TestStation;
using platform::day_from_ymd;
using platform::time_from_hms;


// A date before the station's today, so these sessions sort ahead of the ones on kMar8 in the
// list, which runs by key 1. in_list counts rows on that order.
const store::Long kMar1 = day_from_ymd(1995, 3, 1);
// The same day the fixture hands its station as today. prefill_new_session dates a new session
// with p.today(), so a session added through the form with its date untouched is found under
// kMar8.
const store::Long kMar8 = day_from_ymd(1995, 3, 8);

// The helpers below write records straight into the station's files, past the forms and their
// checks. Keys and screen checks are queued on the terminal first. The procedure called
// afterwards, mostly RESTSESSION, consumes them in order, so each script must be complete before
// that call.
struct SessionsTest : app::FolderStationTest {
  SessionsTest() : FolderStationTest(day_from_ymd(1995, 3, 8)) {}

  // Leaves the added record in p().SES, and several tests rely on that: they set further members
  // and call put() on the same record. The date and letter must be a new pair. A failed ASSERT
  // returns from this helper only, so the test itself would run on.
  void add_session(store::Long date, const char* letter, store::Long unmerged = 0, const char* purged = "N") {
    p().SESSION().clear();
    p().SES.Date = date;
    p().SES.Letter = letter;
    p().SES.Unmerged = unmerged;
    p().SES.HistoryDeleted = purged;
    p().SES.City = "Dover";
    p().SES.State = "DE";
    p().SES.Vec = "ARRL VEC";
    p().SES.CallDistrict = "01";
    ASSERT_TRUE(p().SESSION().add());
  }
  // Writes to the history (VICTIMG, buffer VIC), not to the working files. The candidate reaches
  // those when its session is chosen. A number of 0 stands for a candidate without a sequence
  // number, which gets one when loaded.
  void add_history(store::Long date, const char* letter, const char* name, const char* csce = "N", int number = 0) {
    p().VICTIMG().clear();
    p().VIC.SeqNo = static_cast<store::Byte>(number);
    p().VIC.SesDate = date;
    p().VIC.SesLetter = letter;
    p().VIC.LastName = name;
    p().VIC.CsceState = csce;
    p().VIC.Notes = std::string("notes of ") + name;
    ASSERT_TRUE(p().VICTIMG().add());
  }
  // Reads through a second station on the same folder, so the result is what was stored and not
  // what this station still has in its buffer. It also leaves p().SES alone. A missing record is
  // reported by EXPECT, and the function still returns whatever the buffer holds.
  store::SessionRecord session(store::Long date, const char* letter) {
    TestStation r(folder.path(), clock);
    r.open_all();
    r.p.SES.Date = date;
    r.p.SES.Letter = letter;
    EXPECT_TRUE(r.p.SESSION().get(1)) << "session " << date << letter;
    return r.p.SES;
  }
  // Walks the working candidates by key 1 and joins last name, CsceState and SeqNo, each entry
  // followed by a blank: SMITH with state P and number 2 gives "SMITHP2 ". The walk moves the HAM
  // buffer, so a test must read its candidate again before changing it.
  std::string working_names() {
    std::string out;
    p().VICTIMS().set(1);
    p().VICTIMS().clear();
    p().VICTIMS().set(1);
    while (p().VICTIMS().next()) out += std::string(p().HAM.LastName.trimmed()) + p().HAM.CsceState.str() + std::to_string(p().HAM.SeqNo) + " ";
    return out;
  }
  // 03/08/95 A with two code slots at 13:00 and 14:00 (5 WPM, room for 4; slot 1 open, slot 2
  // as given) holding `assigned` candidates, and the working files' candidates with their 1A.
  void add_two_slot_session(std::array<store::Short, 2> assigned, const char* second_status,
                            std::initializer_list<std::pair<const char*, const char*>> placed) {
    // add_session leaves the record in SES; the slot table is filled in there and stored by the
    // put() below.
    add_session(kMar8, "A");
    p().SES.Slots = 2;
    for (std::size_t k = 0; k < 2; ++k) {
      // k counts from 0, so k = 0 gives slot 1 at 13:00 and k = 1 gives slot 2 at 14:00.
      p().SES.SlotTime[k] = time_from_hms(13 + static_cast<int>(k), 0);
      p().SES.SlotWpm[k] = 5;
      p().SES.SlotMax[k] = 4;
      // Taken from the caller as given and not counted from `placed`. The two have to agree: {2,
      // 1} needs two candidates with "13:00-1" and one with "14:00-2".
      p().SES.SlotAssigned[k] = assigned[k];
    }
    p().SES.SlotStatus[0] = "O";
    p().SES.SlotStatus[1] = second_status;
    ASSERT_TRUE(p().SESSION().put());
    for (const auto& [name, value] : placed) {
      p().VICTIMS().clear();
      p().HAM.SesDate = kMar8;
      p().HAM.SesLetter = "A";
      p().HAM.LastName = name;
      // A placed candidate's value is the slot's start time, a dash and the slot number, as in
      // "14:00-2". A result such as "Pass" may stand here instead and then names no slot.
      p().HAM.Elements[0] = value;
      ASSERT_TRUE(p().VICTIMS().add());
    }
  }
  // Opens the session list with the bar on the n-th session (from 0) and presses key.
  void in_list(int n, const char* key) {
    // Only queues the keys; the list opens when RESTSESSION runs. The bar starts on the first
    // session, so n = 0 needs no Down.
    for (int i = 0; i < n; ++i) term().keys("Down");
    term().keys(key);
  }
};

// The Add path of SETSESSION: Ins prefills the record from DEF, the form saves it, and the same
// call goes on to load the working files and make the session current.
TEST_F(SessionsTest, AddingMakesTheNewSessionCurrentWithEmptyWorkingFiles) {
  add_session(kMar1, "A");
  term().keys("Ins");
  // The check runs at this point of the script, when the keys before it have been consumed and the
  // form is waiting. It therefore sees the prefilled values before Ctrl-Enter saves them.
  term().then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "Create/Modify/Delete Session"));
    EXPECT_TRUE(shows(s, "Date        :  3/08/95:A"));
    EXPECT_TRUE(shows(s, "VEC: ARRL VEC"));
    EXPECT_TRUE(shows(s, "History Deleted: No"));
  });
  term().keys("Ctrl-Enter");
  RESTSESSION(p());
  EXPECT_EQ(p().gSesDate, kMar8);
  EXPECT_EQ(p().gSesLetter.trimmed(), "A");
  EXPECT_EQ(p().VICTIMS().count(), 0);
  EXPECT_EQ(p().ATTVE().count(), 0);
  const store::SessionRecord s = session(kMar8, "A");
  // Prefilled as -1, which marks a session never merged, as opposed to 0 for one with nothing
  // outstanding.
  EXPECT_EQ(s.Unmerged, -1);
  EXPECT_EQ(s.HistoryDeleted.trimmed(), "N");
  EXPECT_EQ(s.Vec.trimmed(), "ARRL VEC");
  // The fee can only have come from DEF, since the session stored above was given none.
  EXPECT_DOUBLE_EQ(s.Fee, 15.0);
  EXPECT_EQ(s.CallDistrict.trimmed(), "01");
  // With no slots in use the save opens none, so the prefilled "C" remains from the first to the
  // sixteenth.
  EXPECT_EQ(s.SlotStatus[0].trimmed(), "C");
  EXPECT_EQ(s.SlotStatus[15].trimmed(), "C");
}

TEST_F(SessionsTest, ChoosingLoadsTheHistoryAndTheExaminerListAndReChoosingDoesNotReload) {
  add_session(kMar1, "A");
  add_session(kMar1, "B");
  // SES still holds session B, the one added last, so the examiner list goes onto B.
  p().SES.SeqMax = 3;
  p().SES.VeCount = 2;
  p().SES.VeCall[0] = "W1AW";
  p().SES.VeFlag[0] = "E";
  p().SES.VeCall[1] = "K1ABC";
  p().SES.VeFlag[1] = "G";
  ASSERT_TRUE(p().SESSION().put());
  // The history is mixed on purpose: OTHER belongs to session A and must not be loaded, and the
  // names are not in alphabetical order. The numbers therefore show that SMITH, stored before
  // JONES, gets 2 and JONES gets 3, while BROWN keeps 1.
  add_history(kMar1, "B", "SMITH", "Y");
  add_history(kMar1, "A", "OTHER");
  add_history(kMar1, "B", "JONES", "P");
  add_history(kMar1, "B", "BROWN", "N", 1);
  in_list(1, "Ctrl-Enter");
  RESTSESSION(p());
  EXPECT_EQ(p().gSesDate, kMar1);
  EXPECT_EQ(p().gSesLetter.trimmed(), "B");
  EXPECT_EQ(working_names(), "BROWNN1 JONESP3 SMITHP2 ")
      << "a certificate still due comes back as printed; numbered without repeating the number BROWN holds";
  p().HAM.LastName = "SMITH";
  ASSERT_TRUE(p().VICTIMS().get(1));
  EXPECT_EQ(p().HAM.Notes.trimmed(), "notes of SMITH");
  EXPECT_EQ(p().ATTVE().count(), 2);
  p().ATT.Call = "K1ABC";
  ASSERT_TRUE(p().ATTVE().get(1));
  // The session record stores only the first letter of the class; loading turns "G" back into the
  // full word in ATTVE.
  EXPECT_EQ(p().ATT.Class.trimmed(), "General");
  EXPECT_EQ(p().ATT.SesLetter.trimmed(), "B");

  // A change in the working files survives choosing the same session again.
  p().HAM.Address = "CHANGED";
  // HAM still holds SMITH from the get above, as the ATTVE calls use another buffer. The new
  // address exists only in the working files, so loading from the history again would wipe it out.
  // SETSESSION returns before any loading when the working files already hold the chosen session.
  ASSERT_TRUE(p().VICTIMS().put());
  in_list(1, "Ctrl-Enter");
  RESTSESSION(p());
  p().HAM.LastName = "SMITH";
  ASSERT_TRUE(p().VICTIMS().get(1));
  EXPECT_EQ(p().HAM.Address.trimmed(), "CHANGED");
}

TEST_F(SessionsTest, TheLossOfDataWarningDeclinedAndAccepted) {
  add_session(kMar1, "A", 3);
  add_session(kMar1, "B");
  add_history(kMar1, "A", "SMITH");
  // The working files are still empty here, so A is loaded without a question although it has 3
  // unmerged changes. The question concerns the session being left, not the one being chosen.
  in_list(0, "Ctrl-Enter");
  RESTSESSION(p());  // A is current now, with its candidate; it has 3 unmerged changes
  ASSERT_EQ(p().gSesLetter.trimmed(), "A");

  in_list(1, "Ctrl-Enter");
  term().then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "VERY IMPORTANT CRITICAL INFORMATION FOLLOWS..."));
    EXPECT_TRUE(shows(s, "The last used session,  3/01/95 A:"));
    EXPECT_TRUE(shows(s, "has been changed since it was merged into the history database."));
    EXPECT_TRUE(shows(s, "IF YOU CONTINUE, YOU WILL LOSE ALL DATA FROM THAT SESSION!"));
  });
  // The first Esc declines the warning. With Ctrl-Enter on the row no form was saved, so
  // SETSESSION returns Abandoned and the list stays open; the second Esc closes it.
  term().keys("Esc Esc");
  RESTSESSION(p());
  EXPECT_EQ(p().gSesDate, 0) << "declined: no session is current";
  EXPECT_EQ(p().gSesLetter.str(), "?");
  EXPECT_EQ(working_names(), "SMITHN0 ") << "the working files keep the previous session";
  EXPECT_EQ(session(kMar1, "A").Unmerged, 3);

  // The working files still hold A, so the same choice raises the warning again. Once it is agreed
  // to, giving up A's changes and loading B happen in one write step, and the list closes by
  // itself.
  in_list(1, "Ctrl-Enter");
  term().keys("Ctrl-Enter");
  RESTSESSION(p());
  EXPECT_EQ(p().gSesLetter.trimmed(), "B");
  EXPECT_EQ(session(kMar1, "A").Unmerged, 0) << "its unmerged changes are given up";
  EXPECT_EQ(working_names(), "");
}

// Fifty is the size of the record's examiner list, the same limit at which working_examiners stops
// collecting. The test fills it to the last place.
TEST_F(SessionsTest, FiftyExaminersAndNoCandidates) {
  add_session(kMar1, "A");
  p().SES.VeCount = 50;
  for (int i = 0; i < 50; ++i) {
    // Builds distinct call signs from the index: the digit is i % 10 and the last two letters
    // encode the tens and the units. For i = 37 that gives K7ADH.
    p().SES.VeCall[static_cast<std::size_t>(i)] = "K" + std::to_string(i % 10) + "A" + std::string(1, static_cast<char>('A' + i / 10)) +
                                                  std::string(1, static_cast<char>('A' + i % 10));
    p().SES.VeFlag[static_cast<std::size_t>(i)] = "A";
  }
  ASSERT_TRUE(p().SESSION().put());
  in_list(0, "Ctrl-Enter");
  RESTSESSION(p());
  EXPECT_EQ(p().ATTVE().count(), 50);
  EXPECT_EQ(p().VICTIMS().count(), 0);
}

TEST_F(SessionsTest, APurgedSessionNeverBecomesCurrent) {
  add_session(kMar1, "A", 0, "Y");
  in_list(0, "Ctrl-Enter");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Cannot use a deleted session.")); });
  // Enter dismisses the message. The refusal returns Abandoned for a Ctrl-Enter choice, so the
  // list is still open and needs the Esc.
  term().keys("Enter Esc");
  RESTSESSION(p());
  EXPECT_EQ(p().gSesDate, 0);
}

// Covers the branch for working files with examiners but no candidates. Nothing is asked: the list
// is copied into the record of the session it belongs to, in the same step that loads the next
// one.
TEST_F(SessionsTest, APreviousSessionWithExaminersOnlyKeepsItsList) {
  add_session(kMar1, "A");
  add_session(kMar1, "B");
  // The session the list goes back to is taken from the date and letter in the first ATTVE record.
  // The examiners are read in physical order, so the order of adding decides their places in
  // VeCall.
  for (const char* call : {"W1AW", "K1ABC", "N1XYZ"}) {
    p().ATTVE().clear();
    p().ATT.Call = call;
    p().ATT.Class = "Advanced";
    p().ATT.SesDate = kMar1;
    p().ATT.SesLetter = "A";
    ASSERT_TRUE(p().ATTVE().add());
  }
  in_list(1, "Ctrl-Enter");
  RESTSESSION(p());
  const store::SessionRecord a = session(kMar1, "A");
  EXPECT_EQ(a.VeCount, 3);
  EXPECT_EQ(a.VeCall[0].trimmed(), "W1AW");
  EXPECT_EQ(a.VeCall[2].trimmed(), "N1XYZ");
  // Only the first letter of "Advanced" is kept in the record.
  EXPECT_EQ(a.VeFlag[1].trimmed(), "A");
  EXPECT_EQ(p().ATTVE().count(), 0) << "B has no examiners";
}

TEST_F(SessionsTest, DeletingTheCurrentSessionRemovesItsHistory) {
  add_session(kMar1, "A");
  add_session(kMar1, "B");
  add_session(kMar8, "A");
  // A's two candidates are stored with another session's between them, so the removal has to pick
  // by session and cannot stop at the first record that differs.
  add_history(kMar1, "A", "ONE");
  add_history(kMar1, "B", "TWO");
  add_history(kMar1, "A", "THREE");
  add_history(kMar8, "A", "FOUR");
  in_list(0, "Ctrl-Enter");
  RESTSESSION(p());
  ASSERT_EQ(p().VICTIMS().count(), 2);
  in_list(0, "Del");
  term().then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "Deleting the session will result in the loss of all data."));
  });
  // Ctrl-Enter answers the question that SETSESSION asks before it opens the form. The Enter
  // queued further down then confirms the deletion in the form itself.
  term().keys("Ctrl-Enter");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Press Enter to Delete")); });
  term().keys("Enter");
  RESTSESSION(p());
  EXPECT_EQ(p().gSesDate, 0);
  EXPECT_EQ(p().SESSION().count(), 2);
  EXPECT_EQ(p().VICTIMG().count(), 2) << "only A's candidates leave the history";
  // The deleted session was the one loaded, so its working files are emptied with it.
  EXPECT_EQ(p().VICTIMS().count(), 0);
  EXPECT_EQ(p().ATTVE().count(), 0);
}

TEST_F(SessionsTest, DeletingAnotherSessionLeavesTheWorkingFiles) {
  add_session(kMar1, "A");
  add_session(kMar1, "B");
  add_history(kMar1, "A", "ONE");
  add_history(kMar1, "B", "TWO");
  in_list(0, "Ctrl-Enter");
  RESTSESSION(p());
  in_list(1, "Del");
  term().keys("Esc");  // message 38 answered with Esc: nothing happens
  // Declining left the list open, so these keys continue in the same list. The bar ends on B, the
  // last row, and this time both the question and the form are confirmed.
  in_list(1, "Del");
  term().keys("Ctrl-Enter Enter");
  RESTSESSION(p());
  // After a deletion no session is current, even when the deleted one was not loaded. The working
  // files still hold A's candidate, as the next check shows.
  EXPECT_EQ(p().gSesDate, 0);
  EXPECT_EQ(working_names(), "ONEN0 ");
  EXPECT_EQ(p().SESSION().count(), 1);
  // Choosing the session of the working files returns at once.
  p().HAM.LastName = "ONE";
  ASSERT_TRUE(p().VICTIMS().get(1));
  p().HAM.Address = "KEPT";
  ASSERT_TRUE(p().VICTIMS().put());
  // The working files hold A although no session is current. SETSESSION compares the choice with
  // the working files and not with gSesDate, so it makes A current without loading, and the
  // changed address survives.
  in_list(0, "Ctrl-Enter");
  RESTSESSION(p());
  EXPECT_EQ(p().gSesLetter.trimmed(), "A");
  p().HAM.LastName = "ONE";
  ASSERT_TRUE(p().VICTIMS().get(1));
  EXPECT_EQ(p().HAM.Address.trimmed(), "KEPT");
}

TEST_F(SessionsTest, TheFormsChecks) {
  add_session(kMar8, "A");
  struct Case {
    const char* keys;     // from the date field of a new session
    const char* typed;    // then typed, then Enter
    const char* seen;     // shown afterwards
  } cases[] = {
      {"Tab", "A", "CREATES DUPLICATE ENTRY"},          // 03/08/95 A exists
      {"Tab", "!", "USE A LETTER A-Z OR A DIGIT"},
      {"Tab Tab Tab", "W1A", "Invalid U.S. Call sign."},
      {"Tab Tab Tab", "w1aw", ""},                      // typed letters become capitals: valid
      {"Tab Tab Tab", "KAB1C", "Invalid U.S. Call sign."},
  };
  for (const auto& c : cases) {
    term().keys("Ins");
    // In the cases with one Tab the typed text goes into the letter field itself. In the others
    // the letter first becomes "B", because the prefilled "A" would already be refused as a
    // duplicate of the stored session.
    if (std::string(c.keys) == "Tab") {
      term().keys("Tab").type(c.typed).keys("Enter");
    } else {
      // keys + 4 skips the leading "Tab ", which has been sent separately: of "Tab Tab Tab" the
      // part "Tab Tab" remains, leading from the letter to the field under test.
      term().keys("Tab").type("B").keys(c.keys + 4).type(c.typed).keys("Enter");
    }
    term().then([&](const screen::Screen& s) {
      // An empty `seen` marks valid input, for which the call sign message must not appear.
      if (*c.seen) {
        EXPECT_TRUE(shows(s, c.seen)) << c.typed;
      } else {
        EXPECT_FALSE(shows(s, "Invalid U.S. Call sign.")) << c.typed;
      }
    });
    RESTSESSION(p());  // the script run dry, the form and the list are left
    // An empty remainder proves that the script was consumed to its end, including the check
    // queued last; otherwise a check that never ran would pass unnoticed.
    EXPECT_EQ(term().leftover(), "") << c.typed;
  }
  // Call areas.
  for (const auto& [area, valid] : {std::pair{"05", true}, {"12", true}, {"DX", true}, {"5", false}, {"14", false}, {"00", false}}) {
    // The letter "C" keeps the duplicate check quiet, so only the call area can stop the form.
    // Thirteen more Tabs lead from the letter to that field.
    term().keys("Ins Tab").type("C");
    for (int i = 0; i < 13; ++i) term().keys("Tab");
    term().type(area).keys("Enter");
    // The area and its expected result are copied into the callback under names of their own,
    // because it runs later, inside RESTSESSION.
    term().then([&, a = area, v = valid](const screen::Screen& s) {
      EXPECT_EQ(shows(s, "Call area must be one of the following:"), !v) << a;
    });
    RESTSESSION(p());  // the script run dry, the form and the list are left
    EXPECT_EQ(term().leftover(), "") << area;
  }
  EXPECT_EQ(p().SESSION().count(), 1) << "nothing was written";
}

TEST_F(SessionsTest, AMendedFieldTakesBackItsMessageAndTheLetterCanBeCorrected) {
  add_session(kMar8, "A");
  term().keys("Ins Tab").type("!").keys("Enter");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "USE A LETTER A-Z OR A DIGIT")); });
  // Amends the field in place. The message has to disappear and the form has to reach its
  // completion prompt, which shows that the earlier refusal does not linger.
  term().keys("Backspace").type("C").keys("Enter");
  term().then([&](const screen::Screen& s) {
    EXPECT_FALSE(shows(s, "USE A LETTER A-Z OR A DIGIT"));
    EXPECT_TRUE(shows(s, "Record will be Added"));
  });
  // Ctrl-Esc leaves the form without saving and Esc closes the list.
  term().keys("Ctrl-Esc Esc");
  RESTSESSION(p());
}

TEST_F(SessionsTest, TheCoordinatorListStartsAtTheCoordinatorInTheBufferOrAtTheFirst) {
  // W5YI VEC is the last but one of the fourteen: the page is filled from above, the bar on it.
  for (const auto& [wanted, chosen] : {std::pair{"W5YI VEC", "W5YI VEC"}, {"Nonexistent", "Anchorage ARC VEC"}}) {
    term().then([&, w = wanted](const screen::Screen& s) {
      // Twelve rows (box rows 4 to 15), each showing a name.
      const int top = frame::row_of(s, "Select VEC") + 2;
      for (int r = top; r < top + 12; ++r) {
        std::string row = s.text(r);
        // Strips the frame characters and blanks from the screen row. What is left is the name, so
        // an empty string means a list row without one.
        for (const std::string frame : {"\u2551", " "}) {
          for (auto at = row.find(frame); at != std::string::npos; at = row.find(frame)) row.erase(at, frame.size());
        }
        EXPECT_FALSE(row.empty()) << w << ": row " << r << " is empty";
      }
    });
    term().keys("Enter");
    // The list takes its starting row from the name in the VEC buffer. The name that matches
    // nothing falls back to the first entry, which Enter then chooses.
    p().VEC.Name = wanted;
    EXPECT_TRUE(examiners::VECLIST(p()));
    EXPECT_EQ(p().VEC.Name.trimmed(), chosen) << wanted;
  }
}

// Types into the slot-count field of a new session (letter B), from the date field.
void to_slot_count(screen::VirtualTerminal& t) {
  // One Tab reaches the letter and seventeen more the slot count. From the date field that makes
  // 18 Tabs to the count, 19 to slot 1's time and 23 to slot 2's speed, since each slot has time,
  // speed and maximum in turn. Other tests count on these positions.
  t.keys("Ins Tab").type("B");
  for (int i = 0; i < 17; ++i) t.keys("Tab");
}

TEST_F(SessionsTest, CodeSlotTableDefaults) {
  p().DEF.SlotInterval = 0;  // 45 minutes
  p().DEF.SlotMax = 10;
  // The baseline is taken once the cursor is in the count field, so beeps from the way there do
  // not matter. The later check expects exactly two more.
  int beeps = 0;
  to_slot_count(term());
  term().then([&](const screen::Screen&) { beeps = term().beeps(); });
  term().type("17").keys("Enter");  // refused: beep, the cursor stays
  term().type("3").keys("Enter");
  // Slot 1 is prepared with 20 WPM and the configured maximum of 10, but without a time: the first
  // start time has to be typed.
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "1)        20  10")); });
  term().type("0900").keys("Enter");  // slot 1 time
  term().type("7").keys("Enter");     // not a speed: refused
  term().type("20").keys("Enter Enter");  // speed, then the maximum with Enter prepares slot 2
  // Slot 2 follows from slot 1: 9:00 plus 45 minutes is 9:45, and the speed after 20 is 13. Slot 3
  // continues the same way with 10:30 and 5.
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "2)  9:45  13  10")) << s.text(13); });
  term().keys("Enter Enter Enter");   // slot 2: time, speed (13 fixed), maximum
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "3) 10:30   5  10")) << s.text(13); });
  term().then([&](const screen::Screen&) { EXPECT_EQ(term().beeps(), beeps + 2) << "17 and 7 were refused"; });
  term().keys("Enter Enter Enter");   // slot 3; past the last slot: completion
  RESTSESSION(p());
  const store::SessionRecord s = session(kMar8, "B");
  EXPECT_EQ(s.Slots, 3);
  EXPECT_EQ(s.SlotTime[0], time_from_hms(9, 0));
  EXPECT_EQ(s.SlotTime[1], time_from_hms(9, 45));
  EXPECT_EQ(s.SlotTime[2], time_from_hms(10, 30));
  EXPECT_EQ(s.SlotWpm[0], 20);
  EXPECT_EQ(s.SlotWpm[1], 13);
  EXPECT_EQ(s.SlotWpm[2], 5);
  // In a new session the speeds accepted with Enter are stored as fixed too, not just the typed
  // one.
  EXPECT_EQ(s.SlotPreset[0], 20);
  EXPECT_EQ(s.SlotPreset[2], 5);
  EXPECT_EQ(s.SlotMax[2], 10);
  EXPECT_EQ(s.SlotStatus[0].str() + s.SlotStatus[1].str() + s.SlotStatus[2].str() + s.SlotStatus[3].str(), "OOOC")
      << "saving opens the slots in use";
}

TEST_F(SessionsTest, SixteenSlotsAndTheCycleOfSpeeds) {
  to_slot_count(term());
  term().type("16").keys("Enter");
  term().type("0800").keys("Enter");
  term().keys("Enter Enter");  // slot 1: speed, maximum (slot 2 prepared)
  // Slots 2 to 15 accept time, speed and maximum as prepared, three Enters each.
  for (int k = 2; k < 16; ++k) term().keys("Enter Enter Enter");
  term().keys("Enter");        // slot 16's time; its speed is validated like the others
  // The 7 is refused and the cursor stays, so 13 goes into the same speed field. The 9 is the
  // maximum, and Ctrl-Enter saves from there.
  term().type("7").keys("Enter").type("13").keys("Enter").type("9").keys("Ctrl-Enter");
  RESTSESSION(p());
  const store::SessionRecord s = session(kMar8, "B");
  EXPECT_EQ(s.Slots, 16);
  const store::Short cycle[3] = {20, 13, 5};
  // Covers slots 1 to 15. Slot 16 would have been prepared with 20, as 15 % 3 is 0, but 13 was
  // typed over it.
  for (int k = 0; k < 15; ++k) EXPECT_EQ(s.SlotWpm[static_cast<std::size_t>(k)], cycle[k % 3]) << "slot " << k + 1;
  EXPECT_EQ(s.SlotWpm[15], 13);
  EXPECT_EQ(s.SlotPreset[15], 13);
  EXPECT_EQ(s.SlotTime[15], time_from_hms(19, 15));  // 08:00 and fifteen intervals of 45 minutes
  EXPECT_EQ(s.SlotMax[15], 9);
}

TEST_F(SessionsTest, LoweringTheCountBelowAnOccupiedSlotRaisesItBack) {
  add_session(kMar8, "A");
  p().SES.Slots = 6;
  for (int k = 0; k < 6; ++k) {
    p().SES.SlotTime[static_cast<std::size_t>(k)] = time_from_hms(9 + k, 0);
    p().SES.SlotStatus[static_cast<std::size_t>(k)] = "C";
    p().SES.SlotMax[static_cast<std::size_t>(k)] = 4;
  }
  p().SES.SlotAssigned[5] = 2;  // slot 6 holds candidates, slot 5 none
  ASSERT_TRUE(p().SESSION().put());
  term().keys("Enter");
  for (int i = 0; i < 18; ++i) term().keys("Tab");
  // Lowering to 4 would drop slots 5 and 6. Slot 6 holds two candidates, so the count goes back to
  // 6 after the message, and the form waits for a second Ctrl-Enter.
  term().type("4").keys("Ctrl-Enter");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Cannot delete slots containing candidates.")); });
  term().keys("Enter");
  term().then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "Record will be Changed"));
    EXPECT_TRUE(shows(s, "Code slots:   6"));
  });
  term().keys("Ctrl-Enter");
  RESTSESSION(p());
  const store::SessionRecord s = session(kMar8, "A");
  EXPECT_EQ(s.Slots, 6);
  // Raising the count back does not restore slot 5: it held no candidates and was cleared by the
  // lowering. Slot 6 keeps its 14:00, which is 9 + 5.
  EXPECT_EQ(s.SlotTime[4], 0) << "slot 5 is cleared";
  EXPECT_EQ(s.SlotMax[4], 0);
  EXPECT_EQ(s.SlotTime[5], time_from_hms(14, 0));
  // The slots were stored as "C". The save opens those within the count, the cleared slot 5
  // included.
  EXPECT_EQ(s.SlotStatus[3].str() + s.SlotStatus[4].str() + s.SlotStatus[5].str(), "OOO");
}

TEST_F(SessionsTest, ASlotSpeedTheAllocationGaveIsFixedOnlyWhenTheOperatorChangesIt) {
  // Slot 2 at 5 WPM without a fixed speed, as the allocation left it for ADAMS; after the
  // session form's save ADAMS is deleted, and a slot still free is released.
  struct Case {
    const char* what;
    std::function<void(screen::VirtualTerminal&)> keys;
    store::Short preset;
  } cases[] = {
      {"only the fee changed", [](screen::VirtualTerminal& t) { t.keys("Tab Tab").type("20").keys("Ctrl-Enter"); }, 0},
      {"the speed typed", [](screen::VirtualTerminal& t) {
         // Twenty-three Tabs lead from the date to slot 2's speed: 19 to slot 1's time, then its
         // speed, its maximum, slot 2's time and slot 2's speed.
         for (int i = 0; i < 23; ++i) t.keys("Tab");
         t.type("13").keys("Ctrl-Enter");
       }, 13},
      {"the speed typed, then put back", [](screen::VirtualTerminal& t) {
         for (int i = 0; i < 23; ++i) t.keys("Tab");
         // Tab and Shift-Tab leave the speed field and return to it, so the 13 is really entered
         // before the 5 replaces it. What counts at the save is the difference from the stored
         // speed, not that something was typed.
         t.type("13").keys("Tab Shift-Tab").type("5").keys("Ctrl-Enter");
       }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p().SES.Date = kMar8;
    p().SES.Letter = "A";
    // The previous case left its session behind, and a second one with the same date and letter
    // could not be added. Its candidate is already gone, deleted at the end of that pass.
    if (p().SESSION().get(1)) {
      ASSERT_TRUE(p().SESSION().erase());
    }
    add_two_slot_session({0, 1}, "O", {{"ADAMS", "14:00-2"}});
    p().gSesDate = kMar8;
    p().gSesLetter = "A";
    term().keys("Enter");
    c.keys(term());
    RESTSESSION(p());
    EXPECT_EQ(session(kMar8, "A").SlotPreset[1], c.preset);

    ASSERT_TRUE(frame::read_current_session(p()));
    // ADAMS is the only candidate in the working files, so the first record in physical order puts
    // that candidate into HAM for REGVICTIM.
    p().VICTIMS().set_physical();
    ASSERT_TRUE(p().VICTIMS().next());
    term().keys("Enter");  // the delete confirmed
    // Only a slot without a fixed speed is released when its last candidate goes, and the notice
    // about it takes one more Enter.
    if (c.preset == 0) {
      term().then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "CW slot 14:00-2 has been deallocated.")); });
      term().keys("Enter");
    }
    EXPECT_EQ(candidates::REGVICTIM(p(), frame::Action::Delete), frame::Ended::Done);
    const store::SessionRecord s = session(kMar8, "A");
    EXPECT_EQ(s.SlotAssigned[1], 0);
    // A released slot loses its speed, while one fixed by the operator keeps 13 for the next
    // candidate.
    EXPECT_EQ(s.SlotWpm[1], c.preset == 0 ? 0 : 13);
  }
}

TEST_F(SessionsTest, CandidatesInASlotWhoseTimeChangesFollowIt) {
  // Two in slot 1 (one has passed there since), one in slot 2.
  add_two_slot_session({2, 1}, "O",
                       {{"ADAMS", "13:00-1"}, {"BAKER", "Pass"}, {"CARR", "14:00-2"}, {"DAVIS", "13:00-1"}});
  p().gSesDate = kMar8;
  p().gSesLetter = "A";
  term().keys("Enter");
  // Nineteen Tabs from the date field reach slot 1's time.
  for (int i = 0; i < 19; ++i) term().keys("Tab");
  term().type("13:30").keys("Ctrl-Enter");
  RESTSESSION(p());
  EXPECT_EQ(session(kMar8, "A").SlotTime[0], time_from_hms(13, 30));
  std::string values;
  p().VICTIMS().clear();
  p().VICTIMS().set(1);
  while (p().VICTIMS().next()) values += std::string(p().HAM.LastName.trimmed()) + " " + std::string(p().HAM.Elements[0].trimmed()) + ",";
  // The two candidates placed in slot 1 get the new time with the slot number unchanged. BAKER's
  // "Pass" names no slot and CARR is in slot 2, so both stay as they were.
  EXPECT_EQ(values, "ADAMS 13:30-1,BAKER Pass,CARR 14:00-2,DAVIS 13:30-1,");
}

TEST_F(SessionsTest, TwoStationsChangeTheSameSession) {
  // While the form is open another station changes a field the form edits (the typing is given
  // up, the stored record shown), or only what the stations' saves keep (the counters, the
  // examiner list): then the typing goes onto the record as stored and nothing is lost.
  struct Case {
    const char* what;
    std::function<void(store::SessionRecord&)> change;
    bool refused;
  } cases[] = {
      {"the sponsor", [](store::SessionRecord& r) { r.Sponsor = "OTHER STATION"; }, true},
      {"the counters and the examiner list",
       [](store::SessionRecord& r) {
         r.CandCount = 7;
         r.NoFeeCount = 2;
         r.Unmerged = 9;
         r.PendCsce = 4;
         r.VeCount = 1;
         r.VeCall[0] = "K1AAA";
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case works on a session of its own, A and then B, so the second is not affected by what
    // the first stored.
    add_session(kMar1, c.refused ? "A" : "B");
    TestStation b(folder.path(), clock);
    b.open_all();
    term().keys(c.refused ? "Enter" : "Down Enter");
    // Runs while the form is already open on this station: station b reads the stored record,
    // changes it and writes it back. The save that follows therefore meets a record that differs
    // from the one the form started from.
    term().then([&](const screen::Screen&) {
      b.p.SES.Date = kMar1;
      b.p.SES.Letter = c.refused ? "A" : "B";
      ASSERT_TRUE(b.p.SESSION().get(1));
      c.change(b.p.SES);
      ASSERT_TRUE(b.p.SESSION().put());
    });
    // Fifteen Tabs lead from the date to the sponsor, the very field that the other station
    // changes in the first case.
    for (int i = 0; i < 15; ++i) term().keys("Tab");
    term().type("MY CLUB").keys("Ctrl-Enter");
    term().then([&](const screen::Screen& s) {
      EXPECT_EQ(shows(s, "CHANGED BY ANOTHER STATION"), c.refused);
      if (c.refused) {
        EXPECT_TRUE(shows(s, "OTHER STATION"));
      }
    });
    if (c.refused) term().keys("Ctrl-Esc");
    term().keys("Esc");
    RESTSESSION(p());
    const store::SessionRecord stored = session(kMar1, c.refused ? "A" : "B");
    if (c.refused) {
      EXPECT_EQ(stored.Sponsor.trimmed(), "OTHER STATION");
      continue;
    }
    // The typed sponsor and the other station's counters stand together in one record, so the save
    // did not write back the old copy as a whole.
    EXPECT_EQ(stored.Sponsor.trimmed(), "MY CLUB");
    EXPECT_EQ(stored.CandCount, 7);
    EXPECT_EQ(stored.NoFeeCount, 2);
    EXPECT_EQ(stored.Unmerged, 9);
    EXPECT_EQ(stored.PendCsce, 4);
    EXPECT_EQ(stored.VeCount, 1);
    EXPECT_EQ(stored.VeCall[0].trimmed(), "K1AAA");
  }
}

TEST_F(SessionsTest, AltVShowsTheStoredExaminerList) {
  add_session(kMar1, "A");
  p().SES.VeCount = 1;
  p().SES.VeCall[0] = "W1AW";
  p().SES.VeFlag[0] = "E";
  // The last place is filled although VeCount is 1: the window shows the fifty places as stored
  // and is not cut off at the count.
  p().SES.VeCall[49] = "K9ZZZ";
  p().SES.VeFlag[49] = "G";
  ASSERT_TRUE(p().SESSION().put());
  term().keys("Enter Alt-V");
  term().then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "VE's logged as attending session  3/01/95:A"));
    EXPECT_TRUE(shows(s, " 1) W1AW  /E   2)       /"));
    EXPECT_TRUE(shows(s, "50) K9ZZZ /G"));
    EXPECT_TRUE(shows(s, "Press any key to continue"));
  });
  term().keys("x");
  term().then([&](const screen::Screen& s) { EXPECT_FALSE(shows(s, "Press any key to continue")); });
  // Closing the examiner window returns to the form, so Ctrl-Esc has to leave the form before Esc
  // closes the list.
  term().keys("Ctrl-Esc Esc");
  RESTSESSION(p());
}

TEST_F(SessionsTest, ClearingTheCurrentSession) {
  // With empty working files: the status rows are blanked without a question.
  p().screen().put(24, 1, "TOTAL", screen::kNormal);
  CLEARSESSION(p());
  EXPECT_EQ(p().screen().text(24, 1, 5), "     ");
  EXPECT_EQ(p().gSesLetter.str(), "?");

  add_session(kMar1, "A", 4);
  add_history(kMar1, "A", "ONE");
  in_list(0, "Ctrl-Enter");
  RESTSESSION(p());
  // The answer is queued before the call because CLEARSESSION asks while it runs. Declined, the
  // candidate stays in the working files; the second call is agreed to and empties them.
  term().keys("Esc");  // the loss-of-data warning declined
  CLEARSESSION(p());
  EXPECT_EQ(p().VICTIMS().count(), 1);
  term().keys("Ctrl-Enter");
  CLEARSESSION(p());
  EXPECT_EQ(p().VICTIMS().count(), 0);
  EXPECT_EQ(p().gSesDate, 0);
  EXPECT_EQ(session(kMar1, "A").Unmerged, 0);
  // A session never merged keeps -1, its registered candidates given up.
  add_session(kMar8, "A", -1);
  in_list(1, "Ctrl-Enter");
  RESTSESSION(p());
  // Registers a candidate directly in the working files. Without one there would be nothing to
  // lose when the session is cleared.
  p().VICTIMS().clear();
  p().HAM.SesDate = kMar8;
  p().HAM.SesLetter = "A";
  p().HAM.LastName = "NEW";
  ASSERT_TRUE(p().VICTIMS().add());
  term().keys("Ctrl-Enter");  // the loss-of-data warning agreed
  CLEARSESSION(p());
  EXPECT_EQ(p().VICTIMS().count(), 0);
  // Giving up changes sets a count such as the 4 above to 0, but a session never merged must not
  // look merged afterwards, so -1 stays.
  EXPECT_EQ(session(kMar8, "A").Unmerged, -1);
}

TEST_F(SessionsTest, MarkingSessions) {
  add_session(kMar1, "A");
  add_session(kMar1, "B", 0, "Y");
  add_session(kMar8, "A");
  // The marking list takes its title from gMessage, so this has to be set before SESSIONLIST2 is
  // called.
  p().gMessage = "Export Sessions";
  term().then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "Export Sessions"));
    EXPECT_TRUE(shows(s, "Total sessions:    3"));
    EXPECT_TRUE(shows(s, "Marked Sessions:    0"));
  });
  // Marks the first session, then tries the purged one below it, which MARKSESS refuses without
  // changing its mark.
  term().keys("Alt-M Down Alt-M");
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Cannot use a deleted session.")); });
  term().keys("Enter Down Alt-M");
  // Two marks: the refused session added nothing, because the count moves by the difference
  // between the stored mark before and after.
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Marked Sessions:    2")); });
  // Goes back to the first session and takes its mark off, then Enter goes on. Only the mark on
  // 3/08 remains.
  term().keys("Up Up Alt-M Enter");
  EXPECT_TRUE(SESSIONLIST2(p()));
  EXPECT_EQ(session(kMar1, "A").Marked, 0);
  EXPECT_EQ(session(kMar1, "B").Marked, 0);
  EXPECT_EQ(session(kMar8, "A").Marked, 1);
  term().keys("Esc");
  EXPECT_FALSE(SESSIONLIST2(p()));
  // Not while a session is current.
  p().gSesDate = kMar1;
  term().then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Cannot have an active session.")); });
  term().keys("Enter");
  EXPECT_FALSE(SESSIONLIST2(p()));
}

TEST_F(SessionsTest, RenamingTheLoadedSessionWarnsBeforeItsCandidatesAreGivenUp) {
  add_session(kMar1, "A");
  add_history(kMar1, "A", "ONE");
  in_list(0, "Ctrl-Enter");
  RESTSESSION(p());
  ASSERT_EQ(working_names(), "ONEN0 ");
  // The loaded session gets another letter: its candidates stay under the old pair.
  in_list(0, "Enter Tab");
  // The form saves the session as B, while the working files still name A. The renamed session is
  // thus not the loaded one, and choosing it means leaving A with its candidate, which raises the
  // warning.
  term().type("B").keys("Ctrl-Enter");
  term().then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "The last used session,  3/01/95 A:"));
    EXPECT_TRUE(shows(s, "has not been merged into the history database."));
  });
  // One Esc is enough here: the form has already written the record, so SETSESSION returns Done
  // after the refusal and the list closes to be built anew.
  term().keys("Esc");
  RESTSESSION(p());
  EXPECT_EQ(p().gSesDate, 0);
  EXPECT_EQ(working_names(), "ONEN0 ") << "declined: the working files are kept";
}

// The session form's save through the store's faults: a slot's new start time, the candidates
// placed in it following it, and the slot table settled (a closed slot in use opened again) land
// together or not at all.
struct SessionFormCrashSafety : SessionsTest {
  void sweep(store::testing::Fault fault) {
    // Slot 1 holds both candidates, and slot 2 is empty and closed. One save thus has to change
    // the session record and two candidate records.
    add_two_slot_session({2, 0}, "C", {{"ADAMS", "13:00-1"}, {"BAKER", "13:00-1"}});
    testing::sweep_whole_step(
        folder.path(), clock, fault,
        [](TestStation& s) {
          // The script goes to the terminal of the station passed in, not to the fixture's own,
          // because the sweep runs the action on stations it supplies.
          s.term.keys("Enter");
          for (int i = 0; i < 19; ++i) s.term.keys("Tab");
          s.term.type("13:30").keys("Ctrl-Enter");
          RESTSESSION(s.p);
        },
        [](TestStation& s) {
          s.p.SES.Date = kMar8;
          s.p.SES.Letter = "A";
          ASSERT_TRUE(s.p.SESSION().get(1));
          // The three checks cover the parts of the save: the slot's new time, the closed slot
          // opened, and the candidates' values moved along.
          EXPECT_EQ(s.p.SES.SlotTime[0], time_from_hms(13, 30));
          EXPECT_EQ(s.p.SES.SlotStatus[1].str(), "O");
          s.p.VICTIMS().set_physical();
          while (s.p.VICTIMS().next()) EXPECT_EQ(s.p.HAM.Elements[0].trimmed(), "13:30-1") << s.p.HAM.LastName.str();
        });
  }
};

// Both sweeps run the same save and the same checks and differ only in the kind of fault.
TEST_F(SessionFormCrashSafety, MovingASlotsTimeInterruptedAtEveryIoCall) { sweep(store::testing::Fault::Crash); }
TEST_F(SessionFormCrashSafety, MovingASlotsTimeFailingAtEveryIoCall) { sweep(store::testing::Fault::IoError); }

}  // namespace
}  // namespace koba::sessions
