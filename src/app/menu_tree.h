// The menu tree: one table of the menus, each binding its items' labels to their procedures
// (and saying which need the current session), from which the menus are drawn.
#pragma once
#include "frame/menu.h"
#include "frame/program.h"

namespace koba::app {

void MAIN(frame::Program& p);
void SESSMENU(frame::Program& p);
void PRESESSION(frame::Program& p);
void POSTSESSION(frame::Program& p);
void MISCMENU(frame::Program& p);
void MAINTAIN(frame::Program& p);
void IMEXPORT(frame::Program& p);
void DBGMENU(frame::Program& p);

// The menus' layouts, for the tests.
[[nodiscard]] frame::MenuDef menu_def(const std::string& name);

}  // namespace koba::app
