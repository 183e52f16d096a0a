/*
 * Describes the menus as constant tables and opens them on demand. An entry point passes its own
 * name to open, which finds the row, checks what the menu needs, turns the row into a
 * frame::MenuDef and hands that to frame::run_menu. Some items have another entry point as their
 * procedure, and that is how the tables form a tree. An item's need is checked when it is chosen,
 * apart from the check on the menu holding it, because the current session can change while a menu
 * is open.
 */
#include "app/menu_tree.h"

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/debug_menu.h"
#include "candidates/candidate_lists.h"
#include "candidates/phone_list.h"
#include "certificates/form_lists.h"
#include "elements/counts.h"
#include "examiners/attending.h"
#include "examiners/letters.h"
#include "examiners/register.h"
#include "exchange/backup.h"
#include "exchange/filing.h"
#include "exchange/session_transfer.h"
#include "fees/refunds.h"
#include "frame/messages.h"
#include "frame/startup.h"
#include "frame/working_files.h"
#include "grading/element_status.h"
#include "grading/update_status.h"
#include "history/candidate_history.h"
#include "history/merge.h"
#include "places/locations.h"
#include "platform/dates.h"
#include "prereg/preregistration.h"
#include "reports/roster.h"
#include "reports/session_report.h"
#include "reports/sign_off.h"
#include "sessions/configuration.h"
#include "sessions/session_form.h"
#include "sessions/session_list.h"
#include "slots/slot_screen.h"

namespace koba::app {

using frame::Program;

namespace {

// What a menu or an item needs before it opens.
enum class Needs : std::uint8_t {
  Nothing,
  // The working files are shared by every station, so the station first makes sure they still
  // hold its session (another station may have chosen, cleared or merged one meanwhile); if not,
  // it takes over theirs and the item does not run.
  WorkingFiles,
  // The same, and a current session: "Select a session first." otherwise.
  Session,
};

using Procedure = void (*)(Program&);

struct Item {
  std::string_view label;  // as the menu shows it, blanks included
  Procedure run;           // none: the item leaves the menu (" Exit ")
  // An item that leaves this out runs unchecked, so one that works on the current session must
  // state its need here.
  Needs needs = Needs::Nothing;
};

// Views and spans own nothing: they point at literals and at the item arrays below, which last as
// long as the program. A new menu needs its item array declared before kMenus.
struct Menu {
  std::string_view name;  // the menu's procedure, also its help topic
  int rows = 0, cols = 0;
  std::string_view title;
  // With one line given, the second view stays empty and def_of drops it.
  std::array<std::string_view, 2> footer{};  // one line, or two
  std::span<const Item> items;
  Needs needs = Needs::Nothing;
  // The main menu's own: its version line, KOBA_INIT once it is shown, and Ctrl-F12.
  bool is_main = false;
  // These three hooks are null unless a row sets them, and def_of then leaves the MenuDef's own
  // default in place.
  void (*draw_extra)(Program&, screen::Window&) = nullptr;
  Procedure on_shown = nullptr;
  Procedure on_ctrl_f12 = nullptr;
};

// The version starts at column 18 and the date at 25, so seven characters fit between them; a
// longer version would run into the date.
void draw_version(Program& p, screen::Window& w) {
  w.put(3, 10, "Version");
  w.put(3, 18, p.gVersion.str());
  w.put(3, 25, "(" + platform::format_date_short(p.gRelDate) + ")");
}

// With gDebugMenu at zero the key does nothing. The test is made here, not in DBGMENU.
void open_debug_menu(Program& p) {
  if (p.gDebugMenu != 0) DBGMENU(p);
}

constexpr Item kMainItems[] = {
    {" Session Activities ", SESSMENU},
    {"  Pre-Session Activities ", PRESESSION},
    {" Post-Session Activities", POSTSESSION},
    {" Maintenance ", MAINTAIN},
    {" Import/Export/Sort ", IMEXPORT},
    {" Exit ", nullptr},
};
// The items repeat the menu's own need because another station may clear or replace the session
// while this menu is up. MISCMENU is left without one: its backups and clock setting ask for no
// session, and its other items state theirs.
constexpr Item kSessionItems[] = {
    {" Update Candidate Status ", grading::UPDATELIST, Needs::Session},
    {" Register Candidate ", candidates::VICTIMLIST, Needs::Session},
    {" Pre-Registration File ", prereg::PREREGFILE, Needs::Session},
    {" Element Status ", grading::ELEMSTAT, Needs::Session},
    {" Miscellaneous Stuff ", MISCMENU},
    {" Print CSCE's and 610's", certificates::CSCE610RPTS, Needs::Session},
    {" Candidates Owed Refunds ", fees::REFUNDLIST, Needs::Session},
    {" Attending VE's", examiners::ATTENDVELIST, Needs::Session},
};
// None of these may need a session, since this is where one is selected: with gSesDate at 0 the
// operator could otherwise never get started.
constexpr Item kPreSessionItems[] = {
    {" Define/Select Session ", sessions::RESTSESSION},
    {" Configuration ", sessions::GETDEFAULTS},
    {" Generate VE Invite List", examiners::VECOMEPLEASE},
};
constexpr Item kPostSessionItems[] = {
    {" Print Candidate Roster ", reports::PRINTROSTER0, Needs::Session},
    {" Print Test Session Report ", reports::PRINTESTSUM, Needs::Session},
    {" Update Phone Numbers ", candidates::PHONELIST, Needs::Session},
    {" FCC Data Generation ", exchange::GEN1FCCDATA, Needs::Session},
    {" Generate VE/Candidate Thank You List ", examiners::THANKYOUS, Needs::Session},
    {" Merge Active Session ", history::MERGESESSION, Needs::Session},
};
constexpr Item kMiscItems[] = {
    {" Backup Session Data ", exchange::BACKPARTIAL},
    {"Backup All Databases ", exchange::BACKFULL},
    {" Set date/time ", sessions::SHOWDT},
    {" Recompute Session Counts ", elements::UNFUBAR, Needs::Session},
    {" Open/Close Code Slots ", slots::CODESLOTMNT, Needs::Session},
};
constexpr Item kMaintenanceItems[] = {
    {" Full Candidate Database ", history::GLOVICTIMS},
    {" VE Database ", examiners::VELIST},
    {" Recalc VE Session Counts ", examiners::VECOUNTS},
    {" Generate VE Sign Off List ", reports::SIGNEDLIST},
    {" Location Database ", places::CITYLIST},
    {" Clear Current Session ", sessions::CLEARSESSION},
};
// Only the export of the current session depends on there being one.
constexpr Item kImportExportItems[] = {
    {" Import A Session ", exchange::IMPORTWHAT},
    {" Export Current Session ", exchange::EXPORTCRRNT, Needs::Session},
    {" Export A Session ", exchange::EXPORTSESS},
    {" Purge Sessions ", history::PURGESESSION},
    {" Sort Database Files ", exchange::SORTFILES},
    {" Generate FCC filing data ", exchange::GENMULTFCC},
};
// WorkingFiles rather than Session: these also run when gSesDate is 0, as long as the station
// agrees with the working files.
constexpr Item kDebugItems[] = {
    {" Toggle status line updates ", DBGPROC0},
    {" Set all CSCE's/610'S to N ", DBGPROC1, Needs::WorkingFiles},
    {" Set all Printed to Yes ", DBGPROC5, Needs::WorkingFiles},
    {" Set all Completed to N ", DBGPROC2, Needs::WorkingFiles},
    {" Clear code slot definitions ", DBGPROC3, Needs::WorkingFiles},
    {" Uncomplete Session ", DBGPROC4, Needs::WorkingFiles},
};

// The menu tree, as the screens show it.
constexpr Menu kMenus[] = {
    {.name = "MAIN", .rows = 20, .cols = 42, .title = "Koba", .footer = {"Enter to Select    Control-ESC to Exit"},
     .items = kMainItems, .is_main = true, .draw_extra = draw_version, .on_shown = frame::KOBA_INIT,
     .on_ctrl_f12 = open_debug_menu},
    {.name = "SESSMENU", .rows = 21, .cols = 30, .title = "Session Activities", .footer = {"Enter to Select"},
     .items = kSessionItems, .needs = Needs::Session},
    {.name = "PRESESSION", .rows = 13, .cols = 30, .title = "Pre-Session Activities", .footer = {"Enter to Select"},
     .items = kPreSessionItems},
    {.name = "POSTSESSION", .rows = 19, .cols = 40, .title = "Post Session Activities",
     .footer = {"Enter to Select      Esc to Exit"}, .items = kPostSessionItems, .needs = Needs::Session},
    {.name = "MISCMENU", .rows = 17, .cols = 30, .title = "Miscellaneous Functions", .footer = {"Enter to Select"},
     .items = kMiscItems},
    {.name = "MAINTAIN", .rows = 19, .cols = 40, .title = "Maintenance Functions",
     .footer = {"Enter to Select          Esc to Exit"}, .items = kMaintenanceItems},
    {.name = "IMEXPORT", .rows = 19, .cols = 32, .title = "Import/Export/Sort", .footer = {"Enter to Select  Esc to Exit"},
     .items = kImportExportItems},
    {.name = "DBGMENU", .rows = 19, .cols = 32, .title = "Debug Type Stuff", .footer = {"Boy, Am I sneaky,", "or what?"},
     .items = kDebugItems},
};

// Whether what the menu or item needs is there; if not, the operator was told.
bool ready(Program& p, Needs needs) {
  if (needs == Needs::Nothing) return true;
  // This comes before the date test because it can take over another station's session and so
  // change gSesDate; tested earlier, the date could be out of date.
  if (!frame::ensure_working_session(p)) return false;
  if (needs == Needs::Session && p.gSesDate == 0) {
    frame::ERRPROC(p, frame::Msg::SelectSessionFirst);
    return false;
  }
  return true;
}

// The reference points into kMenus, so it stays valid after the call. Names must match exactly,
// including case.
const Menu& menu(std::string_view name) {
  for (const Menu& m : kMenus) {
    if (m.name == name) return m;
  }
  // Reached only when a name has no row in kMenus, which is a mistake in the program and not
  // something the operator can cause.
  throw std::logic_error("no menu " + std::string(name));
}

// Copies the texts into strings, so the result does not depend on the table's views.
frame::MenuDef def_of(const Menu& m) {
  frame::MenuDef d{.name = std::string(m.name), .rows = m.rows, .cols = m.cols, .title = std::string(m.title)};
  for (std::string_view line : m.footer) {
    if (!line.empty()) d.footer.emplace_back(line);
  }
  for (const Item& item : m.items) {
    frame::MenuItem shown{std::string(item.label), nullptr};
    // A null procedure is passed on as an empty run, which marks the item that leaves the menu;
    // wrapping it would make " Exit " call a null pointer.
    if (item.run != nullptr) {
      // The need is tested at each choice, not when the menu is built. Choosing " Register
      // Candidate " with gSesDate 0 shows the message and returns without calling VICTIMLIST.
      shown.run = [run = item.run, needs = item.needs](Program& p) {
        if (ready(p, needs)) run(p);
      };
    }
    d.items.push_back(std::move(shown));
  }
  d.is_main = m.is_main;
  if (m.draw_extra != nullptr) d.draw_extra = m.draw_extra;
  if (m.on_shown != nullptr) d.on_shown = m.on_shown;
  if (m.on_ctrl_f12 != nullptr) d.on_ctrl_f12 = m.on_ctrl_f12;
  return d;
}

void open(Program& p, std::string_view name) {
  const Menu& m = menu(name);
  // If the need is not met the menu is not shown, and the caller is not told. MAIN needs nothing,
  // so it opens before KOBA_INIT has run.
  if (ready(p, m.needs)) frame::run_menu(p, def_of(m));
}

}  // namespace

// Makes no check of needs and takes no Program, so a layout can be examined without a running
// station. An unknown name throws.
frame::MenuDef menu_def(const std::string& name) { return def_of(menu(name)); }

// Each name here must equal a .name in kMenus; a mismatch still compiles and throws only when that
// menu is opened.
void MAIN(Program& p) { open(p, "MAIN"); }
void SESSMENU(Program& p) { open(p, "SESSMENU"); }
void PRESESSION(Program& p) { open(p, "PRESESSION"); }
void POSTSESSION(Program& p) { open(p, "POSTSESSION"); }
void MISCMENU(Program& p) { open(p, "MISCMENU"); }
void MAINTAIN(Program& p) { open(p, "MAINTAIN"); }
void IMEXPORT(Program& p) { open(p, "IMEXPORT"); }
void DBGMENU(Program& p) { open(p, "DBGMENU"); }

}  // namespace koba::app
