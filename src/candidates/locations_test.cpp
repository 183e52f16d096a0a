// The place list and form, and through them the list and form rules every list and form follows.
#include "candidates/locations.h"

#include <gtest/gtest.h>

#include "support/test_station.h"
#include "support/test_folder.h"

namespace koba::candidates {
namespace {

using frame::row_of;
using frame::shows;

using frame::TestStation;



// Keys and callbacks are queued on a.term first and play back once CITYLIST runs, so a then
// callback sees the screen as the keys queued before it left it. The members are built in
// declaration order: the station takes the folder's path and the clock, so it must stay below
// both.
struct PlacesTest : ::testing::Test {
  store::TestFolder folder;
  platform::FakeClock clock{1'800'000'000'000};
  TestStation a{folder.path(), clock};
  void SetUp() override { a.open_all(); }

  // Goes through the station's own LOC buffer, so whatever that buffer held is lost. A failed
  // ASSERT_TRUE leaves this helper only; the calling test runs on.
  void add(TestStation& s, const char* city, const char* state, store::Long zip) {
    s.p.LOC.City = city;
    s.p.LOC.State = state;
    s.p.LOC.Zip = zip;
    ASSERT_TRUE(s.p.LOCATION().add());
  }
  // Reads in storage order, not city order, so an expected string also shows where a record was
  // put. The state is not trimmed and the ZIP code is a plain number: a blank state gives two
  // spaces, and 01101 gives 1101.
  std::string places(TestStation& s) {
    std::string out;
    s.p.LOCATION().set_physical();
    while (s.p.LOCATION().next()) {
      out += std::string(s.p.LOC.City.trimmed()) + "/" + s.p.LOC.State.str() + "/" + std::to_string(s.p.LOC.Zip) + ";";
    }
    return out;
  }
};

TEST_F(PlacesTest, EmptyListOpensTheAddFormAndCtrlEnterWritesAtOnce) {
  bool form_shown = false;
  a.term.then([&](const screen::Screen& s) {
    form_shown = shows(s, "Add/Modify/Delete a QTH") && shows(s, "Record will be Added");
  });
  // Completing from the first field leaves state and ZIP code untouched, hence the two blanks and
  // the 0 expected at the end.
  a.term.type("Boston").keys("Ctrl-Enter");  // from the first field: the record is written
  a.term.then([&](const screen::Screen& s) {
    const int r = row_of(s, "Boston");
    ASSERT_GT(r, 0);
    // The city starts at column 4 and the ZIP code at column 30. Boston takes 6 columns, so 20
    // blanks, the empty state among them, come before 00000.
    EXPECT_NE(s.text(r).find("Boston                    00000"), std::string::npos) << s.text(r);
    EXPECT_EQ(s.at(r, 30).attr, screen::kBarAttr) << "the bar is on the record written";
  });
  a.term.keys("Esc");
  CITYLIST(a.p);
  EXPECT_TRUE(form_shown);
  EXPECT_EQ(places(a), "Boston/  /0;");
}

TEST_F(PlacesTest, AddChangeAndDeleteThroughTheList) {
  add(a, "Albany", "NY", 12201);
  // The city keeps its typed case while the state field turns ma into MA. Enter on the ZIP code,
  // the last field, completes the form.
  a.term.keys("Ins").type("springfield").keys("Tab").type("ma").keys("Tab").type("01101").keys("Enter");
  // The list is rebuilt on the new record; Enter changes it.
  a.term.then([&](const screen::Screen& s) { EXPECT_EQ(s.at(row_of(s, "springfield"), 30).attr, screen::kBarAttr); });
  a.term.keys("Enter");
  a.term.then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Record will be Changed")); });
  // The first typed letter replaces the old city instead of adding to it.
  a.term.type("Springfield").keys("Ctrl-Enter");
  // Del on Albany: the confirmation beeps at other keys, Enter deletes.
  a.term.keys("Up Del");
  a.term.then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Press Enter to Delete")); });
  // The terminal's count runs on from earlier beeps, so the test takes it just before the x and
  // expects one more afterwards.
  int beeps = 0;
  a.term.then([&](const screen::Screen&) { beeps = a.term.beeps(); }).keys("x");
  a.term.then([&](const screen::Screen&) { EXPECT_EQ(a.term.beeps(), beeps + 1); }).keys("Enter Esc");
  CITYLIST(a.p);
  EXPECT_EQ(places(a), "Springfield/MA/1101;");
}

TEST_F(PlacesTest, AbandonedFormsWriteNothing) {
  add(a, "Albany", "NY", 12201);
  // Esc in the first field, Ctrl-Esc from a later field, Ctrl-Esc at a delete's confirmation.
  a.term.keys("Enter").type("Troy").keys("Esc");
  a.term.keys("Enter Tab").type("VT").keys("Ctrl-Esc");
  // Ctrl-Esc leaves the confirmation with Albany kept; the last Esc closes the list.
  a.term.keys("Del Ctrl-Esc Esc");
  CITYLIST(a.p);
  EXPECT_EQ(places(a), "Albany/NY/12201;");
}

TEST_F(PlacesTest, LocatorPositionsByCityWithoutRegardToCase) {
  // Added out of order on purpose of the lookup: by city they run Albany, Boston, Salem,
  // Smithfield, Smyrna, Troy.
  for (const char* c : {"Albany", "Smithfield", "Boston", "Smyrna", "Troy", "Salem"}) add(a, c, "XX", 1);
  // Finds the bar by its colour at column 30, which lies inside the bar. With no bar it gives an
  // empty string, and the searches for a city then fail.
  auto bar_city = [](const screen::Screen& s) {
    for (int r = 1; r <= screen::kRows; ++r) {
      if (s.at(r, 30).attr == screen::kBarAttr) return s.text(r);
    }
    return std::string();
  };
  // The bar goes to the first city not before the typed text: sm stops at Smithfield, and smy
  // moves on to Smyrna.
  a.term.type("sm");
  a.term.then([&](const screen::Screen& s) {
    EXPECT_NE(bar_city(s).find("Smithfield"), std::string::npos);
    EXPECT_TRUE(shows(s, "Lookup City:sm"));
  });
  a.term.type("y");
  a.term.then([&](const screen::Screen& s) { EXPECT_NE(bar_city(s).find("Smyrna"), std::string::npos); });
  a.term.keys("Backspace Backspace Backspace").type("zz");  // after every city: the last one
  a.term.then([&](const screen::Screen& s) { EXPECT_NE(bar_city(s).find("Troy"), std::string::npos); });
  // Of the 26 letters the first 20, a to t, are kept. The blank after the t in the expected text
  // proves that the u was not taken.
  a.term.keys("Down").type("abcdefghijklmnopqrstuvwxyz");  // Down clears the text; 21st character ignored
  a.term.then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Lookup City:abcdefghijklmnopqrst ")); });
  a.term.keys("Esc");
  CITYLIST(a.p);
}

TEST_F(PlacesTest, PagingAcrossTheFile) {
  // The tens pick the letter and the units the digit: 0 is CityA0, 11 is CityB1, 29 is CityC9.
  // City order therefore equals the order of adding.
  for (int i = 0; i < 30; ++i) add(a, ("City" + std::string(1, static_cast<char>('A' + i / 10)) + std::to_string(i % 10)).c_str(), "XX", i);
  a.term.keys("PgDn");
  a.term.then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "CityB1")) << "second page starts after the eleventh city";
    EXPECT_FALSE(shows(s, "CityB0"));
  });
  a.term.keys("Ctrl-PgDn");
  a.term.then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "CityC9"));
    EXPECT_EQ(s.at(row_of(s, "CityC9"), 30).attr, screen::kBarAttr);
  });
  a.term.keys("Down");  // at the end: a beep, nothing moves
  a.term.keys("Ctrl-PgUp");
  a.term.then([&](const screen::Screen& s) { EXPECT_EQ(s.at(row_of(s, "CityA0"), 30).attr, screen::kBarAttr); });
  // Ten Downs take the bar from CityA0 to CityB0 on the eleventh and last row; the eleventh
  // scrolls CityA0 off and brings in CityB1.
  for (int i = 0; i < 11; ++i) a.term.keys("Down");  // scrolls one row past the first page
  a.term.then([&](const screen::Screen& s) {
    EXPECT_FALSE(shows(s, "CityA0"));
    EXPECT_EQ(s.at(row_of(s, "CityB1"), 30).attr, screen::kBarAttr);
  });
  a.term.keys("Esc");
  CITYLIST(a.p);
}

TEST_F(PlacesTest, ChangedByAnotherStationShowsTheOtherStationsValues) {
  add(a, "Albany", "NY", 12201);
  // A second station on the same folder has its own record buffer, so its change reaches the first
  // station through the file alone.
  TestStation b(folder.path(), clock);
  b.open_all();
  a.term.keys("Enter").type("Troy");
  // Meanwhile the other station changes the same place.
  a.term.then([&](const screen::Screen&) {
    // Record 1 is Albany, the first one added. Reading it first fills b's buffer, so put changes
    // nothing but the ZIP code.
    b.p.LOCATION().get_recno(1);
    b.p.LOC.Zip = 12345;
    ASSERT_TRUE(b.p.LOCATION().put());
  });
  a.term.keys("Ctrl-Enter");
  a.term.then([&](const screen::Screen& s) {
    EXPECT_TRUE(shows(s, "CHANGED BY ANOTHER STATION"));
    EXPECT_TRUE(shows(s, "City : Albany")) << "the operator's change is discarded";
    EXPECT_TRUE(shows(s, "Zip  : 12345")) << "the other station's values are shown";
  });
  // Completing again now writes: the stored record is the new reference copy.
  a.term.type("Troy").keys("Ctrl-Enter Esc");
  CITYLIST(a.p);
  // The city comes from the second typing and the ZIP code from the other station, so neither
  // change is lost.
  EXPECT_EQ(places(a), "Troy/NY/12345;");
}

TEST_F(PlacesTest, ARecordDeletedByAnotherStationIsWrittenBackAsNew) {
  add(a, "Albany", "NY", 12201);
  add(a, "Boston", "MA", 2101);
  TestStation b(folder.path(), clock);
  b.open_all();
  a.term.keys("Enter").type("Troy");
  a.term.then([&](const screen::Screen&) {
    // The erase happens while the form on Albany is open, so the form's own buffer is the last
    // copy of NY and 12201.
    b.p.LOCATION().get_recno(1);
    ASSERT_TRUE(b.p.LOCATION().erase());
  });
  a.term.keys("Ctrl-Enter");
  a.term.then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Troy")); });
  a.term.keys("Esc");
  CITYLIST(a.p);
  // Troy comes after Boston in storage order: it was added as a new record, not put back in
  // Albany's old place.
  EXPECT_EQ(places(a), "Boston/MA/2101;Troy/NY/12201;");
}

}  // namespace
}  // namespace koba::candidates
