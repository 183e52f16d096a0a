#include "candidates/locations.h"

#include "platform/formats.h"

namespace koba::candidates {

using frame::Program;

// ---- "List of Known QTH's" ----
// Box 20 x 38. Title row 2 col 10; heads row 4 col 4; eleven rows 5..15; lookup row 16;
// key help rows 18 and 19.
frame::BrowseDef city_list(Program&) {
  frame::BrowseDef d;
  d.file = store::FileId::Location;
  d.key = 2;  // LOC:KEY2, city order
  d.rows = 20;
  d.cols = 38;
  d.title = "List of Known QTH's";
  d.title_col = 10;
  d.texts = {{4, 4, "City                State  Zip"},
             {16, 4, "Lookup City:"},
             {18, 5, "Ins to Insert   Del to Delete"},
             {19, 12, "Enter to Modify"}};
  d.first_row = 5;
  d.page_rows = 11;
  d.bar_col = 2;
  d.bar_width = 36;
  d.draw_row = [](frame::Browse& b, int row) {
    b.window().put(row, 4, platform::pad_text(b.p.LOC.City.view(), 20));
    b.window().put(row, 26, b.p.LOC.State.str());
    b.window().put(row, 30, platform::format_zip(b.p.LOC.Zip));
  };
  d.locator = frame::BrowseDef::Locator{16, 16, 20, [](Program& p, std::string_view text) { p.LOC.City = text; }};
  d.update = CITYFORM;
  d.help = "CITYLIST";
  return d;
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

void CITYFORM(Program& p) {
  const frame::FormDef d = city_form(p);
  frame::run_form(p, d);
}

void FINDLOCATION(Program&, int, int) {}
void ADDCITY(Program&, int) {}
void LOOKUPVELOC(Program&) {}

}  // namespace koba::candidates
