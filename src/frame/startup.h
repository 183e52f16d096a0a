// Start-up and shutdown: opening the nine files (G_OPENFILES), the one-time initialisation of
// the main menu (KOBA_INIT), finding the active configuration (LOADEFAULTS), and clearing the
// status rows at the end (KOBA_TERM).
#pragma once
#include "frame/program.h"

namespace koba::frame {

// Opens the nine files shared, in their fixed order, showing "SHARING FILE: NAME" on row 25.
// First the station's connection must stand: a damaged or foreign control file is offered to
// be made afresh (Esc quits); any other connection error raises the stop box, where Enter tries
// to connect again (a database server that was down, a folder that was not there) and Esc quits.
// Damaged keys are rebuilt ("REBUILDING KEY FILES FOR NAME"); any other error raises the stop
// box "NAME: text" until the file opens (Enter tries again) or the operator quits (Esc).
void G_OPENFILES(Program& p);
// Opens one file the same way (also used when files are reopened after sorting).
void open_file(Program& p, store::FileId id);
void KOBA_INIT(Program& p);
// Reads the active configuration (the first record when none is marked active) into the
// buffer DEFAULTS.DAT is bound to, DEF unless a step bound a record of its own, and points
// gDefPtr at it.
void LOADEFAULTS(Program& p);
void KOBA_TERM(Program& p);
// Blanks rows 23 to 25 (the status line).
void blank_status_rows(Program& p);

}  // namespace koba::frame
