// What the fields of the certificates and forms are written with, and how their views sit on
// the screen.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "frame/program.h"
#include "print/output.h"
#include "print/page.h"
#include "screen/screen.h"
#include "store/records.h"

namespace koba::certificates {

inline constexpr std::string_view kUnverified = "Credentials have not been verified!!";

// The candidate's call, or `none` when there is none.
[[nodiscard]] std::string call_or(const store::CandidateRecord& c, std::string_view none);
// Five digits with leading zeros; blank for no ZIP (0).
[[nodiscard]] std::string zip_or_blank(store::Long zip);
// A number right-aligned in the width; blank for 0.
[[nodiscard]] std::string number_or_blank(long value, int width);
// The output name with "+" in front (appending), unless it has one.
[[nodiscard]] std::string appended(std::string_view port);

// Draws a view of 24 rows on the screen: a frame from row `frame_top` to row 22 across the 80
// columns, the page's lines inside it on their rows, the lines above it (a title) above it, and
// lines 23 and 24 below it. Row 25 is left alone.
void draw_framed_view(screen::Screen& s, const print::Page& page, int frame_top);

// A form of candidate c appended to gPrintPort ("+" put in front) as a job of its own, titled
// for the spooler's queue with `document`. True when it was printed or written.
using PrintForm = void (*)(frame::Program&, const store::CandidateRecord&, print::Output&);
bool print_appended(frame::Program& p, std::string_view document, PrintForm print, const store::CandidateRecord& c);
// The test print of a kind of form ("CSCE", "610"): its printer (SETDEVICE), then `print` of the
// placeholder candidate of the current session.
bool print_placeholder(frame::Program& p, std::string_view kind,
                       bool (*print)(frame::Program&, const store::CandidateRecord&));

// The lines under an alignment page's marks: what the page is, how it is used, and where the
// grid of a PDF of the kind ("CSCE", "610") lies now, with the control-file keywords that move
// it (and any of them that is no length).
[[nodiscard]] std::vector<std::string> alignment_caption(frame::Program& p, std::string_view form, std::string_view kind);
// The line of an alignment page from which its caption is written: two below the form's last.
[[nodiscard]] inline int caption_line(int form_lines) { return form_lines + 2; }

}  // namespace koba::certificates
