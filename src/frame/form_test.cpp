// The form machinery's own rules on small forms: keys handed to an open form one at a time, the
// delete confirmation, the two duplicate checks of a unique key, a lookup field opening a list to
// choose from, hot keys, help, and forms nested on one record.
#include "frame/form.h"

#include <fstream>

#include <gtest/gtest.h>

#include "frame/browse.h"
#include "frame/help.h"
#include "support/test_station.h"
#include "support/test_folder.h"

namespace koba::frame {
namespace {


struct FormTest : ::testing::Test {
  store::TestFolder folder;
  platform::FakeClock clock{1'800'000'000'000};
  TestStation s{folder.path(), clock};
  void SetUp() override {
    s.open_all();
    for (const char* n : {"ARRL VEC", "W5YI VEC", "Laurel ARC"}) {
      s.p.VEC.Name = n;
      s.p.VEC.Flag = std::string(1, n[0]);
      ASSERT_TRUE(s.p.VECLIST().add());
    }
  }
  // A form over the coordinators: the name (the unique key) and the code.
  FormDef coordinator_form(bool check_at_field) {
    FormDef d;
    d.file = store::FileId::VecList;
    d.rows = 8;
    d.cols = 50;
    d.title = "Coordinator";
    d.message_row = 6;
    d.message_col = 10;
    d.fields = {{.name = "Name", .label = {"Name:", 3, 3}, .at = {3, 10}, .binding = text_field(s.p.VEC.Name),
                 .check = check_at_field ? unique_key_check(1) : LeaveCheck{}},
                {.name = "Flag", .label = {"Code:", 4, 3}, .at = {4, 10}, .binding = text_field(s.p.VEC.Flag, 1, Case::Upper)}};
    return d;
  }
  long count() { return s.p.VECLIST().count(); }
};

TEST_F(FormTest, DuplicateOfAUniqueKeyCaughtAtTheField) {
  const FormDef d = coordinator_form(true);
  s.term.type("W5YI VEC").keys("Enter");
  s.term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "CREATES DUPLICATE ENTRY"));
    EXPECT_TRUE(shows(sc, "Name:  W5YI VEC"));
  });
  int beeps = 0;
  s.term.then([&](const screen::Screen&) { beeps = s.term.beeps(); });
  // The cursor stayed in the name: what is typed now replaces it.
  s.term.type("MO-KAN VEC").keys("Enter").type("K").keys("Enter");
  s.p.VECLIST().clear();
  EXPECT_EQ(run_form(s.p, d, Action::Add), Ended::Done);
  EXPECT_EQ(count(), 4);
  EXPECT_EQ(beeps, 1);
  s.p.VEC.Name = "MO-KAN VEC";
  ASSERT_TRUE(s.p.VECLIST().get(1));
  EXPECT_EQ(s.p.VEC.Flag.trimmed(), "K");
}

TEST_F(FormTest, DuplicateCaughtAtTheWriteReturnsToTheFirstField) {
  const FormDef d = coordinator_form(false);
  s.term.type("arrl vec").keys("Ctrl-Enter");  // the key ignores case
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "CREATES DUPLICATE KEY")); });
  s.term.keys("Ctrl-Esc");
  s.p.VECLIST().clear();
  EXPECT_EQ(run_form(s.p, d, Action::Add), Ended::Abandoned);
  EXPECT_EQ(count(), 3);
}

// Keys handed to an open form one at a time: what each did to the field, the buffer and the
// screen, looked at between them.
TEST_F(FormTest, AKeyHandedToAnOpenFormChangesItAndDrawShowsWhatItHolds) {
  const FormDef d = coordinator_form(true);
  s.p.VECLIST().clear();
  Form f(s.p, d);
  f.open(Action::Add);
  const screen::Screen& sc = s.p.screen();
  for (char c : std::string("W5YI VEC")) ASSERT_TRUE(f.handle(c));
  f.draw();
  EXPECT_TRUE(shows(sc, "Name:  W5YI VEC")) << "drawn as typed";
  EXPECT_TRUE(s.p.VEC.Name.blank()) << "not taken before the field is left";
  EXPECT_TRUE(f.handle(screen::Key::Enter));
  f.draw();
  EXPECT_EQ(f.field_name(), "Name") << "a duplicate of another coordinator";
  EXPECT_TRUE(shows(sc, "CREATES DUPLICATE ENTRY"));
  EXPECT_EQ(s.term.beeps(), 1);
  // The field is edited afresh: the first key typed replaces its text.
  for (char c : std::string("MO-KAN VEC")) ASSERT_TRUE(f.handle(c));
  EXPECT_TRUE(f.handle(screen::Key::Enter));
  f.draw();
  EXPECT_EQ(f.field_name(), "Flag");
  EXPECT_EQ(s.p.VEC.Name.trimmed(), "MO-KAN VEC");
  EXPECT_FALSE(shows(sc, "CREATES DUPLICATE ENTRY")) << "an accepted value takes the message back";
  EXPECT_TRUE(shows(sc, "Record will be Added"));
  EXPECT_TRUE(f.handle('k'));
  EXPECT_FALSE(f.handle(screen::Key::CtrlEnter)) << "closed by its write";
  EXPECT_EQ(f.ended(), Ended::Done);
  EXPECT_FALSE(f.handle('x')) << "a closed form takes no key";
  EXPECT_EQ(count(), 4);
}

TEST_F(FormTest, ANameIsTakenAsTypedAndAWideCharacterIsRefusedWithAMessage) {
  const FormDef d = coordinator_form(true);
  s.p.VECLIST().clear();
  Form f(s.p, d);
  f.open(Action::Add);
  const screen::Screen& sc = s.p.screen();
  for (const char32_t c : std::u32string(U"Muñoz Łukasz")) ASSERT_TRUE(f.handle(screen::Key(static_cast<int>(c))));
  EXPECT_TRUE(f.handle(screen::Key(0x6F22)));  // 漢
  f.draw();
  EXPECT_EQ(s.term.beeps(), 1);
  EXPECT_TRUE(shows(sc, "THAT CHARACTER TAKES 2 COLUMNS"));
  EXPECT_TRUE(shows(sc, "Name:  Muñoz Łukasz ")) << "refused, not dropped into the field";
  EXPECT_TRUE(f.handle(screen::Key::Enter));
  f.draw();
  EXPECT_FALSE(shows(sc, "THAT CHARACTER")) << "an accepted value takes the message back";
  EXPECT_TRUE(f.handle('m'));
  EXPECT_FALSE(f.handle(screen::Key::CtrlEnter));
  s.p.VEC.Name = "Muñoz Łukasz";
  ASSERT_TRUE(s.p.VECLIST().get(1));
  EXPECT_EQ(s.p.VEC.Flag.trimmed(), "M");
}

TEST_F(FormTest, TheDeleteConfirmationTakesEnterOrCtrlEscAndRefusesAnyOtherKey) {
  const FormDef d = coordinator_form(false);
  for (const screen::Key last : {screen::Key(screen::Key::CtrlEsc), screen::Key(screen::Key::Enter)}) {
    s.p.VEC.Name = "Laurel ARC";
    ASSERT_TRUE(s.p.VECLIST().get(1));
    const int beeps = s.term.beeps();
    Form f(s.p, d);
    f.open(Action::Delete);
    f.draw();
    EXPECT_TRUE(shows(s.p.screen(), "Press Enter to Delete"));
    EXPECT_TRUE(f.handle('y'));
    EXPECT_TRUE(f.handle(screen::Key::Tab));
    EXPECT_EQ(s.term.beeps(), beeps + 2);
    EXPECT_FALSE(f.handle(last));
    EXPECT_EQ(f.ended(), last == screen::Key::Enter ? Ended::Done : Ended::Abandoned);
  }
  EXPECT_EQ(count(), 2) << "deleted once, by Enter";
}

TEST_F(FormTest, ARecordIsNoDuplicateOfItself) {
  const FormDef d = coordinator_form(true);
  s.p.VEC.Name = "Laurel ARC";
  ASSERT_TRUE(s.p.VECLIST().get(1));
  s.term.keys("Enter").type("L").keys("Enter");
  EXPECT_EQ(run_form(s.p, d, Action::Change), Ended::Done);
  EXPECT_EQ(count(), 3);
}

TEST_F(FormTest, LookupFieldOpensTheListInSelectMode) {
  BrowseDef list;
  list.file = store::FileId::VecList;
  list.rows = 10;
  list.cols = 40;
  list.title = "Select VEC";
  list.first_row = 3;
  list.page_rows = 5;
  list.bar_width = 38;
  list.draw_row = [](Browse& b, int row) { b.window().put(row, 3, b.p.VEC.Name.str()); };
  FormDef d;
  d.file = store::FileId::Location;
  d.rows = 8;
  d.cols = 40;
  d.title = "Place";
  d.message_row = 6;
  d.message_col = 5;
  d.fields = {{.name = "City", .label = {"City:", 3, 3}, .at = {3, 10}, .binding = text_field(s.p.LOC.City),
               .check = lookup_check(
                   store::FileId::VecList, 1, [](Program& p) { p.VEC.Name = p.LOC.City.view(); },
                   [](Program& p) { p.LOC.City = p.VEC.Name.view(); },
                   [&list](Program& p) { return choose_from(p, list); })},
              {.name = "State", .label = {"State:", 4, 3}, .at = {4, 10}, .binding = text_field(s.p.LOC.State)}};
  bool list_opened = false;
  // A value that exists is accepted without the list.
  s.term.type("W5YI VEC").keys("Enter");
  s.term.then([&](const screen::Screen& sc) { list_opened = list_opened || shows(sc, "Select VEC"); });
  s.term.keys("Ctrl-Enter");
  s.p.LOCATION().clear();
  (void)run_form(s.p, d, Action::Add);
  EXPECT_FALSE(list_opened);
  EXPECT_EQ(s.p.LOCATION().count(), 1);

  // An unknown value opens the list: Esc leaves the cursor in the field; Enter on a row copies
  // it into the field.
  s.term.type("Nowhere").keys("Enter");
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Select VEC")); });
  s.term.keys("Esc");
  s.term.then([&](const screen::Screen& sc) {
    EXPECT_FALSE(shows(sc, "Select VEC"));
    EXPECT_TRUE(shows(sc, "City:  Nowhere"));
  });
  s.term.keys("Enter Down Enter");  // the list again (ARRL VEC, Laurel ARC, ...): the second row
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "City:  Laurel ARC")); });
  s.term.keys("Ctrl-Enter");
  s.p.LOCATION().clear();
  EXPECT_EQ(run_form(s.p, d, Action::Add), Ended::Done);
  s.p.LOC.City = "Laurel ARC";
  EXPECT_TRUE(s.p.LOCATION().get(2));
}

TEST_F(FormTest, HotKeysReturnToTheFieldOrGoToCompletion) {
  FormDef d = coordinator_form(false);
  int runs = 0;
  d.hot_keys = {{screen::Key::alt('v'), [&](Form& f) {
                   ++runs;
                   EXPECT_EQ(f.field(), 1);
                   EXPECT_EQ(f.p.VEC.Flag.trimmed(), "Q") << "the field's text is taken before";
                 }},
                {screen::Key::alt('d'), [&](Form& f) { f.complete_after_key(); }}};
  s.term.type("New VEC").keys("Enter").type("q").keys("Alt-V");
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "Record will be Added")); });
  s.term.keys("Alt-D");  // to completion at once
  s.p.VECLIST().clear();
  EXPECT_EQ(run_form(s.p, d, Action::Add), Ended::Done);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(count(), 4);
}

// A field may send the cursor on when it is arrived at from a neighbour (as the element row
// skips what a licence covers), a hot key may move it, and completion may first ask or refuse
// outside the write.
TEST_F(FormTest, ArrivalJumpsAndTheChecksBeforeTheWrite) {
  FormDef d = coordinator_form(false);
  store::Str<4> extra;
  d.fields.push_back({.name = "Extra", .at = {5, 10}, .binding = text_field(extra)});
  std::vector<std::string> arrivals;
  d.fields[1].arrive = [&](Form&, screen::Key k) -> std::string {
    arrivals.push_back(screen::key_name(k));
    return k == screen::Key::Enter ? "Extra" : "";
  };
  d.hot_keys = {{screen::Key::F5, [](Form& f) { f.go_to("Flag"); }}};
  int asked = 0;
  bool in_transaction = true;
  d.before_step = [&](Form& f) {
    ++asked;
    in_transaction = f.p.store.in_transaction();
    if (f.p.VEC.Flag.blank()) {
      f.go_to("Flag");
      return false;
    }
    return true;
  };
  // Enter from the name skips the code; Up and Esc from the third field arrive on it and stay;
  // F5 jumps there without arriving.
  s.term.type("New VEC").keys("Enter");
  s.term.then([&](const screen::Screen&) { EXPECT_EQ(arrivals.size(), 1u); });
  s.term.keys("Up Enter Esc Esc F5");
  s.term.keys("Ctrl-Enter");  // refused before the write: the cursor is on the code
  s.term.type("Q").keys("Ctrl-Enter");
  s.p.VECLIST().clear();
  (void)run_form(s.p, d, Action::Add);
  EXPECT_EQ(arrivals, (std::vector<std::string>{"Enter", "Up", "Esc"}));
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(in_transaction);
  s.p.VEC.Name = "New VEC";
  ASSERT_TRUE(s.p.VECLIST().get(1));
  EXPECT_EQ(s.p.VEC.Flag.trimmed(), "Q");
}

TEST_F(FormTest, ANewRecordCompletedAtOnceHoldsItsChoicesFirstValue) {
  FormDef d = coordinator_form(false);
  d.fields[1].binding = choice_field(s.p.VEC.Flag, {"R", "W"}, {20, 22}, 1);
  s.term.type("New VEC").keys("Ctrl-Enter");
  s.p.VECLIST().clear();
  (void)run_form(s.p, d, Action::Add);
  s.p.VEC.Name = "New VEC";
  ASSERT_TRUE(s.p.VECLIST().get(1));
  EXPECT_EQ(s.p.VEC.Flag.str(), "R") << "never blank";
}

TEST_F(FormTest, F1ShowsTheFieldsHelpTopic) {
  {
    std::ofstream help(folder.path() + "/KOBA.HLP");
    help << "! comment line\n@NAMEHELP\nThe coordinator's name.\n@FORMHELP\nAbout the form.\n"
         << "  " << std::string(60, 'x') << " leaves everything as\n  it is.\n"
         << "  Maintenance    the candidate history, the examiner register, the places and more\n";
  }
  FormDef d = coordinator_form(false);
  d.help = "FORMHELP";
  d.fields[0].help = "NAMEHELP";
  s.p.console.set_help([&] { show_help(s.p, s.p.help_topic); });
  s.term.keys("F1");
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "The coordinator's name.")); });
  s.term.keys("Esc Enter F1");
  s.term.then([&](const screen::Screen& sc) {
    EXPECT_TRUE(shows(sc, "About the form."));
    // A line longer than the box goes on, with its indentation, on the next row.
    const int row = row_of(sc, std::string(60, 'x') + " leaves");
    ASSERT_NE(row, 0);
    EXPECT_EQ(sc.text(row + 1).find("everything as"), sc.text(row).find("xxx")) << sc.text(row + 1);
    EXPECT_NE(sc.text(row + 2).find("it is."), std::string::npos);
    // A table row goes on under its second column.
    const int table = row_of(sc, "Maintenance    the candidate");
    ASSERT_NE(table, 0);
    EXPECT_EQ(sc.text(table + 1).find("places and more"), sc.text(table).find("the candidate")) << sc.text(table + 1);
  });
  s.term.keys("Esc Ctrl-Esc");
  (void)run_form(s.p, d, Action::Add);
  EXPECT_TRUE(help_text(s.p, "nohelp").empty());
}

TEST_F(FormTest, CtrlEnterStillRunsTheChecksOfTheFieldsAfterTheCursor) {
  FormDef d = coordinator_form(false);
  int checks = 0;
  d.fields[1].check = [&](Form& f) {
    ++checks;
    if (f.p.VEC.Flag.blank()) {
      f.message("CODE PLEASE");
      return Leave::stay();
    }
    return Leave::next();
  };
  s.term.type("New VEC").keys("Ctrl-Enter");  // from the first field: the code's check refuses
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "CODE PLEASE")); });
  s.term.type("n").keys("Ctrl-Enter");
  s.p.VECLIST().clear();
  EXPECT_EQ(run_form(s.p, d, Action::Add), Ended::Done);
  EXPECT_EQ(checks, 2);
  s.p.VEC.Name = "New VEC";
  ASSERT_TRUE(s.p.VECLIST().get(1));
  EXPECT_EQ(s.p.VEC.Flag.trimmed(), "N");
}

// A place form whose Alt-M opens a second form on the same record (the ZIP code), as the
// candidate form opens the full record.
struct NestedFormTest : FormTest {
  FormDef inner, outer;
  void SetUp() override {
    FormTest::SetUp();
    s.p.LOC.City = "Dover";
    s.p.LOC.State = "DE";
    ASSERT_TRUE(s.p.LOCATION().add());
    inner.file = outer.file = store::FileId::Location;
    inner.rows = outer.rows = 8;
    inner.cols = outer.cols = 40;
    inner.title = "ZIP";
    inner.fields = {{.name = "Zip", .at = {3, 5}, .binding = zip_field(s.p.LOC.Zip)}};
    outer.title = "Place";
    outer.message_row = 6;
    outer.message_col = 5;
    outer.fields = {{.name = "City", .at = {3, 5}, .binding = text_field(s.p.LOC.City)},
                    {.name = "State", .at = {4, 5}, .binding = text_field(s.p.LOC.State)}};
    outer.hot_keys = {{screen::Key::alt('m'), [this](Form& f) { (void)run_form(f.p, inner, Action::Change); }}};
  }
};

TEST_F(NestedFormTest, WhatANestedFormWroteIsNoChangeByAnotherStation) {
  ASSERT_TRUE(s.p.LOCATION().get_recno(1));
  // The outer form's message line is watched: its save closes it, with no later read to check.
  s.term.then([&](const screen::Screen& sc) { s.term.watch_row(row_of(sc, "Record will be Changed")); });
  s.term.type("Camden").keys("Alt-M").type("08101").keys("Ctrl-Enter");
  s.term.then([&](const screen::Screen& sc) { EXPECT_FALSE(shows(sc, "CHANGED BY ANOTHER STATION")); });
  s.term.keys("Ctrl-Enter");
  EXPECT_EQ(run_form(s.p, outer, Action::Change), Ended::Done);
  ASSERT_FALSE(s.term.watched().empty());
  for (const auto& line : s.term.watched()) EXPECT_EQ(line.find("CHANGED BY ANOTHER STATION"), std::string::npos);
  TestStation r(folder.path(), clock);
  r.open_all();
  ASSERT_TRUE(r.p.LOCATION().get_recno(1));
  EXPECT_EQ(r.p.LOC.City.trimmed(), "Camden");
  EXPECT_EQ(r.p.LOC.Zip, 8101);
}

// A nested form typed into and abandoned gives the outer form its buffer back as that form left
// it; written, it writes the outer form's pending typing with its own.
TEST_F(NestedFormTest, AbandonedANestedFormGivesTheOuterFormItsTypingBack) {
  inner.nested = true;
  inner.fields.push_back({.name = "State", .at = {4, 5}, .binding = text_field(s.p.LOC.State, 2, Case::Upper)});
  const struct {
    screen::Key last;
    Ended ended;
    store::Long zip;  // in the buffer afterwards
    const char* state;
    const char* stored_city;
  } cases[] = {{screen::Key::CtrlEsc, Ended::Abandoned, 0, "DE", "Dover"},
               {screen::Key::CtrlEnter, Ended::Done, 8101, "NJ", "Camden"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(s.p.LOCATION().get_recno(1));
    Form place(s.p, outer);
    place.open(Action::Change);
    for (char k : std::string("Camden")) ASSERT_TRUE(place.handle(k));
    ASSERT_TRUE(place.handle(screen::Key::Tab));  // the city taken into the buffer, not saved
    Form zip(s.p, inner);
    zip.open(Action::Change);
    for (char k : std::string("08101")) ASSERT_TRUE(zip.handle(k));
    ASSERT_TRUE(zip.handle(screen::Key::Tab));  // the ZIP code taken into the buffer too
    for (char k : std::string("nj")) ASSERT_TRUE(zip.handle(k));
    EXPECT_FALSE(zip.handle(c.last));
    EXPECT_EQ(zip.ended(), c.ended);
    EXPECT_EQ(s.p.LOC.City.trimmed(), "Camden") << "the outer form's typing is kept";
    EXPECT_EQ(s.p.LOC.Zip, c.zip);
    EXPECT_EQ(s.p.LOC.State.trimmed(), c.state);
    TestStation r(folder.path(), clock);
    r.open_all();
    ASSERT_TRUE(r.p.LOCATION().get_recno(1));
    EXPECT_EQ(r.p.LOC.City.trimmed(), c.stored_city);
  }
}

TEST_F(NestedFormTest, AnotherStationsChangeMeanwhileIsStillReported) {
  ASSERT_TRUE(s.p.LOCATION().get_recno(1));
  s.term.type("Camden").keys("Alt-M").type("08101").keys("Ctrl-Enter");
  s.term.then([&](const screen::Screen&) {
    TestStation other(folder.path(), clock);
    other.open_all();
    ASSERT_TRUE(other.p.LOCATION().get_recno(1));
    other.p.LOC.State = "NJ";
    ASSERT_TRUE(other.p.LOCATION().put());
  });
  s.term.keys("Ctrl-Enter");
  s.term.then([&](const screen::Screen& sc) { EXPECT_TRUE(shows(sc, "CHANGED BY ANOTHER STATION")); });
  s.term.keys("Ctrl-Esc");
  (void)run_form(s.p, outer, Action::Change);
}

}  // namespace
}  // namespace koba::frame

namespace koba::frame {
namespace {

// What follows a record's write runs in the same step, after the write: it sees the record as
// written and the form's reference copy; its refusal takes the write back; what it has to tell
// comes after the commit.
TEST_F(FormTest, WhatFollowsTheWriteLandsInTheSameStep) {
  FormDef d = coordinator_form(false);
  int runs = 0;
  bool told_after_commit = false;
  d.written_in_step = [&](Form& f) -> Step {
    ++runs;
    EXPECT_EQ(f.request(), Action::Change);
    EXPECT_EQ(f.reference_record<store::VecRecord>().Flag.trimmed(), "A");
    EXPECT_EQ(s.p.VEC.Flag.trimmed(), "X") << "the record as written";
    EXPECT_TRUE(s.p.store.in_transaction());
    if (runs == 1) return refused([](Program& q) { q.beep(); });
    return written([&](Program& q) { told_after_commit = !q.store.in_transaction(); });
  };
  s.term.keys("Tab").type("X").keys("Ctrl-Enter");
  s.term.then([&](const screen::Screen&) {
    TestStation other(folder.path(), clock);
    other.open_all();
    other.p.VEC.Name = "ARRL VEC";
    ASSERT_TRUE(other.p.VECLIST().get(1));
    EXPECT_EQ(other.p.VEC.Flag.trimmed(), "A") << "the refusal took the write back";
  });
  s.term.keys("Ctrl-Enter");  // the typed values were kept
  s.p.VEC.Name = "ARRL VEC";
  ASSERT_TRUE(s.p.VECLIST().get(1));
  EXPECT_EQ(run_form(s.p, d, Action::Change), Ended::Done);
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(told_after_commit);
  s.p.VEC.Name = "ARRL VEC";
  ASSERT_TRUE(s.p.VECLIST().get(1));
  EXPECT_EQ(s.p.VEC.Flag.trimmed(), "X");
}

}  // namespace
}  // namespace koba::frame
