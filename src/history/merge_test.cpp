// Merging the current session into the history and purging sessions from it, the purge also
// under the store's faults.
#include "history/merge.h"

#include <gtest/gtest.h>

#include "frame/startup.h"
#include "platform/dates.h"
#include "sessions/session_list.h"
#include "support/fault_sweep.h"
#include "support/folder_station.h"
#include "support/test_station.h"

namespace koba::history {
namespace {

using frame::shows;
using frame::TestStation;
using platform::day_from_ymd;

const store::Long kMar1 = day_from_ymd(1995, 3, 1);
const store::Long kMar8 = day_from_ymd(1995, 3, 8);

// Acts through the station p() but reads results back through a second station opened on the same
// folder, so the checks see what the files hold and not what is left in p()'s buffers.
struct MergeTest : app::FolderStationTest {
  MergeTest() : FolderStationTest(day_from_ymd(1995, 3, 8)) {}

  // `unmerged` is -1 for a session not merged yet and 0 for a merged one. The added record stays
  // in p().SES, which lets a test change a field and put() it straight away.
  void add_session(store::Long date, const char* letter, store::Short unmerged) {
    p().SESSION().clear();
    p().SES.Date = date;
    p().SES.Letter = letter;
    p().SES.Unmerged = unmerged;
    p().SES.HistoryDeleted = "N";
    // A failed ASSERT leaves only this helper; the test that called it runs on.
    ASSERT_TRUE(p().SESSION().add());
  }
  // The current session's working files: candidates (name, certificate state) and examiners.
  void work_on(store::Long date, const char* letter, std::vector<std::pair<const char*, const char*>> candidates,
               std::vector<std::pair<const char*, const char*>> examiners) {
    // Records are added to whatever the working files already hold, so a second call without a
    // merge between extends the first.
    for (const auto& [name, csce] : candidates) {
      p().VICTIMS().clear();
      p().HAM.SesDate = date;
      p().HAM.SesLetter = letter;
      p().HAM.LastName = name;
      p().HAM.CsceState = csce;
      p().HAM.Notes = std::string("notes of ") + name;
      ASSERT_TRUE(p().VICTIMS().add());
    }
    for (const auto& [call, cls] : examiners) {
      p().ATTVE().clear();
      p().ATT.Call = call;
      p().ATT.Class = cls;
      p().ATT.SesDate = date;
      p().ATT.SesLetter = letter;
      ASSERT_TRUE(p().ATTVE().add());
    }
    // Makes the session current, as MERGESESSION requires. A test that wants filled working files
    // but no current session sets the date back to 0 afterwards.
    p().gSesDate = date;
    p().gSesLetter = letter;
  }
  // Notes are left blank, so these rows end in an empty third part, as in "EARLIER/N/ ".
  void add_history(store::Long date, const char* letter, const char* name) {
    p().VICTIMG().clear();
    p().VIC.SesDate = date;
    p().VIC.SesLetter = letter;
    p().VIC.LastName = name;
    p().VIC.CsceState = "N";
    ASSERT_TRUE(p().VICTIMG().add());
  }
  // Three merged sessions: 03/01/95 A with ONE and TWO, 03/01/95 B with THREE, 03/08/95 A with
  // FOUR.
  void add_merged_sessions() {
    add_session(kMar1, "A", 0);
    add_session(kMar1, "B", 0);
    add_session(kMar8, "A", 0);
    for (const char* name : {"ONE", "TWO"}) add_history(kMar1, "A", name);
    add_history(kMar1, "B", "THREE");
    add_history(kMar8, "A", "FOUR");
  }
  // The history's candidates of a session, in record order: name, certificate state, notes.
  std::string history_of(store::Long date, const char* letter) {
    TestStation r(folder.path(), clock);
    r.open_all();
    std::string out;
    // Record order is the order in which the rows were added, so the resulting string shows the
    // sequence of the copying as well as its content.
    r.p.VICTIMG().set_physical();
    while (r.p.VICTIMG().next()) {
      if (r.p.VIC.SesDate == date && r.p.VIC.SesLetter == letter) {
        // Each candidate ends with a blank, and a session without history gives an empty string.
        out += std::string(r.p.VIC.LastName.trimmed()) + "/" + r.p.VIC.CsceState.str() + "/" +
               std::string(r.p.VIC.Notes.trimmed()) + " ";
      }
    }
    return out;
  }
  // Returns a copy, because the station it was read through closes at the end of the function.
  store::SessionRecord session(store::Long date, const char* letter) {
    TestStation r(folder.path(), clock);
    r.open_all();
    r.p.SES.Date = date;
    r.p.SES.Letter = letter;
    EXPECT_TRUE(r.p.SESSION().get(1));
    return r.p.SES;
  }
};

// Takes one session through three rounds: a first merge, a second one the operator breaks off, and
// the same one carried out. The names and calls are entered out of order, so that the sorted
// results cannot come from the order of entry.
TEST_F(MergeTest, MergingCopiesTheSessionIntoTheHistoryAndAMergeAgainReplacesIt) {
  add_session(kMar8, "A", -1);
  work_on(kMar8, "A", {{"ZULU", "P"}, {"ALPHA", "Y"}, {"MIKE", "N"}},
          {{"W1AW", "Extra"}, {"K1ABC", "General"}, {"N1XYZ", "Advanced"}});
  MERGESESSION(p());  // a first merge: no warning
  EXPECT_EQ(history_of(kMar8, "A"), "ALPHA/Y/notes of ALPHA MIKE/N/notes of MIKE ZULU/Y/notes of ZULU ")
      << "in last-name order, a printed certificate stored as due";
  store::SessionRecord s = session(kMar8, "A");
  EXPECT_EQ(s.Unmerged, 0);
  EXPECT_EQ(s.VeCount, 3);
  EXPECT_EQ(s.VeCall[0].trimmed(), "K1ABC");
  EXPECT_EQ(s.VeCall[1].trimmed(), "N1XYZ");
  EXPECT_EQ(s.VeCall[2].trimmed(), "W1AW");
  // The flags follow the call order: K1ABC General, N1XYZ Advanced, W1AW Extra.
  EXPECT_EQ(s.VeFlag[0].str() + s.VeFlag[1].str() + s.VeFlag[2].str(), "GAE");
  EXPECT_EQ(s.CandCount, 3) << "the session was recounted";
  EXPECT_TRUE(station->runner.calls.empty()) << "the working files were checked without the sort program";
  EXPECT_EQ(p().VICTIMS().count(), 0);
  EXPECT_EQ(p().ATTVE().count(), 0);
  // A date of 0 stands for no current session.
  EXPECT_EQ(p().gSesDate, 0);

  // Worked on again and merged again: the warning, then one copy of each candidate.
  work_on(kMar8, "A", {{"ZULU", "P"}, {"ALPHA", "Y"}, {"MIKE", "N"}, {"BRAVO", "N"}}, {{"W1AW", "Extra"}});
  // The answers are queued before the call, since MERGESESSION asks its questions while it runs.
  term().then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "has ALREADY been merged into the history database.")); });
  term().keys("Esc");
  MERGESESSION(p());
  // All four candidates of the second round are still there, so the refusal came before the
  // emptying.
  EXPECT_EQ(p().VICTIMS().count(), 4) << "aborted: nothing changed";
  // Purged at another station while it was worked on here (as earlier versions allowed): the
  // merge brings its candidates back, so it is no longer purged.
  p().SES.Date = kMar8;
  p().SES.Letter = "A";
  ASSERT_TRUE(p().SESSION().get(1));
  p().SES.HistoryDeleted = "Y";
  ASSERT_TRUE(p().SESSION().put());
  // The first key answers the overwrite warning, the second the question about prints still due.
  term().keys("Ctrl-Enter Ctrl-Enter");  // merged again, though ALPHA's certificate is still due
  auto rows = [&] {
    std::string all;
    for (int r = 1; r <= 22; ++r) all += p().screen().text(r) + "\n";
    return all;
  };
  // Taken before the merge, so that any window left standing afterwards shows up as a difference.
  const std::string before = rows();
  MERGESESSION(p());
  EXPECT_EQ(rows(), before) << "both of its windows gone";
  // Each name appears once. Had the earlier records not been removed, ALPHA, MIKE and ZULU would
  // be there twice.
  EXPECT_EQ(history_of(kMar8, "A"),
            "ALPHA/Y/notes of ALPHA BRAVO/N/notes of BRAVO MIKE/N/notes of MIKE ZULU/Y/notes of ZULU ");
  // Down from 3: the list is written anew and not added to.
  EXPECT_EQ(session(kMar8, "A").VeCount, 1);
  EXPECT_FALSE(shows(p().screen(), "Please Wait...")) << "the windows of the two steps are both gone";
  // The merge itself turned the "Y" put above back to "N".
  EXPECT_EQ(session(kMar8, "A").HistoryDeleted, "N");
}

// Prints still due are told before the merge, which goes on only when the operator says so.
TEST_F(MergeTest, ASessionWithPrintsStillDueIsMergedOnlyWhenTheOperatorSaysSo) {
  add_session(kMar8, "A", -1);
  // Relies on add_session having left this session's record in p().SES. As the session is at -1,
  // no overwrite warning comes first and the prints question is the only one.
  p().SES.PendCsce = 1;
  p().SES.Pend610 = 2;
  ASSERT_TRUE(p().SESSION().put());
  work_on(kMar8, "A", {{"ALPHA", "Y"}, {"ZULU", "P"}}, {{"W1AW", "Extra"}});
  term().then([&](const screen::Screen& sc) {
    // Covers the singular, the plural and the joining "and" in one line.
    EXPECT_TRUE(shows(sc, "Still to print: 1 certificate and 2 Forms 610."));
    EXPECT_TRUE(shows(sc, "A certificate not printed now counts as printed once merged."));
  });
  term().keys("Esc");
  MERGESESSION(p());
  EXPECT_EQ(p().VICTIMS().count(), 2) << "gone back: nothing merged";
  EXPECT_EQ(history_of(kMar8, "A"), "");
  // One key is enough: the merge broken off left Unmerged at -1, so there is still no overwrite
  // question.
  term().keys("Ctrl-Enter");
  MERGESESSION(p());
  EXPECT_EQ(p().VICTIMS().count(), 0);
  EXPECT_EQ(history_of(kMar8, "A"), "ALPHA/Y/notes of ALPHA ZULU/Y/notes of ZULU ");
}

TEST_F(MergeTest, AnEmptyWorkingFileIsNoMergeAndOtherSessionsHistoryStays) {
  add_session(kMar1, "A", 0);
  add_session(kMar8, "A", -1);
  add_history(kMar1, "A", "EARLIER");
  // No candidates but one examiner: the count of candidates alone decides that there is nothing to
  // merge.
  work_on(kMar8, "A", {}, {{"W1AW", "Extra"}});
  MERGESESSION(p());
  EXPECT_EQ(p().ATTVE().count(), 1) << "without candidates nothing happens";
  // Now there is one candidate. W1AW from the call above is still in the examiners' file.
  work_on(kMar8, "A", {{"NEW", "N"}}, {});
  MERGESESSION(p());
  EXPECT_EQ(history_of(kMar1, "A"), "EARLIER/N/ ");
  EXPECT_EQ(history_of(kMar8, "A"), "NEW/N/notes of NEW ");
}

// Four rounds on the same files, each building on the one before: nothing marked, two sessions
// marked, a purged session that refuses a mark, and a session held by the working files.
TEST_F(MergeTest, PurgingRemovesTheMarkedSessionsCandidatesAndAlwaysPacks) {
  add_merged_sessions();
  p().gSesDate = 0;
  // Nothing marked: Enter goes on, and the history is packed all the same.
  term().keys("Enter");
  term().then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "No session was marked; history packed.")); });
  term().keys("Enter");
  PURGESESSION(p());
  // One run of the sort program, although no session was purged.
  ASSERT_EQ(station->runner.calls.size(), 1u);
  EXPECT_EQ(station->runner.calls[0].arguments, (std::vector<std::string>{"--progress", "HISTORY"}));
  // ONE, TWO, THREE and FOUR are all still there.
  EXPECT_EQ(p().VICTIMG().count(), 4);
  // 03/01/95 A and 03/08/95 A marked.
  term().keys("Alt-M Down Down Alt-M Enter");
  // The three candidates are ONE and TWO of the first session and FOUR of the third.
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Purged 2 sessions, 3 candidates; history packed.")) << station->dump();
  });
  term().keys("Enter");
  PURGESESSION(p());
  EXPECT_EQ(history_of(kMar1, "A"), "");
  EXPECT_EQ(history_of(kMar1, "B"), "THREE/N/ ");
  EXPECT_EQ(history_of(kMar8, "A"), "");
  // The unmarked session between the two purged ones must come through unchanged.
  for (const auto& [date, letter, purged] : {std::tuple{kMar1, "A", "Y"}, {kMar1, "B", "N"}, {kMar8, "A", "Y"}}) {
    const store::SessionRecord s = session(date, letter);
    EXPECT_EQ(s.HistoryDeleted.str(), purged) << letter;
    EXPECT_EQ(s.Marked, 0) << letter;
  }
  EXPECT_EQ(station->runner.calls.size(), 2u);
  EXPECT_TRUE(p().VICTIMG().is_open());
  EXPECT_EQ(p().gSesDate, 0);
  // A purged session cannot be marked again.
  term().keys("Alt-M");
  term().then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Cannot use a deleted session.")); });
  term().keys("Esc Esc");
  PURGESESSION(p());

  // 03/01/95 B in the working files, chosen at another station: it keeps its history and its mark.
  work_on(kMar1, "B", {{"THREE", "N"}}, {});
  // Only the current session is cleared here; THREE stays in the working files, and these are what
  // the purge looks at.
  p().gSesDate = 0;
  // One step down reaches 3/01/95:B, the second session in key order.
  term().keys("Down Alt-M Enter");
  term().then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Purged 0 sessions, 0 candidates; history packed."));
    EXPECT_TRUE(shows(sc, "Session 3/01/95:B is in the working files, where a station")) << station->dump();
    EXPECT_TRUE(shows(sc, "and no longer current."));
  });
  term().keys("Esc");
  PURGESESSION(p());
  EXPECT_EQ(history_of(kMar1, "B"), "THREE/N/ ");
  EXPECT_EQ(session(kMar1, "B").HistoryDeleted.str(), "N");
  // The step was refused before the record was opened for editing, so the mark could not be
  // cleared.
  EXPECT_EQ(session(kMar1, "B").Marked, 1);
}

// The purge through the store's faults: each marked session is purged in a step of its own, its
// record marked purged with its history gone, or left marked with all of its history.
struct PurgeCrashSafety : MergeTest {
  // Prepares two marked sessions and one unmarked, then hands the sweep an action to run and a
  // judge for the files it leaves behind.
  void sweep(store::testing::Fault fault) {
    add_merged_sessions();
    for (const store::Long date : {kMar1, kMar8}) {
      p().SES.Date = date;
      p().SES.Letter = "A";
      ASSERT_TRUE(p().SESSION().get(1));
      p().SES.Marked = 1;
      ASSERT_TRUE(p().SESSION().put());
    }
    koba::testing::FaultSweep step;
    step.fault = fault;
    // Runs on the station the sweep passes in, not on the fixture's own p().
    step.run = [](TestStation& s) {
      s.term.keys("Enter");  // the marked sessions, as they are
      PURGESESSION(s.p);
    };
    // Each session is judged by itself, since an interruption between two steps may leave one
    // purged and the next untouched.
    step.judge = koba::testing::judge_on_station(clock, [](TestStation& s, std::string& why) {
      struct Expected {
        store::Long date;
        const char* letter;
        long history;
        bool marked;
      };
      int purged = 0;
      // The history counts are those of add_merged_sessions: 2, 1 and 1. B is not marked and so
      // may only be found as it was.
      for (const Expected& e : {Expected{kMar1, "A", 2, true}, {kMar1, "B", 1, false}, {kMar8, "A", 1, true}}) {
        long history = 0;
        s.p.VICTIMG().set_physical();
        while (s.p.VICTIMG().next()) history += s.p.VIC.SesDate == e.date && s.p.VIC.SesLetter == e.letter;
        s.p.SES.Date = e.date;
        s.p.SES.Letter = e.letter;
        if (!s.p.SESSION().get(1)) {
          why = std::string("no session ") + e.letter;
          return koba::testing::Outcome::Broken;
        }
        // Flag, mark and history must agree, either all as before or all purged. A mix, such as a
        // session flagged "Y" with one candidate left, counts as Broken.
        const bool kept = s.p.SES.HistoryDeleted == "N" && s.p.SES.Marked == (e.marked ? 1 : 0) && history == e.history;
        const bool gone = e.marked && s.p.SES.HistoryDeleted == "Y" && s.p.SES.Marked == 0 && history == 0;
        if (!kept && !gone) {
          why = platform::format_date_short(e.date) + ":" + e.letter + " history " + std::to_string(history) +
                ", deleted " + s.p.SES.HistoryDeleted.str() + ", marked " + std::to_string(s.p.SES.Marked);
          return koba::testing::Outcome::Broken;
        }
        // Adds 1 for a purged session and 0 for one that was kept.
        purged += gone;
      }
      // After needs both marked sessions purged. With just one of them done the state is still a
      // valid one and is reported as Before.
      return purged == 2 ? koba::testing::Outcome::After : koba::testing::Outcome::Before;
    });
    koba::testing::sweep_faults(folder.path(), clock, step);
  }
};

// Stops the purge by a crash; the test after it makes the calls fail instead, so that the program
// itself has to deal with the error.
TEST_F(PurgeCrashSafety, PurgingInterruptedAtEveryIoCall) { sweep(store::testing::Fault::Crash); }
TEST_F(PurgeCrashSafety, PurgingFailingAtEveryIoCall) { sweep(store::testing::Fault::IoError); }

}  // namespace
}  // namespace koba::history
