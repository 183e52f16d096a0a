// Printing the certificates and Forms 610 of the current session's candidates, and keeping
// track of them: PRINTCSCE and PRINT610 for one candidate, CATCHUPCSCE and CATCHUP610 for every
// one due, PRINTCSCEDAT for the "CSCE-like data" listing.
//
// A form is due while its state is "Y" (HAM:CsceState, HAM:Req610); printing it makes it "P",
// one fewer waiting in the session (SES:PendCsce, SES:Pend610) and one more unmerged change,
// the candidate and the session record written in one step, each read afresh under a hold. A
// form printed before ("P") prints again and stays "P"; one not due ("N") prints as it is and
// stays "N", so that grading can still make it due. Nothing is marked when the print reached
// neither its file nor a printer.
//
// A candidate without address, city or state is not printed: message 29 offers the
// registration form (Enter) to add them, or abandons the print (Esc). A certificate of a
// candidate not verified strikes out every class line.
//
// Catch-up prints every completed, verified candidate whose form is due, in the order they were
// registered. The listing marks printed only the candidates whose block was printed (an abort
// with Ctrl-Esc leaves the rest due), in one step with the session's count.
#pragma once
#include <string>

#include "frame/program.h"

namespace koba::certificates {

enum class Printed : std::uint8_t { Marked, PrintedOnly, Abandoned, NotDelivered };

// The certificate or Form 610 of the candidate in HAM (a record of VICTIMS.DAT); HAM holds the
// record as now stored afterwards.
Printed PRINTCSCE(frame::Program& p);
Printed PRINT610(frame::Program& p);

void CATCHUPCSCE(frame::Program& p);
void CATCHUP610(frame::Program& p);

// The listing of the due certificates, then the marking of those listed.
void PRINTCSCEDAT(frame::Program& p);

// Each certificate of the session (every completed candidate whose certificate is due or
// printed) as a PDF of its own in the data folder, so that the team can send each candidate
// theirs: named from the session's date and the call sign, or the name without one
// (270108-N1ANN.PDF, 270108-MUNOZ-ANA.PDF; a later attempt adds its number, 270108-N1ANN-2.PDF).
// The certificates stay due for the printer: a PDF changes no data. Tells how many were written.
// The files' names, for one candidate.
[[nodiscard]] std::string csce_pdf_name(const store::CandidateRecord& c);
struct PdfsWritten {
  int written = 0;
  int failed = 0;
};
PdfsWritten CSCEPDFS(frame::Program& p);

}  // namespace koba::certificates
