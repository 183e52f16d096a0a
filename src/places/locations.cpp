#include "places/locations.h"

#include <algorithm>
#include <optional>

#include "frame/messages.h"
#include "frame/write.h"
#include "platform/formats.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace koba::places {

using frame::Program;
using screen::Key;

// ---- "List of Known QTH's" ----
// Box 20 x 38. Title row 2 col 10; heads row 4 col 4; eleven rows 5..15; lookup row 16;
// key help rows 18 and 19.
frame::BrowseDef city_list(Program&) {
  return {
      .file = store::FileId::Location,
      .key = 2,  // LOC:KEY2, city order
      .rows = 20,
      .cols = 38,
      .title = "List of Known QTH's",
      .title_col = 10,
      .texts = {{4, 4, "City                State  Zip"}, {16, 4, "Lookup City:"}},
      .first_row = 5,
      .page_rows = 11,
      .bar_col = 2,
      .bar_width = 36,
      .draw_row =
          [](frame::Browse& b, int row) {
            b.window().put(row, 4, platform::pad_text(b.p.LOC.City.view(), 20));
            b.window().put(row, 26, b.p.LOC.State.str());
            b.window().put(row, 30, platform::format_zip(b.p.LOC.Zip));
          },
      .update = CITYFORM,
      .locator = frame::BrowseDef::Locator{16, 16, 20, [](Program& p, std::string_view text) { p.LOC.City = text; }},
      .keys = {{Key::Ins, {18, 5, "Ins to Insert"}},
               {Key::Del, {18, 21, "Del to Delete"}},
               {Key::Enter, {19, 12, "Enter to Modify"}}},
      .help = "CITYLIST",
  };
}

void CITYLIST(Program& p) {
  const frame::BrowseDef d = city_list(p);
  frame::run_browse(p, d);
}

// ---- "Add/Modify/Delete a QTH" ----
// Box 10 x 36. Title row 2 col 8; fields at col 13 on rows 4 to 6; message line row 8 col 4.
frame::FormDef city_form(Program& p) {
  frame::FormDef d;
  d.file = store::FileId::Location;
  d.rows = 10;
  d.cols = 36;
  d.title = "Add/Modify/Delete a QTH";
  d.title_col = 8;
  d.message_row = 8;
  d.message_col = 4;
  d.help = "CITYFORM";
  d.fields = {
      {.name = "City", .label = {"City :", 4, 6}, .at = {4, 13}, .binding = frame::text_field(p.LOC.City), .help = "QTHCITY"},
      {.name = "State", .label = {"State:", 5, 6}, .at = {5, 13}, .binding = frame::text_field(p.LOC.State, 2, frame::Case::Upper), .help = "QTHSTATE"},
      {.name = "Zip", .label = {"Zip  :", 6, 6}, .at = {6, 13}, .binding = frame::zip_field(p.LOC.Zip), .help = "QTHZIP"},
  };
  return d;
}

frame::Ended CITYFORM(Program& p, frame::Action request) {
  const frame::FormDef d = city_form(p);
  return frame::run_form(p, d, request);
}

// ---- the fill-ins ----

namespace {

// The address fields of the record a fill-in completes.
struct Address {
  store::Str<20>& city;
  store::Str<2>& state;
  store::Long& zip;
};
Address address_of(Program& p, Place record) {
  switch (record) {
    case Place::Examiner: return {p.VES.City, p.VES.State, p.VES.Zip};
    case Place::HistoryRecord: return {p.VIC.City, p.VIC.State, p.VIC.Zip};
    case Place::Candidate: break;
  }
  return {p.HAM.City, p.HAM.State, p.HAM.Zip};
}

// City names compare without regard to case, as the places' city key does.
bool same_city(const store::Str<20>& a, const store::Str<20>& b) {
  return platform::same_ignoring_case(a.trimmed(), b.trimmed());
}

bool option_off(const store::Flag& option) { return option == "N"; }

// Whether the ordinary (not forced) fill-ins may act in a form with this request.
bool fill_ins_allowed(const Program& p, frame::Action request) {
  if (p.gFromHistory == 1) return false;
  return p.gLocFilled == kAddressForPrinting || request == frame::Action::Add;
}

// The one place the typed address points to, if there is one, read through a record of its own.
std::optional<store::LocationRecord> unambiguous_place(Program& p, FillFrom from, const store::Str<20>& city,
                                                       const store::Str<2>& state, store::Long zip) {
  store::OwnRecord<store::LocationRecord> place(p.store, store::FileId::Location);
  const store::LocationRecord& read = place.record;
  store::RecordFile& places = place.file;
  std::optional<store::LocationRecord> found;
  switch (from) {
    case FillFrom::City: {  // the first place at or after the city, if the next has another city
      if (option_off(p.DEF.FillFromCity) || city.blank()) return {};
      place.record.City = city;
      places.set(2);
      if (!places.next() || !same_city(read.City, city)) return {};
      found = read;
      if (places.next() && same_city(read.City, city)) return {};
      return found;
    }
    case FillFrom::CityAndState: {  // the one place with that city that has the state
      if (option_off(p.DEF.FillFromCity) || state.blank() || city.blank()) return {};
      place.record.City = city;
      places.set(2);
      while (places.next() && same_city(read.City, city)) {
        if (!(read.State == state)) continue;
        if (found) return {};
        found = read;
      }
      return found;
    }
    case FillFrom::Zip: {  // when city and state are not both typed
      if (option_off(p.DEF.FillFromZip) || zip <= 0 || (!city.blank() && !state.blank())) return {};
      place.record.Zip = zip;
      places.set(1);
      if (!places.next() || read.Zip != zip) return {};
      found = read;
      if (places.next() && read.Zip == zip) return {};
      if (!city.blank() && !same_city(found->City, city)) return {};
      if (!state.blank() && !(found->State == state)) return {};
      return found;
    }
  }
  return {};
}

}  // namespace

void FINDLOCATION(Program& p, FillFrom from, Place record, frame::Action request, Lookup lookup) {
  if (lookup == Lookup::Ordinary && (p.gLocFilled == 1 || !fill_ins_allowed(p, request))) return;
  Address a = address_of(p, record);
  const std::optional<store::LocationRecord> place = unambiguous_place(p, from, a.city, a.state, a.zip);
  if (!place) return;
  a.city = place->City;
  a.state = place->State;
  a.zip = place->Zip;
  p.gLocFilled = 1;
}

ZipLeft leave_zip(Program& p, Place record, frame::Action request) {
  if (!fill_ins_allowed(p, request)) return {};
  FINDLOCATION(p, FillFrom::Zip, record, request);
  if (p.gLocFilled == 1) return {};
  Address a = address_of(p, record);
  if (record == Place::Candidate && (a.city.blank() || a.state.blank()) && p.DEF.RequireAddress == "Y") {
    return {.refused = true};
  }
  if (option_off(p.DEF.AddNewCities) || a.city.blank() || a.state.blank() || a.zip == 0) return {};
  {
    const std::string city(a.city.trimmed());
    const std::size_t first = platform::front_char(city).bytes;
    a.city = platform::upper(std::string_view(city).substr(0, first)) + city.substr(first);
  }
  return {.new_place = store::LocationRecord{a.city, a.state, a.zip}};
}

frame::Step add_place(Program& p, const store::LocationRecord& typed) {
  store::OwnRecord<store::LocationRecord> place(p.store, store::FileId::Location);
  const store::LocationRecord& read = place.record;
  store::RecordFile& places = place.file;
  place.record.Zip = typed.Zip;
  places.set(1);
  while (places.next() && read.Zip == typed.Zip) {
    if (same_city(read.City, typed.City) && read.State == typed.State) return frame::written();
  }
  if (places.error() != store::Err::NotAvailable && places.error() != store::Err::None) return frame::failed(places);
  place.record = typed;
  return frame::checked(places.add(), places);
}

bool ADDCITY(Program& p, Place record, frame::Action request) {
  const ZipLeft z = leave_zip(p, record, request);
  if (z.refused) {
    frame::ERRPROC(p, frame::Msg::SpecifyCityState);
    return false;
  }
  // Looked for and added in one step, so that two stations typing the same new place add it once.
  if (z.new_place) (void)frame::write_step(p, [&]() -> frame::Step { return add_place(p, *z.new_place); });
  return true;
}

void LOOKUPVICLOC(Program& p, Place record) {
  const Address a = address_of(p, record);
  if (a.zip != 0) {
    FINDLOCATION(p, FillFrom::Zip, record, frame::Action::Done, Lookup::Forced);
  } else if (!a.state.blank()) {
    FINDLOCATION(p, FillFrom::CityAndState, record, frame::Action::Done, Lookup::Forced);
  } else if (!a.city.blank()) {
    FINDLOCATION(p, FillFrom::City, record, frame::Action::Done, Lookup::Forced);
  }
}

void LOOKUPVELOC(Program& p) { LOOKUPVICLOC(p, Place::Examiner); }

}  // namespace koba::places
