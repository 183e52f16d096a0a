// FCC Form 610 on pre-printed stock, its test print, and the form as the screen shows it. These
// build and print documents only: which forms are due, and marking them printed, belong to the
// procedures that call them.
//
// A form is a bare CR, 52 lines of fields and a closing CR, so each form advances the paper by
// exactly 52 lines; in a PDF, one page each. The printer control strings of the 610 control file
// are written as they are, each filling its 16 columns (shorter strings followed by blanks, an
// empty one as 16 blanks): the printer's set-up and the first alignment string on line 1, the
// other seven at the start of lines 3, 8, 26, 28, 48, 50 and 52; these lines keep their trailing
// blanks. A box holds "XX" when it applies. The test print (the first Form 610 signer "XVOIDX")
// fills every box and mark.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "frame/program.h"
#include "print/output.h"
#include "print/page.h"

namespace koba::certificates {

// What a form needs besides the candidate and the session.
struct Form610Setup {
  std::string lp_init, lpi6, portrait;
  std::array<std::string, 8> align;      // FCCALIGN1..FCCALIGN8
  store::Long today = 0;
  std::string vec_flag;                  // of the coordinator named by the session; blank if none
  std::array<std::string, 3> ve_names;   // of the three signers, from the register
};
// The set-up of the form of candidate c at the session in SES: the printer set-up as it stands,
// today, the coordinator's flag and the signers' names (the program's buffers are left as they
// were).
[[nodiscard]] Form610Setup form610_setup(frame::Program& p, const store::CandidateRecord& c);

// The 52 lines of the form.
[[nodiscard]] print::Page fcc610_page(const store::CandidateRecord& c, const store::SessionRecord& s,
                                      const Form610Setup& setup);
// The form of candidate c at the session in SES, as one document on an open output.
void print_fcc610(frame::Program& p, const store::CandidateRecord& c, print::Output& out);
// FCC610: the form of candidate c appended to gPrintPort ("+" put in front), as a job of its
// own. Changes no data. True when it was printed or written.
bool FCC610(frame::Program& p, const store::CandidateRecord& c);
// FCC610TEST: the Form 610 printer (SETDEVICE "610") and the form of the placeholder candidate
// (placeholder.h).
bool FCC610TEST(frame::Program& p);

// The alignment page of the Form 610 stock: every box and field marked where it prints
// (print::mark), the control strings of the form's lines as the form sends them, the caption
// (alignment_caption) below its 52 lines.
[[nodiscard]] print::Page fcc610_alignment_page(const Form610Setup& setup, const std::vector<std::string>& caption);
// FCC610ALIGN: the Form 610 printer (SETDEVICE "610") and the alignment page, appended to
// gPrintPort as a form is, with the PDF offsets in force on it.
bool FCC610ALIGN(frame::Program& p);

// The form on screen: row 1 (its title and the sequence number) above a frame of rows 2 to 22;
// the warning for an unverified candidate on row 23 and the notes on row 24. It shows the same
// choice of new license or upgrade as the printed form, from the class the candidate holds.
[[nodiscard]] print::Page fcc610_view(const store::CandidateRecord& c, const store::SessionRecord& s,
                                      const Form610Setup& setup);
void draw_fcc610_view(frame::Program& p, const store::CandidateRecord& c);

}  // namespace koba::certificates
