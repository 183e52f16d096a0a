#include "examiners/vec_list.h"

#include <fmt/format.h>

#include "platform/dates.h"
#include "platform/formats.h"

namespace koba::examiners {

using frame::Program;

// Box rows 1 to 16, columns 1 to 36; title row 2 col 14; twelve rows 4..15; name at col 3;
// the bar over columns 2 to 35.
frame::BrowseDef vec_list() {
  return {
      .file = store::FileId::VecList,
      .key = 1,
      .rows = 16,
      .cols = 36,
      .title = "Select VEC",
      .title_col = 14,
      .first_row = 4,
      .page_rows = 12,
      .bar_col = 2,
      .bar_width = 34,
      .draw_row = [](frame::Browse& b, int row) { b.window().put(row, 3, b.p.VEC.Name.str()); },
      .update =
          [](Program& p, frame::Action) {
            p.beep();
            return frame::Ended::Abandoned;
          },
      // Supplied and only read.
      .can_insert = false,
      .can_change = false,
      .can_delete = false,
      .start_at_buffer = true,
      .help = "VECLIST",
  };
}

bool VECLIST(Program& p) {
  const frame::BrowseDef d = vec_list();
  return frame::choose_from(p, d);
}

// Box 18 x 76: rows 7 to 16 list the fifty entries five to a line, each "  nn) CALL  /F"
// (14 characters, the line's first two blanks dropped) from column 7; the prompt on row 17.
void SHOW_VES(Program& p, const store::SessionRecord& s) {
  screen::Window w(p.screen(), 18, 76, screen::kMenuAttr, screen::Frame::Double);
  w.put(2, 16, "VE's logged as attending session");
  w.put(2, 49, platform::format_date_short(s.Date));
  w.put(2, 57, ":");
  w.put(2, 58, s.Letter.str());
  for (int line = 0; line < 10; ++line) {
    std::string text;
    for (int i = 0; i < 5; ++i) {
      const auto n = static_cast<std::size_t>(line * 5 + i);
      text += fmt::format("  {:2d}) {}/{}", n + 1, s.VeCall[n].str(), s.VeFlag[n].str());
    }
    w.put(7 + line, 7, text.substr(2));
  }
  w.put(17, 25, "Press any key to continue");
  (void)p.read_key();
}

}  // namespace koba::examiners
