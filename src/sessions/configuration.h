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

// GETDEFAULTS: the list, then the active configuration read into DEF afresh.
void GETDEFAULTS(frame::Program& p);
// The list works on a record of its own; the update procedure and the pages edit the list's
// record `listed`.
void CONFIGURE(frame::Program& p);
frame::Ended SETDEFAULTS(frame::Program& p, store::DefaultsRecord& listed, frame::Action request);
frame::Ended SESDEFS(frame::Program& p, store::DefaultsRecord& listed, frame::Action request);
frame::Ended SESOPTS(frame::Program& p, store::DefaultsRecord& listed, frame::Action request);
frame::Ended LPTOPTS(frame::Program& p, store::DefaultsRecord& listed, frame::Action request);

// Makes the configuration last read or written the active one; false when its step failed.
[[nodiscard]] bool make_active(frame::Program& p);

// The layouts, for the list and form machinery (and their tests).
[[nodiscard]] frame::BrowseDef configuration_list(store::DefaultsRecord& listed);
[[nodiscard]] frame::FormDef session_defaults_page(store::DefaultsRecord& d);
[[nodiscard]] frame::FormDef session_options_page(store::DefaultsRecord& d);
// Printer Defaults offers for each document the ports, its text file, its PDF and the spooler's
// queues ("@Office"), all as choices, so that no typed name can become an output.
[[nodiscard]] frame::FormDef printer_defaults_page(store::DefaultsRecord& d, const std::vector<std::string>& queues);
inline constexpr std::string_view kQueuesFound = "Space also offers the .PDF and the queues";
inline constexpr std::string_view kNoQueues = "Space also offers the .PDF; the spooler names no queues.";
inline constexpr std::size_t kQueuesWidth = 68;

// " Set date/time ": the date (01/01/1980 to 12/31/2050) and time the program works with.
void SHOWDT(frame::Program& p);
inline constexpr std::string_view kClockKept =
    "The computer's clock was not set; Koba uses these instead.";

}  // namespace koba::sessions
