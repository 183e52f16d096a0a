// Several stations on one data folder: a station's own background writes never cost its
// operator the typing, and stations that disagree about the current session never write one
// session's work into another's working files.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/koba.h"
#include "app/status_line.h"
#include "examiners/attending.h"
#include "examiners/register.h"
#include "frame/form.h"
#include "frame/startup.h"
#include "frame/write.h"
#include "platform/command.h"
#include "platform/dates.h"
#include "sessions/session_list.h"
#include "sessions/working_set.h"
#include "support/file_text.h"
#include "support/folder_station.h"
#include "support/test_station.h"

namespace koba::app {
namespace {

using frame::shows;
using frame::TestStation;
using platform::day_from_ymd;
using platform::time_from_hms;

const store::Long kMar1 = day_from_ymd(1995, 3, 1);
const store::Long kMar8 = day_from_ymd(1995, 3, 8);

struct StationsTest : FolderStationTest {
  StationsTest() : FolderStationTest(day_from_ymd(2026, 12, 22)) {}

  // A session with examiners (in its record, and in the working files when `current`).
  void add_session(store::Long date, const char* letter, std::vector<const char*> examiners, bool current) {
    TestStation s(folder.path(), clock);
    s.open_all();
    s.p.SES.Date = date;
    s.p.SES.Letter = letter;
    s.p.SES.City = "Dover";
    s.p.SES.VeCount = static_cast<store::Short>(examiners.size());
    for (std::size_t i = 0; i < examiners.size(); ++i) {
      s.p.SES.VeCall[i] = examiners[i];
      s.p.SES.VeFlag[i] = "E";
      s.p.VEINFO().clear();
      s.p.VES.Call = examiners[i];
      s.p.VES.LastName = "EXAMINER";
      s.p.VES.Class = "Extra";
      if (!s.p.VEINFO().get(1)) {
        ASSERT_TRUE(s.p.VEINFO().add());
      }
      if (current) {
        s.p.ATTVE().clear();
        s.p.ATT.Call = examiners[i];
        s.p.ATT.Class = "Extra";
        s.p.ATT.SesDate = date;
        s.p.ATT.SesLetter = letter;
        ASSERT_TRUE(s.p.ATTVE().add());
      }
    }
    ASSERT_TRUE(s.p.SESSION().add());
  }
  store::SessionRecord session(store::Long date, const char* letter) {
    TestStation r(folder.path(), clock);
    r.open_all();
    r.p.SES.Date = date;
    r.p.SES.Letter = letter;
    EXPECT_TRUE(r.p.SESSION().get(1));
    return r.p.SES;
  }
  std::string working_examiners() {
    TestStation r(folder.path(), clock);
    r.open_all();
    std::string out;
    r.p.ATTVE().set_physical();
    while (r.p.ATTVE().next()) {
      out += std::string(r.p.ATT.Call.trimmed()) + "@" + std::to_string(r.p.ATT.SesDate) + r.p.ATT.SesLetter.str() + " ";
    }
    return out;
  }
};

TEST_F(StationsTest, TheStationsOwnSlotClosingNeverCostsTheTypingOfAnOpenSessionForm) {
  {
    TestStation s(folder.path(), clock);
    s.open_all();
    s.p.SES.Date = kMar1;
    s.p.SES.Letter = "A";
    s.p.SES.City = "Dover";
    s.p.SES.Vec = "ARRL VEC";
    s.p.SES.CallDistrict = "01";
    s.p.SES.Slots = 1;
    s.p.SES.SlotTime[0] = time_from_hms(10, 0, 30);
    s.p.SES.SlotStatus[0] = "O";
    s.p.SES.SlotWpm[0] = 5;
    s.p.SES.SlotMax[0] = 10;
    ASSERT_TRUE(s.p.SESSION().add());
    s.p.ATT.Call = "W1AW";
    s.p.ATT.SesDate = kMar1;
    s.p.ATT.SesLetter = "A";
    ASSERT_TRUE(s.p.ATTVE().add());
  }
  clock.set_day_time(day_from_ymd(2026, 12, 22), time_from_hms(10, 0));
  TestStation s(folder.path(), clock);
  // Pre-Session Activities, Define/Select Session, the session's form; the sponsor is typed,
  // then the slot's time passes while the form is open.
  s.term.keys("Down Enter Enter Enter");
  for (int i = 0; i < 15; ++i) s.term.keys("Tab");
  s.term.type("MY CLUB");
  for (int i = 0; i < 40; ++i) s.term.idle(1000);
  s.term.then([&](const screen::Screen&) { EXPECT_EQ(session(kMar1, "A").SlotStatus[0].str(), "O"); });
  s.term.keys("Ctrl-Enter");
  s.term.then([&](const screen::Screen& sc) { EXPECT_FALSE(shows(sc, "CHANGED BY ANOTHER STATION")); });
  s.term.idle(1000).idle(1000);  // the form is closed: now the slot closes
  s.term.keys("Esc Ctrl-Esc");
  KOBA(s.p);
  const store::SessionRecord stored = session(kMar1, "A");
  EXPECT_EQ(stored.Sponsor.trimmed(), "MY CLUB");
  EXPECT_EQ(stored.SlotStatus[0].str(), "C");
}

TEST_F(StationsTest, AStationWhoseSessionWasReplacedElsewhereIsRefusedAndTakesOverTheNewOne) {
  add_session(kMar1, "B", {"K1AAA", "K1BBB", "K1CCC", "K1DDD"}, true);
  add_session(kMar8, "C", {"W2XYZ"}, false);
  // Station 2 started while B was current.
  TestStation two(folder.path(), clock);
  two.open_all();
  frame::KOBA_INIT(two.p);
  ASSERT_EQ(two.p.gSesDate, kMar1);
  {
    // Station 1 chooses C: the working files now hold C.
    TestStation one(folder.path(), clock);
    one.open_all();
    frame::KOBA_INIT(one.p);
    store::SessionRecord listed = session(kMar8, "C");
    one.p.console.set_last_key(screen::Key::CtrlEnter);
    // Station 2 (and the fixture's station) run: station 1 is asked first.
    one.term.then([&](const screen::Screen& sc) {
      EXPECT_TRUE(shows(sc, "2 other stations are running:"));
      EXPECT_TRUE(shows(sc, "Choosing a session replaces every station's working files.")) << "shown whole";
    });
    one.term.keys("Ctrl-Enter");
    EXPECT_EQ(sessions::SETSESSION(one.p, listed, frame::Action::Change), frame::Ended::Done);
    ASSERT_EQ(one.p.gSesDate, kMar8);
  }
  ASSERT_EQ(working_examiners(), "W2XYZ@" + std::to_string(kMar8) + "C ");
  // Station 2 still believes B is current and adds an examiner "to B": refused, C taken over.
  two.term.keys("Ins").type("K1EEE").keys("Enter");
  two.term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "Another station changed the current session."));
    EXPECT_TRUE(shows(sc, "This station now works on session  3/08/95:C."));
  });
  two.term.keys("Esc Ctrl-Esc Esc");
  TestStation reg(folder.path(), clock);
  reg.open_all();
  reg.p.VES.Call = "K1EEE";
  reg.p.VES.LastName = "NEW";
  reg.p.VES.Class = "Extra";
  ASSERT_TRUE(reg.p.VEINFO().add());
  examiners::ATTENDVELIST(two.p);
  EXPECT_EQ(two.p.gSesDate, kMar8);
  EXPECT_EQ(two.p.gSesLetter.str(), "C");
  EXPECT_TRUE(shows(two.term.shown(), " 3/08/95:C")) << "the status line shows the session taken over";
  EXPECT_EQ(working_examiners(), "W2XYZ@" + std::to_string(kMar8) + "C ");
  EXPECT_EQ(session(kMar1, "B").VeCount, 4) << "B's stored examiners are kept";
  EXPECT_EQ(session(kMar8, "C").VeCount, 1);
}

TEST_F(StationsTest, EveryStationsStatusLineShowsTheStoredCounts) {
  add_session(kMar1, "B", {"K1AAA"}, true);
  TestStation one(folder.path(), clock), two(folder.path(), clock);
  for (TestStation* s : {&one, &two}) {
    s->open_all();
    s->p.status_line = STATUSLINE;
    frame::KOBA_INIT(s->p);
  }
  // Station 1 saves a candidate's counters; station 2 has read the session record only at its
  // start, and has the session form open on it, the place being typed.
  one.p.SES.Date = kMar1;
  one.p.SES.Letter = "B";
  ASSERT_TRUE(one.p.SESSION().get(1));
  one.p.SES.CandCount = 30;
  one.p.SES.DoneCount = 4;
  ASSERT_TRUE(one.p.SESSION().put());
  ASSERT_EQ(two.p.SES.CandCount, 0);
  two.p.SES.City = "Milfo";
  two.p.open_forms.push_back({store::FileId::Session, one.p.SESSION().recno()});
  STATUSLINE(two.p);
  EXPECT_EQ(two.p.screen().text(24).substr(11, 3), " 30");
  EXPECT_EQ(two.p.screen().text(25).substr(11, 3), " 26");
  EXPECT_EQ(two.p.SES.City.trimmed(), "Milfo") << "what the form holds is left alone";
  EXPECT_EQ(two.p.SES.CandCount, 0);
}

TEST_F(StationsTest, EveryStationKnowsTheCurrentSessionWhileTheWorkingFilesAreEmpty) {
  add_session(kMar8, "C", {}, false);
  TestStation two(folder.path(), clock);
  two.open_all();
  two.p.status_line = STATUSLINE;
  frame::KOBA_INIT(two.p);
  ASSERT_EQ(two.p.gSesDate, 0);
  {
    // Station 1 chooses C, which has no candidates or examiners yet.
    TestStation one(folder.path(), clock);
    one.open_all();
    frame::KOBA_INIT(one.p);
    store::SessionRecord listed = session(kMar8, "C");
    one.p.console.set_last_key(screen::Key::CtrlEnter);
    one.term.keys("Ctrl-Enter");  // the other stations running
    ASSERT_EQ(sessions::SETSESSION(one.p, listed, frame::Action::Change), frame::Ended::Done);
    ASSERT_EQ(one.p.gSesDate, kMar8);
  }
  // A station started now, and the running one at its next status line.
  TestStation three(folder.path(), clock);
  three.open_all();
  frame::KOBA_INIT(three.p);
  EXPECT_EQ(three.p.gSesDate, kMar8);
  EXPECT_EQ(three.p.gSesLetter.str(), "C");
  STATUSLINE(two.p);
  EXPECT_EQ(two.p.gSesDate, kMar8);
  EXPECT_TRUE(shows(two.p.screen(), " 3/08/95:C"));
  // Emptied at the merge or a clear, the working files belong to no session again.
  ASSERT_EQ(frame::write_step(three.p, [&] { return sessions::empty_working_files(three.p); }), frame::StepEnd::Written);
  TestStation four(folder.path(), clock);
  four.open_all();
  frame::KOBA_INIT(four.p);
  EXPECT_EQ(four.p.gSesDate, 0);
  // A running station that had the session follows at its next status line, and logs it.
  STATUSLINE(two.p);
  EXPECT_EQ(two.p.gSesDate, 0) << "cleared at another station";
  EXPECT_FALSE(shows(two.p.screen(), " 3/08/95:C"));
  EXPECT_NE(file_bytes(folder.path() + "/KOBA.LOG").find("Another station cleared the current session."), std::string::npos);
}

TEST_F(StationsTest, AStationShowingAMessageAfterAFailedWriteNeverStopsAnotherStationsSave) {
  int ready[2], go_on[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go_on), 0);
  const pid_t child = fork();
  if (child == 0) {
    // Station 1: its write fails; the stop box then waits for the operator.
    int code = 1;
    {
      TestStation one(folder.path(), clock);
      one.open_all();
      frame::FormDef d;
      d.file = store::FileId::Location;
      d.rows = 8;
      d.cols = 40;
      d.title = "Place";
      d.fields = {{.name = "City", .at = {3, 5}, .binding = frame::text_field(one.p.LOC.City)}};
      d.before_write = [](frame::Form&) { return frame::failed(store::FileId::Location, store::Err::DiskFull); };
      one.term.type("Dover").keys("Ctrl-Enter");
      one.term.then([&](const screen::Screen& sc) {
        char c = shows(sc, "LOCATION: DISK FULL") ? '1' : '0';
        (void)!write(ready[1], &c, 1);
        (void)!read(go_on[0], &c, 1);  // the box stays open until station 2 has saved
      });
      one.term.keys("Enter Ctrl-Esc");
      one.p.LOCATION().clear();
      try {
        (void)frame::run_form(one.p, d, frame::Action::Add);
        code = 0;
      } catch (...) {
        code = 2;
      }
    }
    _exit(code);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, '1') << "station 1 shows its stop box";
  // Station 2 saves meanwhile; with a short busy time-out a write lock left open would show.
  TestStation two(folder.path(), clock, "kobasort", store::StoreOptions{.busy_timeout_ms = 300});
  two.open_all();
  const frame::StepEnd end = frame::write_step(two.p, [&] {
    two.p.LOCATION().clear();
    two.p.LOC.City = "Camden";
    return frame::checked(two.p.LOCATION().add(), two.p.LOCATION());
  }, {.stop_box = false});
  EXPECT_EQ(end, frame::StepEnd::Written);
  (void)!write(go_on[1], &c, 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(two.p.LOCATION().count(), 1) << "station 1 wrote nothing";
}

TEST_F(StationsTest, AFormOpenWhileTheFilesAreSortedStillSaves) {
  {
    TestStation s(folder.path(), clock);
    s.open_all();
    for (const char* call : {"K1ZZZ", "K1MMM", "K1AAA"}) {
      s.p.VEINFO().clear();
      s.p.VES.Call = call;
      s.p.VES.LastName = call;
      s.p.VES.Class = "Extra";
      ASSERT_TRUE(s.p.VEINFO().add());
    }
    s.p.VES.Call = "K1ZZZ";
    ASSERT_TRUE(s.p.VEINFO().get(1));
    ASSERT_TRUE(s.p.VEINFO().erase());  // room for the sort to pack
  }
  TestStation s(folder.path(), clock);
  s.open_all();
  s.p.VES.Call = "K1AAA";
  ASSERT_TRUE(s.p.VEINFO().get(1));
  // The call sign's field is checked against the other examiners after the sort has run.
  s.term.then([&](const screen::Screen&) {
    platform::SystemCommandRunner runner(folder.path());
    EXPECT_EQ(runner.run_program(KOBASORT_BINARY, {"SORT"}), 0);
  });
  s.term.keys("Tab Tab Tab Tab Enter");  // the call sign, checked
  s.term.then([&](const screen::Screen& sc) { EXPECT_FALSE(shows(sc, "CREATES DUPLICATE ENTRY")); });
  // The address; the save goes through (a refused one would stay in its message box), as the
  // other station reads.
  s.term.keys("Tab Tab Tab").type("SORTED").keys("Ctrl-Enter");
  EXPECT_EQ(examiners::REGVE(s.p, frame::Action::Change), frame::Ended::Done);
  TestStation r(folder.path(), clock);
  r.open_all();
  r.p.VES.Call = "K1AAA";
  ASSERT_TRUE(r.p.VEINFO().get(1));
  EXPECT_EQ(r.p.VES.Address.trimmed(), "SORTED");
  EXPECT_EQ(r.p.VEINFO().count(), 2);
}

}  // namespace
}  // namespace koba::app
