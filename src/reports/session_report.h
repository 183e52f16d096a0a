// The test session report of the current session (PRINTESTSUM): page 1 (PRINTESTSUM1) holds
// the session's statistics (elements passed, failed and taken; new classes earned; candidates
// served) and the fee summary for the coordinator; page 2 (PRINTESTSUM2) the administering VEs'
// record: the certification those who kept part of the fees sign, the VE team's liaison, every
// examiner of ATTVE.DAT with the name and class the register holds (blank when not registered),
// and room for non-VEs and the session's evaluation.
//
// The report goes to the report printer as one job, page 1 and then page 2; the port name is
// taken as it stands (a plain file name starts afresh, "+" appends), so page 2 never empties the
// file page 1 was written to. Ctrl-Esc between two examiners closes page 2 at once. In a PDF,
// page 1 is set at 10 characters an inch and page 2, which prints part of its text at 12, at
// 12 so that every line fits. The report changes no data.
#pragma once
#include "frame/printing.h"
#include "frame/program.h"

namespace koba::reports {

// The menu item: "Printing Test Summary.  Please wait...", the recount, the report printer, the
// report.
void PRINTESTSUM(frame::Program& p);
// The report to gPrintPort, with the control strings of the printer set-up as they stand.
void print_test_session_report(frame::Program& p);
// The pages into a job.
void PRINTESTSUM1(frame::Program& p, frame::PrintJob& job);
void PRINTESTSUM2(frame::Program& p, frame::PrintJob& job);

}  // namespace koba::reports
