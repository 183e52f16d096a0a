#include "app/menu_tree.h"

#include "app/debug_menu.h"
#include "places/locations.h"
#include "elements/counts.h"
#include "examiners/attending.h"
#include "examiners/letters.h"
#include "examiners/register.h"
#include "exchange/backup.h"
#include "exchange/filing.h"
#include "exchange/session_transfer.h"
#include "certificates/form_lists.h"
#include "frame/messages.h"
#include "grading/element_status.h"
#include "fees/refunds.h"
#include "grading/update_status.h"
#include "history/candidate_history.h"
#include "history/merge.h"
#include "frame/startup.h"
#include "frame/working_files.h"
#include "platform/dates.h"
#include "reports/roster.h"
#include "reports/session_report.h"
#include "reports/sign_off.h"
#include "candidates/candidate_lists.h"
#include "candidates/phone_list.h"
#include "sessions/configuration.h"
#include "sessions/session_form.h"
#include "sessions/session_list.h"
#include "slots/slot_screen.h"

namespace koba::app {

using frame::MenuDef;
using frame::Program;

namespace {


// An item that works on the current session's working files: they are shared by every station,
// so first the station makes sure they still hold its session (another station may have chosen,
// cleared or merged one meanwhile); if not, it takes over theirs and the item does not run.
enum class NeedsSession : std::uint8_t { Yes, No };
frame::MenuItem on_working_set(std::string text, std::function<void(Program&)> run,
                               NeedsSession needs = NeedsSession::Yes) {
  return {std::move(text), [run = std::move(run), needs](Program& p) {
            if (!frame::ensure_working_session(p)) return;
            if (needs == NeedsSession::Yes && p.gSesDate == 0) {
              frame::ERRPROC(p, frame::Msg::SelectSessionFirst);
              return;
            }
            run(p);
          }};
}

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
            {on_working_set(" Update Candidate Status ", grading::UPDATELIST),
             on_working_set(" Register Candidate ", candidates::VICTIMLIST),
             on_working_set(" Element Status ", grading::ELEMSTAT),
             {" Miscellaneous Stuff ", MISCMENU},
             on_working_set(" Print CSCE's and 610's", certificates::CSCE610RPTS),
             on_working_set(" Candidates Owed Refunds ", fees::REFUNDLIST),
             on_working_set(" Attending VE's", examiners::ATTENDVELIST)}};
  }
  if (name == "PRESESSION") {
    return {"PRESESSION", 13, 30, "Pre-Session Activities", {"Enter to Select"},
            {{" Define/Select Session ", sessions::RESTSESSION}, {" Configuration ", sessions::GETDEFAULTS}, {" Generate VE Invite List", examiners::VECOMEPLEASE}}};
  }
  if (name == "POSTSESSION") {
    return {"POSTSESSION", 19, 40, "Post Session Activities", {"Enter to Select      Esc to Exit"},
            {on_working_set(" Print Candidate Roster ", reports::PRINTROSTER0),
             on_working_set(" Print Test Session Report ", reports::PRINTESTSUM),
             on_working_set(" Update Phone Numbers ", candidates::PHONELIST),
             on_working_set(" FCC Data Generation ", exchange::GEN1FCCDATA),
             on_working_set(" Generate VE/Candidate Thank You List ", examiners::THANKYOUS),
             on_working_set(" Merge Active Session ", history::MERGESESSION)}};
  }
  if (name == "MISCMENU") {
    return {"MISCMENU", 17, 30, "Miscellaneous Functions", {"Enter to Select"},
            {{" Backup Session Data ", exchange::BACKPARTIAL},
             {"Backup All Databases ", exchange::BACKFULL},
             {" Set date/time ", sessions::SHOWDT},
             on_working_set(" Recompute Session Counts ", elements::UNFUBAR),
             on_working_set(" Open/Close Code Slots ", slots::CODESLOTMNT)}};
  }
  if (name == "MAINTAIN") {
    return {"MAINTAIN", 19, 40, "Maintenance Functions", {"Enter to Select          Esc to Exit"},
            {{" Full Candidate Database ", history::GLOVICTIMS},
             {" VE Database ", examiners::VELIST},
             {" Recalc VE Session Counts ", examiners::VECOUNTS},
             {" Generate VE Sign Off List ", reports::SIGNEDLIST},
             {" Location Database ", places::CITYLIST},
             {" Clear Current Session ", sessions::CLEARSESSION}}};
  }
  if (name == "IMEXPORT") {
    return {"IMEXPORT", 19, 32, "Import/Export/Sort", {"Enter to Select  Esc to Exit"},
            {{" Import A Session ", exchange::IMPORTWHAT},
             on_working_set(" Export Current Session ", exchange::EXPORTCRRNT),
             {" Export A Session ", exchange::EXPORTSESS},
             {" Purge Sessions ", history::PURGESESSION},
             {" Sort Database Files ", exchange::SORTFILES},
             {" Generate FCC filing data ", exchange::GENMULTFCC}}};
  }
  if (name == "DBGMENU") {
    return {"DBGMENU", 19, 32, "Debug Type Stuff", {"Boy, Am I sneaky,", "or what?"},
            {{" Toggle status line updates ", DBGPROC0},
             on_working_set(" Set all CSCE's/610'S to N ", DBGPROC1, NeedsSession::No),
             on_working_set(" Set all Printed to Yes ", DBGPROC5, NeedsSession::No),
             on_working_set(" Set all Completed to N ", DBGPROC2, NeedsSession::No),
             on_working_set(" Clear code slot definitions ", DBGPROC3, NeedsSession::No),
             on_working_set(" Uncomplete Session ", DBGPROC4, NeedsSession::No)}};
  }
  return {};
}

void MAIN(Program& p) { frame::run_menu(p, menu_def("MAIN")); }

void SESSMENU(Program& p) {
  if (!frame::ensure_working_session(p)) return;
  if (p.gSesDate == 0) {
    frame::ERRPROC(p, frame::Msg::SelectSessionFirst);
    return;
  }
  frame::run_menu(p, menu_def("SESSMENU"));
}

void PRESESSION(Program& p) { frame::run_menu(p, menu_def("PRESESSION")); }

void POSTSESSION(Program& p) {
  if (!frame::ensure_working_session(p)) return;
  if (p.gSesDate == 0) {
    frame::ERRPROC(p, frame::Msg::SelectSessionFirst);
    return;
  }
  frame::run_menu(p, menu_def("POSTSESSION"));
}

void MISCMENU(Program& p) { frame::run_menu(p, menu_def("MISCMENU")); }
void MAINTAIN(Program& p) { frame::run_menu(p, menu_def("MAINTAIN")); }
void IMEXPORT(Program& p) { frame::run_menu(p, menu_def("IMEXPORT")); }
void DBGMENU(Program& p) { frame::run_menu(p, menu_def("DBGMENU")); }

}  // namespace koba::app
