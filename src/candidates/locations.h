// The places table LOCATION.DAT: the list "List of Known QTH's" (CITYLIST) and the form
// "Add/Modify/Delete a QTH" (CITYFORM), reached from the maintenance menu.
#pragma once
#include "frame/browse.h"
#include "frame/form.h"
#include "frame/program.h"

namespace koba::candidates {

void CITYLIST(frame::Program& p);
void CITYFORM(frame::Program& p);

// The fill-ins of city, state and ZIP code from the places table, called by the registration
// forms: field 1 city, 2 state, 3 ZIP code; record 1 candidate, 2 examiner (negative: forced).
// They arrive with the fill-in rules; until then they leave the record as typed.
void FINDLOCATION(frame::Program& p, int field, int record);
void ADDCITY(frame::Program& p, int record);
void LOOKUPVELOC(frame::Program& p);

// The layouts, for the list and form machinery (and their tests).
[[nodiscard]] frame::BrowseDef city_list(frame::Program& p);
[[nodiscard]] frame::FormDef city_form(frame::Program& p);

}  // namespace koba::candidates
