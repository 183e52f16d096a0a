#include "app/menu_tree.h"

#include "app/debug_menu.h"
#include "candidates/locations.h"
#include "examiners/attending.h"
#include "examiners/register.h"
#include "exchange/backup.h"
#include "frame/messages.h"
#include "frame/startup.h"
#include "platform/dates.h"
#include "sessions/configuration.h"
#include "sessions/session_form.h"
#include "sessions/session_list.h"

namespace koba::app {

using frame::MenuDef;
using frame::Program;

namespace {

// A function that a later version brings.
void later(Program& p) { frame::not_available(p); }

void draw_version(Program& p, screen::Window& w) {
  w.put(3, 10, "Version");
  w.put(3, 18, p.gVersion.str());
  w.put(3, 25, "(" + platform::format_date_short(p.gRelDate) + ")");
}

}  // namespace

MenuDef menu_def(const std::string& name) {
  if (name == "MAIN") {
    MenuDef d{"MAIN", 20, 42, "Koba", {"Enter to Select    Control-ESC to Exit"},
              {{" Session Activities ", SESSMENU},
               {"  Pre-Session Activities ", PRESESSION},
               {" Post-Session Activities", POSTSESSION},
               {" Maintenance ", MAINTAIN},
               {" Import/Export/Sort ", IMEXPORT},
               {" Exit ", nullptr}}};
    d.is_main = true;
    d.draw_extra = draw_version;
    d.on_shown = frame::KOBA_INIT;
    d.on_ctrl_f12 = [](Program& p) {
      if (p.gDebugMenu != 0) DBGMENU(p);
    };
    return d;
  }
  if (name == "SESSMENU") {
    return {"SESSMENU", 21, 30, "Session Activities", {"Enter to Select"},
            {{" Update Candidate Status ", later},
             {" Register Candidate ", later},
             {" Element Status ", later},
             {" Miscellaneous Stuff ", MISCMENU},
             {" Print CSCE's and 610's", later},
             {" Candidates Owed Refunds ", later},
             {" Attending VE's", examiners::ATTENDVELIST}}};
  }
  if (name == "PRESESSION") {
    return {"PRESESSION", 13, 30, "Pre-Session Activities", {"Enter to Select"},
            {{" Define/Select Session ", sessions::RESTSESSION}, {" Configuration ", sessions::GETDEFAULTS}, {" Generate VE Invite List", later}}};
  }
  if (name == "POSTSESSION") {
    return {"POSTSESSION", 19, 40, "Post Session Activities", {"Enter to Select      Esc to Exit"},
            {{" Print Candidate Roster ", later},
             {" Print Test Session Report ", later},
             {" Update Phone Numbers ", later},
             {" FCC Data Generation ", later},
             {" Generate VE/Candidate Thank You List ", later},
             {" Merge Active Session ", later}}};
  }
  if (name == "MISCMENU") {
    return {"MISCMENU", 17, 30, "Miscellaneous Functions", {"Enter to Select"},
            {{" Backup Session Data ", exchange::BACKPARTIAL},
             {"Backup All Databases ", exchange::BACKFULL},
             {" Set date/time ", sessions::SHOWDT},
             {" Recompute Session Counts ", later},
             {" Open/Close Code Slots ", later}}};
  }
  if (name == "MAINTAIN") {
    return {"MAINTAIN", 19, 40, "Maintenance Functions", {"Enter to Select          Esc to Exit"},
            {{" Full Candidate Database ", later},
             {" VE Database ", examiners::VELIST},
             {" Recalc VE Session Counts ", examiners::VECOUNTS},
             {" Generate VE Sign Off List ", later},
             {" Location Database ", candidates::CITYLIST},
             {" Clear Current Session ", sessions::CLEARSESSION}}};
  }
  if (name == "IMEXPORT") {
    return {"IMEXPORT", 19, 32, "Import/Export/Sort", {"Enter to Select  Esc to Exit"},
            {{" Import A Session ", later},
             {" Export Current Session ", later},
             {" Export A Session ", later},
             {" Purge Sessions ", later},
             {" Sort Database Files ", exchange::SORTFILES},
             {" Generate FCC filing data ", later}}};
  }
  if (name == "DBGMENU") {
    return {"DBGMENU", 19, 32, "Debug Type Stuff", {"Boy, Am I sneaky,", "or what?"},
            {{" Toggle status line updates ", DBGPROC0},
             {" Set all CSCE's/610'S to N ", DBGPROC1},
             {" Set all Printed to Yes ", DBGPROC5},
             {" Set all Completed to N ", DBGPROC2},
             {" Clear code slot definitions ", DBGPROC3},
             {" Uncomplete Session ", later}}};
  }
  return {};
}

void MAIN(Program& p) { frame::run_menu(p, menu_def("MAIN")); }

void SESSMENU(Program& p) {
  if (p.gSesDate == 0) {
    frame::ERRPROC(p, 3);
    return;
  }
  frame::run_menu(p, menu_def("SESSMENU"));
}

void PRESESSION(Program& p) { frame::run_menu(p, menu_def("PRESESSION")); }

void POSTSESSION(Program& p) {
  if (p.gSesDate == 0) {
    frame::ERRPROC(p, 3);
    return;
  }
  frame::run_menu(p, menu_def("POSTSESSION"));
}

void MISCMENU(Program& p) { frame::run_menu(p, menu_def("MISCMENU")); }
void MAINTAIN(Program& p) { frame::run_menu(p, menu_def("MAINTAIN")); }
void IMEXPORT(Program& p) { frame::run_menu(p, menu_def("IMEXPORT")); }
void DBGMENU(Program& p) { frame::run_menu(p, menu_def("DBGMENU")); }

}  // namespace koba::app
