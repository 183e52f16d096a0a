// The place list and form, and through them the list and form rules every list and form follows.
#include "places/locations.h"

#include <tuple>

#include <gtest/gtest.h>

#include "support/test_station.h"
#include "support/test_folder.h"

namespace koba::places {
namespace {

using frame::row_of;
using frame::shows;

using frame::TestStation;



// Holds one station over its own folder and a fake clock, opened afresh for each test. The keys
// and checks given to a.term are only queued; they run while CITYLIST runs, so a test writes its
// whole script first, ends it with the Esc that closes the list, and calls CITYLIST last.
struct PlacesTest : ::testing::Test {
  store::TestFolder folder;
  platform::FakeClock clock{1'800'000'000'000};
  TestStation a{folder.path(), clock};
  void SetUp() override { a.open_all(); }

  // Goes through the station's own LOC record, so whatever LOC held is overwritten. A failing
  // ASSERT_TRUE returns from this helper only; the test that called it goes on.
  void add(TestStation& s, const char* city, const char* state, store::Long zip) {
    s.p.LOC.City = city;
    s.p.LOC.State = state;
    s.p.LOC.Zip = zip;
    ASSERT_TRUE(s.p.LOCATION().add());
  }
  // Lists the table as "city/state/zip;" in stored order, not city order. The state is not
  // trimmed, so a blank one shows as two spaces, and the ZIP code is a plain number: 01101 reads
  // 1101. LOC is overwritten by the reading.
  std::string places(TestStation& s) {
    std::string out;
    s.p.LOCATION().set_physical();
    while (s.p.LOCATION().next()) {
      out += std::string(s.p.LOC.City.trimmed()) + "/" + s.p.LOC.State.str() + "/" + std::to_string(s.p.LOC.Zip) + ";";
    }
    return out;
  }
};

// No key opens the form here: an empty table makes CITYLIST go to adding by itself. Only the city
// is typed, so the record keeps a blank state and ZIP code 0, which the list draws as 00000.
TEST_F(PlacesTest, EmptyListOpensTheAddFormAndCtrlEnterWritesAtOnce) {
  bool form_shown = false;
  a.term.then([&](const screen::Screen& s) {
    form_shown = shows(s, "Add/Modify/Delete a QTH") && shows(s, "Record will be Added");
  });
  a.term.type("Boston").keys("Ctrl-Enter");  // from the first field: the record is written
  a.term.then([&](const screen::Screen& s) {
    const int r = row_of(s, "Boston");
    ASSERT_GT(r, 0);
    // The city starts at column 4 and the ZIP code at column 30, so 26 columns lie between their
    // starts: the 6 letters of Boston and 20 blanks, the blank state among them.
    EXPECT_NE(s.text(r).find("Boston                    00000"), std::string::npos) << s.text(r);
    // Column 30 serves as the probe for the bar throughout these tests: the bar covers columns 2
    // to 37, so any column in that range would do.
    EXPECT_EQ(s.at(r, 30).attr, screen::kBarAttr) << "the bar is on the record written";
  });
  a.term.keys("Esc");
  CITYLIST(a.p);
  EXPECT_TRUE(form_shown);
  EXPECT_EQ(places(a), "Boston/  /0;");
}

TEST_F(PlacesTest, AddChangeAndDeleteThroughTheList) {
  add(a, "Albany", "NY", 12201);
  // The state is typed as "ma" and stored as MA because its field forces capitals. The city keeps
  // its small letter: this form has no such rule for it, and the capital that ADDCITY makes
  // belongs to the address forms.
  a.term.keys("Ins").type("springfield").keys("Tab").type("ma").keys("Tab").type("01101").keys("Enter");
  // The list is rebuilt on the new record; Enter changes it.
  a.term.then([&](const screen::Screen& s) { EXPECT_EQ(s.at(row_of(s, "springfield"), 30).attr, screen::kBarAttr); });
  a.term.keys("Enter");
  a.term.then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Record will be Changed")); });
  a.term.type("Springfield").keys("Ctrl-Enter");
  // Del on Albany: the confirmation beeps at other keys, Enter deletes.
  a.term.keys("Up Del");
  a.term.then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Press Enter to Delete")); });
  int beeps = 0;
  // The count is taken in a queued step, just before "x" is sent, so that beeps from earlier keys
  // do not matter; the next step then expects exactly one more.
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
  a.term.keys("Del Ctrl-Esc Esc");
  CITYLIST(a.p);
  // All three attempts run in one pass through the list, and its last Esc closes the list. A write
  // by any of them would show here as Troy, as VT or as a missing record.
  EXPECT_EQ(places(a), "Albany/NY/12201;");
}

TEST_F(PlacesTest, LocatorPositionsByCityWithoutRegardToCase) {
  // State and ZIP code are the same for all, so only the city tells the rows apart. In city order
  // they stand Albany, Boston, Salem, Smithfield, Smyrna, Troy; "sm" therefore stops at Smithfield
  // and "smy" at Smyrna.
  for (const char* c : {"Albany", "Smithfield", "Boston", "Smyrna", "Troy", "Salem"}) add(a, c, "XX", 1);
  // Gives the text of the first row that carries the bar at column 30, or an empty string when
  // none does, which makes the searches for a city name below fail.
  auto bar_city = [](const screen::Screen& s) {
    for (int r = 1; r <= screen::kRows; ++r) {
      if (s.at(r, 30).attr == screen::kBarAttr) return s.text(r);
    }
    return std::string();
  };
  a.term.type("sm");
  a.term.then([&](const screen::Screen& s) {
    EXPECT_NE(bar_city(s).find("Smithfield"), std::string::npos);
    EXPECT_TRUE(shows(s, "Lookup City:sm"));
  });
  a.term.type("y");
  a.term.then([&](const screen::Screen& s) { EXPECT_NE(bar_city(s).find("Smyrna"), std::string::npos); });
  a.term.keys("Backspace Backspace Backspace").type("zz");  // after every city: the last one
  a.term.then([&](const screen::Screen& s) { EXPECT_NE(bar_city(s).find("Troy"), std::string::npos); });
  a.term.keys("Down").type("abcdefghijklmnopqrstuvwxyz");  // Down clears the text; 21st character ignored
  // The letters a to t fill the 20 places of the lookup field; the blank after t shows that u was
  // not taken.
  a.term.then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Lookup City:abcdefghijklmnopqrst ")); });
  a.term.keys("Esc");
  CITYLIST(a.p);
}

TEST_F(PlacesTest, PagingAcrossTheFile) {
  // Names run from CityA0 to CityC9: i = 11 gives 'A' + 1 and 1, so CityB1. City order is thus the
  // order of adding, and with eleven rows a page the first page ends at CityB0.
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
  // From CityA0 ten steps reach CityB0 on the last row; the eleventh brings in CityB1 and pushes
  // CityA0 off the top.
  for (int i = 0; i < 11; ++i) a.term.keys("Down");  // scrolls one row past the first page
  a.term.then([&](const screen::Screen& s) {
    EXPECT_FALSE(shows(s, "CityA0"));
    EXPECT_EQ(s.at(row_of(s, "CityB1"), 30).attr, screen::kBarAttr);
  });
  a.term.keys("Esc");
  CITYLIST(a.p);
}

// Both stations open the same folder and so share one table. The second one writes from inside a
// queued step, while the first has its form open with Troy typed but not yet written.
TEST_F(PlacesTest, ChangedByAnotherStationShowsTheOtherStationsValues) {
  add(a, "Albany", "NY", 12201);
  TestStation b(folder.path(), clock);
  b.open_all();
  a.term.keys("Enter").type("Troy");
  // Meanwhile the other station changes the same place.
  a.term.then([&](const screen::Screen&) {
    // Record 1 is Albany, the only one added, and the same record the first station is changing.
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
  // The result joins both changes: Troy from this station's second try, 12345 from the other
  // station, whose values the form took over.
  EXPECT_EQ(places(a), "Troy/NY/12345;");
}

// The bar starts on Albany, first in city order and also record 1, so the form and the other
// station's erase concern the same record.
TEST_F(PlacesTest, ARecordDeletedByAnotherStationIsWrittenBackAsNew) {
  add(a, "Albany", "NY", 12201);
  add(a, "Boston", "MA", 2101);
  TestStation b(folder.path(), clock);
  b.open_all();
  a.term.keys("Enter").type("Troy");
  a.term.then([&](const screen::Screen&) {
    b.p.LOCATION().get_recno(1);
    ASSERT_TRUE(b.p.LOCATION().erase());
  });
  a.term.keys("Ctrl-Enter");
  a.term.then([&](const screen::Screen& s) { EXPECT_TRUE(shows(s, "Troy")); });
  a.term.keys("Esc");
  CITYLIST(a.p);
  // Troy carries NY and 12201, which were never retyped: the whole record held by the form is
  // written, not just the changed field. Boston is untouched.
  EXPECT_EQ(places(a), "Boston/MA/2101;Troy/NY/12201;");
}

}  // namespace
}  // namespace koba::places

namespace koba::places {
namespace {

using frame::Action;
using frame::TestStation;

// The fill-ins over a small table: Springfield in two states, a ZIP code two places share.
struct PlaceFillTest : ::testing::Test {
  store::TestFolder folder;
  platform::FakeClock clock{1'800'000'000'000};
  TestStation a{folder.path(), clock};
  // The order of these six places is the order places() reports them in. The tests count on Albany
  // and Dover each having a city and a ZIP code of their own.
  void SetUp() override {
    a.open_all();
    const store::LocationRecord places[] = {{"Springfield", "MA", 1101}, {"Springfield", "IL", 62701},
                                            {"Albany", "NY", 12201},     {"Burlington", "VT", 5401},
                                            {"South Burlington", "VT", 5401}, {"Dover", "DE", 19901}};
    for (const auto& place : places) {
      a.p.LOC = place;
      ASSERT_TRUE(a.p.LOCATION().add());
    }
  }
  // Sends no keys: it sets the candidate's fields directly and clears both flags, as if a form had
  // just been opened. A test that needs another flag value must set it after this call.
  void type(const char* city, const char* state, store::Long zip) {
    a.p.HAM.City = city;
    a.p.HAM.State = state;
    a.p.HAM.Zip = zip;
    a.p.gLocFilled = 0;
    a.p.gFromHistory = 0;
  }
  // Trims the state as well, unlike places(), so an address with nothing but a ZIP code reads
  // "//5401".
  std::string address() const {
    const store::CandidateRecord& c = a.p.HAM;
    return std::string(c.City.trimmed()) + "/" + std::string(c.State.trimmed()) + "/" + std::to_string(c.Zip);
  }
  std::string places() {
    std::string out;
    a.p.LOCATION().set_physical();
    while (a.p.LOCATION().next()) {
      out += std::string(a.p.LOC.City.trimmed()) + "/" + a.p.LOC.State.str() + "/" + std::to_string(a.p.LOC.Zip) + ";";
    }
    return out;
  }
};

// Each case calls FINDLOCATION as an adding form would. A match replaces all three fields with the
// table's own spelling, which is why "aLBANY" ends as Albany; without a match the typed values
// must stay exactly as they were.
TEST_F(PlaceFillTest, OnlyAnUnambiguousPlaceIsFilledIn) {
  struct Case {
    const char* what;
    FillFrom from;
    const char* city;
    const char* state;
    store::Long zip;
    const char* filled;  // city/state/zip afterwards
  } cases[] = {
      {"a city two places share", FillFrom::City, "Springfield", "", 0, "Springfield//0"},
      {"that city and one state", FillFrom::CityAndState, "springfield", "IL", 0, "Springfield/IL/62701"},
      {"that city and a state neither has", FillFrom::CityAndState, "Springfield", "OH", 0, "Springfield/OH/0"},
      {"a city of its own, in other letters", FillFrom::City, "aLBANY", "", 0, "Albany/NY/12201"},
      {"a ZIP code two places share", FillFrom::Zip, "", "", 5401, "//5401"},
      {"a ZIP code of its own", FillFrom::Zip, "", "", 19901, "Dover/DE/19901"},
      {"a ZIP code whose city differs from the typed one", FillFrom::Zip, "Camden", "", 19901, "Camden//19901"},
      {"a ZIP code whose state differs from the typed one", FillFrom::Zip, "", "NJ", 19901, "/NJ/19901"},
      {"a ZIP code after city and state", FillFrom::Zip, "Troy", "NY", 12201, "Troy/NY/12201"},
      {"a city not in the table", FillFrom::City, "Camden", "", 0, "Camden//0"},
  };
  for (const Case& c : cases) {
    type(c.city, c.state, c.zip);
    const std::string typed = address();
    FINDLOCATION(a.p, c.from, Place::Candidate, Action::Add);
    EXPECT_EQ(address(), c.filled) << c.what;
    // Takes an unchanged address to mean that nothing was filled in. That holds for these cases
    // because each fill-in changes something; a case whose typed address already equals the place
    // found would set gLocFilled to 1 and need its own expectation.
    EXPECT_EQ(a.p.gLocFilled, typed == c.filled ? 0 : 1) << c.what << ": a fill-in is remembered";
  }
  // The configuration switches each way of filling off.
  a.p.DEF.FillFromCity = "N";
  type("Albany", "", 0);
  FINDLOCATION(a.p, FillFrom::City, Place::Candidate, Action::Add);
  // type() has cleared gLocFilled, so the option alone holds the fill-in back: the same city was
  // filled in above while it was on.
  EXPECT_EQ(address(), "Albany//0");
  a.p.DEF.FillFromZip = "N";
  type("", "", 19901);
  FINDLOCATION(a.p, FillFrom::Zip, Place::Candidate, Action::Add);
  EXPECT_EQ(address(), "//19901");
}

TEST_F(PlaceFillTest, OnceAFormWhileAddingUnlessForcedOrAskedByThePrinting) {
  struct Case {
    const char* what;
    Action request;
    store::Byte from_history, loc_filled;
    Lookup lookup;
    bool fills;
  } cases[] = {
      {"adding", Action::Add, 0, 0, Lookup::Ordinary, true},
      {"after a fill-in in the form", Action::Add, 0, 1, Lookup::Ordinary, false},
      {"after a fill from the history", Action::Add, 1, 0, Lookup::Ordinary, false},
      {"changing a record", Action::Change, 0, 0, Lookup::Ordinary, false},
      {"changing for the printing's missing address", Action::Change, 0, kAddressForPrinting, Lookup::Ordinary, true},
      {"forced, after a fill-in, while changing", Action::Change, 1, 1, Lookup::Forced, true},
  };
  for (const Case& c : cases) {
    type("Albany", "", 0);
    // Set after type(), which clears both flags. 255 passes where 1 does not, since only the value
    // 1 means that a fill-in was already made.
    a.p.gFromHistory = c.from_history;
    a.p.gLocFilled = c.loc_filled;
    FINDLOCATION(a.p, FillFrom::City, Place::Candidate, c.request, c.lookup);
    EXPECT_EQ(address(), c.fills ? "Albany/NY/12201" : "Albany//0") << c.what;
  }
  // An examiner's record and a history record are filled the same way.
  a.p.gLocFilled = 0;
  // The last case left both flags at 1, and either would stop the ordinary fill-in for the
  // examiner below.
  a.p.gFromHistory = 0;
  a.p.VES.Zip = 19901;
  FINDLOCATION(a.p, FillFrom::Zip, Place::Examiner, Action::Add);
  EXPECT_EQ(a.p.VES.City.trimmed(), "Dover");
  a.p.VIC.State = "MA";
  a.p.VIC.City = "springfield";
  // The fill-in just made set gLocFilled to 1 again, but this lookup is forced and needs no reset.
  // With no ZIP code and a state typed it goes by city and state, which picks 1101 over the
  // Springfield in IL.
  LOOKUPVICLOC(a.p, Place::HistoryRecord);
  EXPECT_EQ(a.p.VIC.Zip, 1101);
}

TEST_F(PlaceFillTest, ForcedLookupGoesByZipThenStateThenCity) {
  a.p.gLocFilled = 1;
  type("Springfield", "IL", 19901);  // a ZIP code first: with city and state typed it fills nothing
  // The lookup takes one way only and does not fall back: the ZIP code is not 0, so city and state
  // are not tried, although they alone would find 62701, as the next step shows.
  LOOKUPVICLOC(a.p);
  EXPECT_EQ(address(), "Springfield/IL/19901");
  type("springfield", "IL", 0);
  LOOKUPVICLOC(a.p);
  EXPECT_EQ(address(), "Springfield/IL/62701");
  type("albany", "", 0);
  LOOKUPVICLOC(a.p);
  EXPECT_EQ(address(), "Albany/NY/12201");
  a.p.VES.City = "Dover";
  a.p.VES.State.clear();
  a.p.VES.Zip = 0;
  LOOKUPVELOC(a.p);
  EXPECT_EQ(a.p.VES.Zip, 19901);
}

TEST_F(PlaceFillTest, PlacesTypedInFullAreAddedOnce) {
  const std::string before = places();
  // A ZIP code two places share fills nothing; the typed place is added as a third.
  type("Winooski", "VT", 5401);
  // With city and state both typed the fill-in stops before it reads the table, so gLocFilled
  // stays 0 and leave_zip offers the place. add_place then passes the two other places with 5401
  // and, finding no Winooski among them, adds it.
  EXPECT_TRUE(ADDCITY(a.p, Place::Candidate, Action::Add));
  EXPECT_EQ(places(), before + "Winooski/VT/5401;");
  // A new place: its first letter a capital, in the record and in the table.
  type("boston", "MA", 2101);
  EXPECT_TRUE(ADDCITY(a.p, Place::Candidate, Action::Add));
  EXPECT_EQ(address(), "Boston/MA/2101");
  EXPECT_EQ(places(), before + "Winooski/VT/5401;Boston/MA/2101;");
  // Known already (the city in other letters), a ZIP code filled in, a ZIP code 0, a blank
  // state, adding switched off: nothing more is added.
  for (const auto& [city, state, zip] : {std::tuple{"WINOOSKI", "VT", 5401}, {"", "", 19901}, {"Troy", "NY", 0},
                                         {"Troy", "", 12180}}) {
    // They stop at different points: WINOOSKI gets as far as add_place, which finds it in the
    // table; 19901 is filled in as Dover and leave_zip ends there; the two Troys lack a ZIP code
    // or a state, so no new place is offered.
    type(city, state, zip);
    EXPECT_TRUE(ADDCITY(a.p, Place::Candidate, Action::Add)) << city;
  }
  a.p.DEF.AddNewCities = "N";
  type("Troy", "NY", 12180);
  EXPECT_TRUE(ADDCITY(a.p, Place::Candidate, Action::Add));
  EXPECT_EQ(places(), before + "Winooski/VT/5401;Boston/MA/2101;");
  // Changing a record adds nothing, unless the printing asks for the address.
  a.p.DEF.AddNewCities = "Y";
  type("Troy", "NY", 12180);
  // The option is on again, so the request alone stops the adding here.
  EXPECT_TRUE(ADDCITY(a.p, Place::Candidate, Action::Change));
  EXPECT_EQ(places(), before + "Winooski/VT/5401;Boston/MA/2101;");
  type("Troy", "NY", 12180);
  a.p.gLocFilled = kAddressForPrinting;
  EXPECT_TRUE(ADDCITY(a.p, Place::Candidate, Action::Change));
  EXPECT_EQ(places(), before + "Winooski/VT/5401;Boston/MA/2101;Troy/NY/12180;");
}

TEST_F(PlaceFillTest, ACandidateNeedsCityAndStateWhenTheAddressIsRequired) {
  a.p.DEF.RequireAddress = "Y";
  // Queued before ADDCITY is called, because the refusal shows its message inside that call and
  // waits for the Enter.
  a.term.then([](const screen::Screen& sc) { EXPECT_TRUE(frame::shows(sc, "Please Specify City/State.")); });
  a.term.keys("Enter");
  type("Troy", "", 12180);
  EXPECT_FALSE(ADDCITY(a.p, Place::Candidate, Action::Add));
  // Nothing left over means that the message did come up and took the key.
  EXPECT_EQ(a.term.leftover(), "");
  a.p.VES.City = "Troy";
  a.p.VES.State.clear();
  a.p.VES.Zip = 12180;
  EXPECT_TRUE(ADDCITY(a.p, Place::Examiner, Action::Add)) << "an examiner's city and state are not required";
  type("", "", 19901);  // filled from the ZIP code: nothing to ask
  // The fill-in comes before the check for a blank city or state: 19901 brings Dover and DE, so
  // the requirement is met without a message.
  EXPECT_TRUE(ADDCITY(a.p, Place::Candidate, Action::Add));
}

}  // namespace
}  // namespace koba::places
