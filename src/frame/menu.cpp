/*
 * Draws a box of items and runs the operator's choices in a loop. The layout is worked out once
 * from the menu definition, then each pass redraws the bar, reads a key and moves the bar, runs an
 * item or returns. The help topic is shared with the rest of the program, so it is saved on entry
 * and put back on each return from here.
 */
#include "frame/menu.h"

#include <algorithm>

namespace koba::frame {

using screen::Key;

void run_menu(Program& p, const MenuDef& def) {
  screen::Window w(p.screen(), def.rows, def.cols, screen::kMenuAttr, screen::Frame::Double);
  const std::string saved_help = p.help_topic;
  w.put_centred(2, def.title);
  if (def.draw_extra) def.draw_extra(p, w);
  const int n = static_cast<int>(def.items.size());
  std::size_t widest = 0;
  for (const auto& item : def.items) widest = std::max(widest, item.text.size());
  const int first = def.draw_extra ? 5 : 4;
  const int footer_rows = static_cast<int>(def.footer.size());
  const int room = def.rows - 1 - footer_rows - first;
  // Items get a blank line between them only if all fit: 5 items need 2 * 5 - 1 = 9 rows, so a
  // room of 14 gives spacing 2 and a room of 8 gives spacing 1.
  const int spacing = room >= 2 * n - 1 ? 2 : 1;
  const int col = std::max(2, (def.cols - static_cast<int>(widest)) / 2 + 1);
  for (int i = 0; i < footer_rows; ++i) {
    w.put_centred(def.rows - footer_rows + i, def.footer[static_cast<std::size_t>(i)]);
  }
  auto draw_items = [&](int bar) {
    for (int i = 0; i < n; ++i) {
      std::string text = def.items[static_cast<std::size_t>(i)].text;
      text.resize(widest, ' ');
      w.put(first + i * spacing, col, text, i == bar ? screen::kBarAttr : screen::kMenuAttr);
    }
  };
  int bar = 0;
  draw_items(bar);
  if (def.on_shown) def.on_shown(p);
  for (;;) {
    // Set again on each pass, because an item that ran may have left another topic here.
    p.help_topic = def.name;
    draw_items(bar);
    const Key k = p.read_key();
    switch (k.code) {
      case Key::Up:
      case Key::BackTab: bar = (bar + n - 1) % n; break;
      case Key::Down:
      case Key::Tab: bar = (bar + 1) % n; break;
      case Key::Home:
      case Key::PgUp: bar = 0; break;
      case Key::End:
      case Key::PgDn: bar = n - 1; break;
      case Key::CtrlEsc: p.help_topic = saved_help; return;
      case Key::Esc:
        if (!def.is_main) {
          p.help_topic = saved_help;
          return;
        }
        break;
      case Key::CtrlF12:
        if (def.is_main && def.on_ctrl_f12) def.on_ctrl_f12(p);
        break;
      case Key::Enter:
      case Key::CtrlEnter: {
        const MenuItem& item = def.items[static_cast<std::size_t>(bar)];
        if (!item.run) {
          p.help_topic = saved_help;
          return;
        }
        item.run(p);
        break;
      }
      default: p.beep();
    }
  }
}

}  // namespace koba::frame
