// The candidates owed a refund (fees::OWEDMONEY): the list " Candidates Owed Refunds "
// (REFUNDLIST) and its printed form (PRINTOWED).
//
// The list shows the current session's candidates owed a refund in last-name order, with their
// number; it changes no data (Ins, Enter and Del beep). Alt-P prints it.
//
// The print goes to the reports printer, appended to an output file: first a 55-line sheet
// with nothing on it, then the list on 52-line pages, "Candidates Owed Refunds" heading each
// page and "PAGE" with the number, then a form feed, at its foot; a 7-line block per candidate
// (sequence number, name and call; address; city, state and ZIP code; the two telephones; the
// amount owed), never split. Ctrl-Esc between two blocks ends it.
#pragma once
#include "frame/browse.h"
#include "frame/program.h"
#include "print/output.h"

namespace koba::fees {

void REFUNDLIST(frame::Program& p);
void PRINTOWED(frame::Program& p);

// The printed list on an open output (HAM is as it was afterwards); false when it was stopped.
bool print_refunds(frame::Program& p, const std::function<bool()>& aborted, print::Output& out);
// The layout, for tests.
[[nodiscard]] frame::BrowseDef refund_list(frame::Program& p);

}  // namespace koba::fees
