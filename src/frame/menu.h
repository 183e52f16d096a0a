// Menus: a framed box of items with a highlight bar. Up and Down (also Tab, Shift-Tab, Home
// and End) move the bar, Enter runs the item and shows the menu again with the same item
// highlighted. Ctrl-Esc leaves; Esc leaves too, except on the main menu. The main menu's
// " Exit " item leaves the program; Ctrl-F12 there opens the debug menu.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "frame/program.h"

namespace koba::frame {

struct MenuItem {
  std::string text;
  std::function<void(Program&)> run;  // none: the item leaves the menu (" Exit ")
};

struct MenuDef {
  std::string name;  // the menu's procedure name, also its help topic
  int rows = 0, cols = 0;
  std::string title;
  std::vector<std::string> footer;
  std::vector<MenuItem> items;
  bool is_main = false;
  // Extra lines drawn under the title (the main menu's version line).
  std::function<void(Program&, screen::Window&)> draw_extra;
  // Runs right after the menu is first shown (KOBA_INIT on the main menu).
  std::function<void(Program&)> on_shown;
  // Ctrl-F12 on the main menu.
  std::function<void(Program&)> on_ctrl_f12;
};

void run_menu(Program& p, const MenuDef& def);

}  // namespace koba::frame
