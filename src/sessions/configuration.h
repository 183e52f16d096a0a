// Configurations: the list "Configuration Selection" (CONFIGURE, behind GETDEFAULTS), its
// update procedure (SETDEFAULTS) and the three chained pages of the configuration form:
// "Session Defaults" (SESDEFS), "Session Options" (SESOPTS), "Printer Defaults" (LPTOPTS).
//
// Ctrl-Enter in the list makes the highlighted configuration the active one; a completed add
// or change makes the edited configuration active; a delete leaves the active one; the last
// configuration cannot be deleted (message 30). The switch of the active record runs under the
// file lock, and leaves exactly one record marked active.
#pragma once
#include "frame/browse.h"
#include "frame/form.h"
#include "frame/program.h"

namespace koba::sessions {

void GETDEFAULTS(frame::Program& p);
void CONFIGURE(frame::Program& p);
void SETDEFAULTS(frame::Program& p);
void SESDEFS(frame::Program& p);
void SESOPTS(frame::Program& p);
void LPTOPTS(frame::Program& p);

// Makes the configuration last read or written (the buffer's record) the active one.
void make_active(frame::Program& p);

// The layouts, for the list and form machinery (and their tests).
[[nodiscard]] frame::BrowseDef configuration_list(frame::Program& p);
[[nodiscard]] frame::FormDef session_defaults_page(frame::Program& p);
[[nodiscard]] frame::FormDef session_options_page(frame::Program& p);
[[nodiscard]] frame::FormDef printer_defaults_page(frame::Program& p);

// " Set date/time ": the date (01/01/1980 to 12/31/2050) and time the program works with.
void SHOWDT(frame::Program& p);
inline constexpr std::string_view kClockKept =
    "The computer's clock was not set; Koba uses these instead.";

}  // namespace koba::sessions
