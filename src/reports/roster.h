// The candidate roster of the current session (PRINTROSTER0, PRINTROSTER): every candidate of
// VICTIMS.DAT in last-name order, numbered, two lines each (the candidate, a rule): fee paid,
// call, class held, the state of each element (ROSTER), the class earned and whether a
// certificate is due or printed; at the end the element totals of the session. Pages of 35
// lines after a 6-line header, a footer with the page number and a form feed; landscape at 12
// characters an inch, 127 columns (a PDF is set the same way).
//
// The roster goes to the report printer as one job: the printer's set-up (its initialisation and
// landscape strings) and then the pages. The port name is taken as it stands: a plain file name
// starts the file afresh, "+" (which a .TXT port always has) appends. Ctrl-Esc between two
// candidates closes the roster at once; what was printed stays printed. The roster changes no
// data: the candidate buffer is as it was afterwards.
#pragma once
#include <string>
#include <string_view>

#include "frame/program.h"
#include "store/records.h"

namespace koba::reports {

// The menu item: "Printing Roster.  Please wait...", the recount, the report printer, the roster.
void PRINTROSTER0(frame::Program& p);
// The roster to gPrintPort, with the control strings of the printer set-up as they stand.
void PRINTROSTER(frame::Program& p);

// The roster cell of element n (1..8, in the order 1A, 1B, 1C, 2, 3A, 3B, 4A, 4B) of a
// candidate: the status word as it stands, or for a credit from an earlier certificate (a date
// mm/dd/yy) its month and day as "mm/dd". The roster shows the first five characters.
[[nodiscard]] std::string ROSTER(const store::CandidateRecord& c, int n);
[[nodiscard]] std::string roster_cell(std::string_view status);

}  // namespace koba::reports
