// The Certificate of Successful Completion of Examination (CSCE) on pre-printed stock, the test
// print that aligns the stock, the "CSCE-like data" listing on plain paper, and the certificate
// as the screen shows it. These build and print documents only: which certificates are due, and
// marking them printed, belong to the procedures that call them.
//
// A certificate is 33 lines: a bare CR, 24 lines of fields, then line feeds to line 33, so the
// next one starts at the same place on the next form; in a PDF, one page each. The element and
// class lines that do not apply are struck out with twelve "X"; an unverified candidate's
// certificate strikes out every class line (the record keeps its class). No printer control
// strings are sent with a certificate.
//
// The listing: three 19-line blocks to a 66-line page (blocks are never split), each with the
// session, the candidate, the signers, what was passed and the class earned ("X" where not),
// and a warning for an unverified candidate, whose stored class it shows.
#pragma once
#include <vector>

#include "frame/printing.h"
#include "frame/program.h"
#include "print/page.h"
#include "store/record_file.h"

namespace koba::certificates {

// The 24 lines of the certificate of a candidate at a session.
[[nodiscard]] print::Page csce_page(const store::CandidateRecord& c, const store::SessionRecord& s);
// The certificate of candidate c at the session in SES, as one document on an open output.
void print_csce(frame::Program& p, const store::CandidateRecord& c, print::Output& out);
// CSCE: the certificate of candidate c appended to gPrintPort ("+" put in front), as a job of
// its own. Changes no data. True when it was printed or written.
bool CSCE(frame::Program& p, const store::CandidateRecord& c);
// CSCETEST: the certificate printer (SETDEVICE "CSCE") and the certificate of the placeholder
// candidate (placeholder.h).
bool CSCETEST(frame::Program& p);

// The alignment page of the certificate stock: every field marked where it prints (print::mark)
// on its 24 lines, the caption (alignment_caption) below.
[[nodiscard]] print::Page csce_alignment_page(const std::vector<std::string>& caption);
// CSCEALIGN: the certificate printer (SETDEVICE "CSCE") and the alignment page, appended to
// gPrintPort as a certificate is, with the PDF offsets in force on it.
bool CSCEALIGN(frame::Program& p);

// CSCEDATA: the listing of every completed candidate whose certificate is due (state "Y"), in
// last-name order, to gPrintPort as it stands: a plain file name starts the file afresh, "+"
// appends. Ctrl-Esc between two blocks ends the listing; the pages printed so far stay. The
// candidates are read into a record of the listing's own. Tells which candidates' blocks were printed (record numbers of
// VICTIMS.DAT), the ones that may be marked printed: none when the job reached neither its file
// nor a printer.
struct Listing {
  std::vector<store::RecNo> printed;
  bool aborted = false;
  bool delivered = false;  // the job reached its file or printer
};
[[nodiscard]] Listing CSCEDATA(frame::Program& p);
// The 19-line block of one candidate in the listing.
[[nodiscard]] print::Page csce_data_block(const store::CandidateRecord& c, const store::SessionRecord& s);

// The certificate on screen: the 24 rows of the view, rows 1 to 22 inside its frame, the
// warning for an unverified candidate on row 23 and the notes on row 24.
[[nodiscard]] print::Page csce_view(const store::CandidateRecord& c, const store::SessionRecord& s);
// Draws the frame and the view of candidate c at the session in SES on the program's screen.
void draw_csce_view(frame::Program& p, const store::CandidateRecord& c);

}  // namespace koba::certificates
