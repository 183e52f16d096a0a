// The places table LOCATION.DAT: the list "List of Known QTH's" (CITYLIST) and the form
// "Add/Modify/Delete a QTH" (CITYFORM), reached from the maintenance menu, and the fill-ins that
// complete the addresses of candidates and examiners from it.
#pragma once
#include <cstdint>
#include <optional>

#include "frame/browse.h"
#include "frame/form.h"
#include "frame/program.h"

namespace koba::places {

void CITYLIST(frame::Program& p);
frame::Ended CITYFORM(frame::Program& p, frame::Action request);

// The fill-ins of city, state and ZIP code from the places table, into the record named: the
// candidate (HAM), the examiner (VES) or a history record (VIC).
//
// A fill-in uses only a place that is unambiguous: by city the one place with that city; by city
// and state the one place with that city and state; by ZIP code (when city and state are not both
// typed) the one place with that ZIP code, unless a typed city or state says otherwise. Cities
// compare without regard to case, states exactly. The chosen place replaces city, state and ZIP
// code. An ordinary fill-in acts once per form, not after the candidate was filled from the
// history (gFromHistory), and only while the form adds its record (`request`, the form's), or
// while gLocFilled is 255 (the printing asks for a missing address); a forced lookup always acts
// (its request is not looked at). The options DEF:FillFromCity and DEF:FillFromZip ("N": off)
// apply to both.
enum class Place : std::uint8_t { Candidate, Examiner, HistoryRecord };
// The field just left, whose value the fill-in goes by.
enum class FillFrom : std::uint8_t { City, CityAndState, Zip };
// An ordinary fill-in, or the forced lookup of Alt-L.
enum class Lookup : std::uint8_t { Ordinary, Forced };
// gLocFilled while the printing has the registration form complete a missing address.
inline constexpr store::Byte kAddressForPrinting = 255;
void FINDLOCATION(frame::Program& p, FillFrom from, Place record, frame::Action request,
                  Lookup lookup = Lookup::Ordinary);
// When the ZIP field is left: the fill-in by ZIP code; then, for a candidate while
// DEF:RequireAddress is "Y", a blank city or state is refused with message 9 (false: the cursor
// stays on the ZIP code; always true for the other records); then a place typed in full whose
// city, state and ZIP code are not yet known is added to the table (unless DEF:AddNewCities is
// "N"), with the city's first letter made a capital in the record too. Same gating as the
// ordinary fill-in, except that a fill-in made earlier in the form does not stop it.
bool ADDCITY(frame::Program& p, Place record, frame::Action request);
// ADDCITY without a screen: the fill-in by ZIP code made in the record, then what leaving the
// ZIP code decides, a refusal (message 9) or a new place to add (its city's first letter already
// made a capital in the record).
struct ZipLeft {
  bool refused = false;
  std::optional<store::LocationRecord> new_place;
};
[[nodiscard]] ZipLeft leave_zip(frame::Program& p, Place record, frame::Action request);
// Inside the caller's step: adds the place unless a place of the same city (in any letters),
// state and ZIP code is known by now.
[[nodiscard]] frame::Step add_place(frame::Program& p, const store::LocationRecord& place);
// Alt-L: the forced lookup by ZIP code when there is one, else by city and state when a state
// is typed, else by city.
void LOOKUPVICLOC(frame::Program& p, Place record = Place::Candidate);
void LOOKUPVELOC(frame::Program& p);

// The layouts, for the list and form machinery (and their tests).
[[nodiscard]] frame::BrowseDef city_list(frame::Program& p);
[[nodiscard]] frame::FormDef city_form(frame::Program& p);

}  // namespace koba::places
