// The candidate history list and its forms: edits correcting their session's counts, the
// current session left alone, the loaded session refused, and the companion form's fields
// written with the record, once; a record moved to another session under the store's faults.
#include "history/candidate_history.h"

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "frame/help.h"
#include "platform/dates.h"
#include "support/candidate_station.h"
#include "support/fault_sweep.h"

namespace koba::history {
namespace {

using frame::Action;
using frame::row_of;
using frame::shows;
using platform::day_from_ymd;
using store::CandidateRecord;
using store::SessionRecord;

const store::Long kMar1 = day_from_ymd(2026, 3, 1);  // an earlier session, merged: 03/01/26 A and B

// Every counter of a session, and its unmerged count, as one line.
std::string counts_of(const SessionRecord& s) {
  std::string el;
  for (std::size_t i = 0; i < 8; ++i) el += fmt::format(" {}/{}/{}", s.ElTaking[i], s.ElPassed[i], s.ElFailed[i]);
  return fmt::format("cand {} done {} nofee {} csce {} 610 {} new {} {} {} {} {} {} unmerged {} el{}", s.CandCount,
                     s.DoneCount, s.NoFeeCount, s.PendCsce, s.Pend610, s.NewNovice, s.NewTech, s.NewTechPlus,
                     s.NewGeneral, s.NewAdvanced, s.NewExtra, s.Unmerged, el);
}

struct HistoryTest : candidates::RegistrationStationTest {
  void SetUp() override {
    RegistrationStationTest::SetUp();
    // The current session as it stands: the history forms must leave it so.
    current_ = p().SES;
    store::OwnRecord<SessionRecord> session(p().store, store::FileId::Session);
    for (const char* letter : {"A", "B"}) {
      SessionRecord s = session_record(kMar1, letter);
      s.CandCount = 5;
      s.DoneCount = 3;
      s.NoFeeCount = 3;
      s.NewTech = 2;
      s.ElPassed[3] = 4;
      session.record = s;
      ASSERT_TRUE(session.file.add());
    }
  }
  static CandidateRecord earlier(const char* last, std::initializer_list<const char*> elements = {},
                                 const char* letter = "A") {
    CandidateRecord c = history_record(last, "PAT", "", "", kMar1, letter, elements);
    c.Completed = "N";
    return c;
  }
  SessionRecord stored(store::Long date, const char* letter) {
    frame::TestStation r(folder.path(), clock);
    r.open_all();
    r.p.SES.Date = date;
    r.p.SES.Letter = letter;
    EXPECT_TRUE(r.p.SESSION().get(1));
    return r.p.SES;
  }
  std::vector<CandidateRecord> history() {
    frame::TestStation r(folder.path(), clock);
    r.open_all();
    std::vector<CandidateRecord> out;
    r.p.VICTIMG().set_physical();
    while (r.p.VICTIMG().next()) out.push_back(r.p.VIC);
    return out;
  }
  std::optional<CandidateRecord> history_of(const char* last) {
    for (const CandidateRecord& c : history()) {
      if (c.LastName == last) return c;
    }
    return std::nullopt;
  }
  // The history list, run over the keys scripted.
  void browse() { GLOVICTIMS(p()); }
  SessionRecord current_;
};

// Each edit through the list and form, with what it must do to the counts of 03/01/26 A and B;
// the current session stays current and neither its record nor the station's copy changes.
TEST_F(HistoryTest, HistoryEditsCorrectTheCountsOfTheirSession) {
  CandidateRecord baker = earlier("BAKER");
  baker.Completed = "Y";
  baker.NewClass = "Tech";
  CandidateRecord evans = baker;
  evans.LastName = "EVANS";
  CandidateRecord davis = earlier("DAVIS");
  davis.Class = "General";
  for (const CandidateRecord& c : {earlier("ADAMS", {"", "", "", "Pass", "Pass"}), baker, earlier("CLARK"), davis, evans}) {
    add_history(c);
  }
  struct Case {
    const char* what;
    std::function<void(screen::VirtualTerminal&)> keys;
    std::function<void(SessionRecord& a, SessionRecord& b)> expect;
    std::function<void()> stored_record;
  } cases[] = {
      {"completed with General",
       [](auto& t) {
         // Starts after the last result (3B); up from 1A to the new class, then completed.
         t.type("adams").keys("Enter F2 Up Up Up Up Up Up Up Up Up Up").type("G");
         t.keys("F10 Tab Tab").type("Y").keys("Ctrl-Enter");
       },
       [](auto& a, auto&) {
         a.DoneCount += 1;
         a.NewGeneral += 1;
       },
       [&] {
         EXPECT_EQ(history_of("ADAMS")->Completed.trimmed(), "Y");
         EXPECT_EQ(history_of("ADAMS")->NewClass.trimmed(), "General");
       }},
      {"deleted", [](auto& t) { t.type("baker").keys("Del Enter"); },
       [](auto& a, auto&) {
         a.CandCount -= 1;
         a.DoneCount -= 1;
         a.NewTech -= 1;
         a.NoFeeCount -= 1;  // nothing taken: no fee was due
       },
       [&] { EXPECT_FALSE(history_of("BAKER")); }},
      {"a CSCE of 01/01/80 in 3A", [](auto& t) { t.type("clark").keys("Enter F6").type("01/01/80").keys("Ctrl-Enter"); },
       [](auto&, auto&) {},  // a certificate's date counts as nothing taken
       [&] { EXPECT_EQ(history_of("CLARK")->Elements[4].trimmed(), "01/01/80"); }},
      {"a General licensee moving onto 1A lands on 1C",
       [](auto& t) { t.type("davis").keys("Enter F2 Up Enter").type("pass").keys("Ctrl-Enter"); },
       [](auto& a, auto&) {
         a.ElTaking[2] += 1;
         a.ElPassed[2] += 1;
         a.NoFeeCount -= 1;
       },
       [&] { EXPECT_EQ(elements_of(*history_of("DAVIS")), "||Pass|||||"); }},
      {"moved to session B", [](auto& t) { t.type("evans").keys("Enter F10 Tab Tab Tab Tab Tab Tab").type("B").keys("Ctrl-Enter"); },
       [](auto& a, auto& b) {
         a.CandCount -= 1;
         a.DoneCount -= 1;
         a.NewTech -= 1;
         a.NoFeeCount -= 1;
         b.CandCount += 1;
         b.DoneCount += 1;
         b.NewTech += 1;
         b.NoFeeCount += 1;
       },
       [&] { EXPECT_EQ(history_of("EVANS")->SesLetter.trimmed(), "B"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SessionRecord a = stored(kMar1, "A"), b = stored(kMar1, "B");
    c.expect(a, b);
    c.keys(term());
    term().keys("Esc");
    browse();
    c.stored_record();
    EXPECT_EQ(counts_of(stored(kMar1, "A")), counts_of(a));
    EXPECT_EQ(counts_of(stored(kMar1, "B")), counts_of(b));
    EXPECT_EQ(p().gSesDate, today());
    EXPECT_EQ(p().gSesLetter.trimmed(), "A");
    EXPECT_EQ(counts_of(p().SES), counts_of(current_));
    EXPECT_EQ(counts_of(stored(today(), "A")), counts_of(current_));
  }
}

TEST_F(HistoryTest, TheListByLastNameWithItsLookupAndTotal) {
  CandidateRecord kim = earlier("KIM");
  kim.FirstName = "ALEXANDRA-MARIE";
  kim.MI = "Q";
  kim.Suffix = "JR";
  kim.Call = "KA1KIM";
  kim.Class = "Tech";
  kim.NewClass = "General";
  for (const CandidateRecord& c : {kim, earlier("ASH"), earlier("LOPEZ"), earlier("MÜLLER"), earlier("MUÑOZ")}) {
    add_history(c);
  }
  term().then([](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Complete Candidate Database"));
    EXPECT_EQ(row_of(sc, "ASH"), 5);
    // Last name, first name cut at 14, M, suffix, call, held class, session and letter, earned.
    EXPECT_EQ(sc.text(6, 2, 78), "KIM                  ALEXANDRA-MARI Q JR   KA1KIM Tech      3/01/26 A General ");
    EXPECT_EQ(sc.text(17, 48, 31), "Total Candidate Records: 5     ");
  });
  // The lookup finds a name as stored, in capitals, whatever the case of its letters as typed.
  term().type("mü");
  term().then([](const screen::Screen& sc) { EXPECT_EQ(sc.at(row_of(sc, "MÜLLER"), 30).attr, screen::kBarAttr); });
  term().keys("Backspace").type("uñ");
  term().then([](const screen::Screen& sc) { EXPECT_EQ(sc.at(row_of(sc, "MUÑOZ"), 30).attr, screen::kBarAttr); });
  term().keys("Backspace Backspace Backspace");
  term().type("lo");
  term().then([](const screen::Screen& sc) { EXPECT_EQ(sc.at(row_of(sc, "LOPEZ"), 30).attr, screen::kBarAttr); });
  term().keys("Del Enter");
  term().then([](const screen::Screen& sc) {
    EXPECT_FALSE(shows(sc, "LOPEZ"));
    EXPECT_EQ(sc.text(17, 73, 6), "4     ") << "recounted after the form";
  });
  term().keys("Esc");
  browse();
}

// The history of the session in the working files would be replaced at its next merge: every
// edit that touches it is refused, and nothing is written.
TEST_F(HistoryTest, TheLoadedSessionsHistoryIsNotEdited) {
  add_history(history_record("HALL", "ANN", "", "", today()));  // merged, then chosen again
  add_history(earlier("ADAMS"));
  const auto before = history();
  const std::string counts_before = counts_of(stored(kMar1, "A"));
  int refusals = 0;
  auto refused = [&](const screen::Screen& sc) {
    refusals += shows(sc, "6/15/26:A is the current session.") && shows(sc, "Candidate (Session Activities), not here.");
  };
  term().type("hall").keys("Enter").then(refused).keys("Esc");
  term().keys("Del").then(refused).keys("Esc");
  // Added to it, or moved into it.
  term().keys("Ins Tab Tab Tab Tab").type("irwin").keys("F10 Tab Tab Tab Tab Tab").type("061526").keys("Tab").type("A");
  term().keys("Ctrl-Enter").then(refused).keys("Esc Ctrl-Esc");
  term().type("adams").keys("Enter F10 Tab Tab Tab Tab Tab").type("061526").keys("Ctrl-Enter").then(refused);
  term().keys("Esc Ctrl-Esc Esc");
  browse();
  EXPECT_EQ(refusals, 4);
  // Another station's current session, in the working files, while this station has none.
  p().gSesDate = 0;
  p().gSesLetter = "?";
  p().HAM = earlier("MOORE");
  ASSERT_TRUE(p().VICTIMS().add());
  term().type("adams").keys("Enter").then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "3/01/26:A is the current session."));
  });
  term().keys("Esc Esc");
  browse();
  const auto after = history();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_TRUE(store::same_record(store::layout_of(store::FileId::Victimg), &after[i], &before[i])) << i;
  }
  EXPECT_EQ(counts_of(stored(kMar1, "A")), counts_before);
}

// Alt-M's fields are written with the record by the history record form: one add, one change,
// no report of another station, and an abandoned companion form changes nothing.
TEST_F(HistoryTest, TheMiscFieldsReachTheFileWithTheRecordOnce) {
  add_history(earlier("ADAMS"));
  bool conflict = false;
  auto watch = [&](const screen::Screen& sc) { conflict = conflict || shows(sc, "CHANGED BY ANOTHER STATION"); };
  term().keys("Ins").type("kb1zzz").keys("Enter").type("T").keys("Enter Enter Enter").type("jones");
  term().keys("F10 Tab Tab Tab Tab Tab").type("030126").keys("Tab").type("A");
  term().keys("Alt-M").type("Y").keys("Ctrl-Enter");  // item 4C
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Ctrl-Enter saves the Misc data")); });
  term().keys("Ctrl-Enter").then(watch);
  // Changed: the initials in the companion form, and item 4C changed there but abandoned.
  term().type("jones").keys("Enter Alt-M Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab").type("abc").keys("Ctrl-Enter");
  term().keys("Alt-M").type("N").keys("Ctrl-Esc Ctrl-Enter").then(watch);
  term().keys("Esc");
  browse();
  EXPECT_FALSE(conflict);
  const auto all = history();
  ASSERT_EQ(all.size(), 2u) << "one record added";
  const CandidateRecord jones = *history_of("JONES");
  EXPECT_EQ(jones.Call.trimmed(), "KB1ZZZ");
  EXPECT_EQ(jones.Class.trimmed(), "Tech");
  EXPECT_EQ(jones.Item4C.trimmed(), "Y");
  EXPECT_EQ(jones.VecInitials.trimmed(), "ABC");
  EXPECT_EQ(jones.Completed.trimmed(), "N") << "a cleared record starts as not completed";
  EXPECT_EQ(jones.Item8.trimmed(), "Y");
  EXPECT_EQ(stored(kMar1, "A").CandCount, 6) << "counted once";
}

TEST_F(HistoryTest, TheFormsRules) {
  // The session's examiners: W1AW (General) and N1XTR (Extra).
  {
    store::OwnRecord<SessionRecord> a(p().store, store::FileId::Session);
    a.record.Date = kMar1;
    a.record.Letter = "A";
    ASSERT_TRUE(a.file.get(1));
    a.record.VeCount = 2;
    a.record.VeCall[0] = "W1AW";
    a.record.VeFlag[0] = "G";
    a.record.VeCall[1] = "N1XTR";
    a.record.VeFlag[1] = "E";
    ASSERT_TRUE(a.file.put());
  }
  p().LOC = {"Dover", "DE", 19901};
  ASSERT_TRUE(p().LOCATION().add());
  CandidateRecord fox = earlier("FOX", {"", "Pass", "", "Pass", "Wants"});
  fox.Zip = 19901;
  add_history(fox);
  // Starts on the first pending element, 3A.
  term().type("fox").keys("Enter").type("pass");
  // A General examiner may not sign for a pass of 1B; an examiner not at the session not at all.
  term().keys("F10 Tab Tab Tab Tab Tab Tab Tab Tab Tab").type("w1aw").keys("Enter");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "VE specified is ineligible to sign forms for this candidate.")); });
  term().keys("Enter").type("k1abc").keys("Enter");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "VE specified is not registered at this session.")); });
  term().keys("Enter").type("n1xtr");
  // A value that is no word opens the pick list; leaving it keeps the save from happening.
  term().keys("F9").type("x").keys("Ctrl-Enter Esc");
  term().then([](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Add/Modify/Delete Candidate History Data")); });
  term().keys("Backspace Alt-L Ctrl-Enter Esc");
  browse();
  const CandidateRecord stored_fox = *history_of("FOX");
  EXPECT_EQ(elements_of(stored_fox), "|Pass||Pass|Pass|||");
  EXPECT_EQ(stored_fox.CsceVE1.trimmed(), "N1XTR");
  EXPECT_EQ(stored_fox.City.trimmed(), "Dover") << "Alt-L on the history record's ZIP code";
  EXPECT_EQ(stored_fox.State.trimmed(), "DE");
}

TEST_F(HistoryTest, EveryHelpTopicTheHistoryScreensNameIsInTheHelpFile) {
  std::vector<std::string> topics = {history_list(p()).help};
  for (const frame::FormDef& d : {history_form(p()), history_items_form(p().VIC)}) {
    topics.push_back(d.help);
    for (const frame::FieldDef& f : d.fields) {
      if (!f.help.empty()) topics.push_back(f.help);
    }
  }
  for (const std::string& t : topics) EXPECT_FALSE(frame::help_text(p(), t).empty()) << t;
}

// A history record moved to another session, through the store's faults: the record and the
// counts of both sessions land together or not at all.
struct HistoryCrashSafety : HistoryTest {
  void sweep(store::testing::Fault fault) {
    add_history(earlier("ADAMS"));
    CandidateRecord evans = earlier("EVANS");
    evans.Completed = "Y";
    evans.NewClass = "Tech";
    add_history(evans);
    testing::sweep_whole_step(
        folder.path(), clock, fault,
        [](frame::TestStation& s) {
          work_on_today(s);
          s.term.type("evans").keys("Enter F10 Tab Tab Tab Tab Tab Tab").type("B").keys("Ctrl-Enter");
          GLOVICTIMS(s.p);
        },
        [](frame::TestStation& s) {
          std::string letters;
          s.p.VICTIMG().set_physical();
          while (s.p.VICTIMG().next()) letters += s.p.VIC.SesLetter.str();
          EXPECT_EQ(letters, "AB");
          for (const auto& [letter, candidates, done] : {std::tuple{"A", 4, 2}, std::tuple{"B", 6, 4}}) {
            s.p.SES.Date = kMar1;
            s.p.SES.Letter = letter;
            ASSERT_TRUE(s.p.SESSION().get(1));
            EXPECT_EQ(s.p.SES.CandCount, candidates) << letter;
            EXPECT_EQ(s.p.SES.DoneCount, done) << letter;
          }
        });
  }
};

TEST_F(HistoryCrashSafety, MovingARecordToAnotherSessionInterruptedAtEveryIoCall) {
  sweep(store::testing::Fault::Crash);
}
TEST_F(HistoryCrashSafety, MovingARecordToAnotherSessionFailingAtEveryIoCall) {
  sweep(store::testing::Fault::IoError);
}

}  // namespace
}  // namespace koba::history
