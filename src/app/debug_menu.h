// The hidden debug menu's repair operations on the current session's working set.
#pragma once
#include "frame/program.h"

namespace koba::app {

void DBGPROC0(frame::Program& p);  // status line updates off and on
void DBGPROC1(frame::Program& p);  // every certificate state to "N"
void DBGPROC2(frame::Program& p);  // every candidate uncompleted, forms not due
void DBGPROC3(frame::Program& p);  // the code slot definitions cleared
// The session uncompleted: every candidate back to "Wants" on the elements taken, fees and forms
// as at registration, every code slot open again, then the counts recomputed.
void DBGPROC4(frame::Program& p);
void DBGPROC5(frame::Program& p);  // printed certificates and forms queued again

}  // namespace koba::app
