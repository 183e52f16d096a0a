/*
 * Turns record values into field text and takes finished pages to the screen or the printer. A
 * zero number or ZIP becomes empty text, so an unset value leaves its field blank.
 * draw_framed_view puts a page on screen; print_appended opens a job on gPrintPort, lets the
 * caller's function fill it and returns what finish() reports. print_placeholder therefore selects
 * the printer before it calls the print function, which may depend on that port.
 */
#include "certificates/form_fields.h"

#include <fmt/format.h>

#include "certificates/placeholder.h"
#include "frame/printing.h"
#include "platform/formats.h"
#include "frame/printer_setup.h"
#include "print/control_file.h"

namespace koba::certificates {

namespace {

// A length in inches and points: "0.25 in (18 pt)".
std::string length_text(double points) {
  return fmt::format("{:.2f} in ({:g} pt)", points / print::kPointsPerInch, points);
}

}  // namespace

std::string call_or(const store::CandidateRecord& c, std::string_view none) {
  return c.Call.blank() ? std::string(none) : c.Call.str();
}

std::string zip_or_blank(store::Long zip) { return zip == 0 ? std::string() : platform::format_zip(zip); }

std::string number_or_blank(long value, int width) {
  return value == 0 ? std::string() : platform::format_number(value, width);
}

std::string appended(std::string_view port) { return frame::appended(port); }

void draw_framed_view(screen::Screen& s, const print::Page& page, int frame_top) {
  constexpr int kFrameBottom = 22;
  if (frame_top > 1) {
    frame::draw_page(s, page, {.row = 1, .col = 1, .rows = frame_top - 1, .cols = screen::kCols}, screen::kMenuAttr);
  }
  s.box({frame_top, 1, kFrameBottom - frame_top + 1, screen::kCols}, screen::kMenuAttr, screen::Frame::Double);
  frame::draw_page(s, page,
                   {.row = frame_top + 1, .col = 2, .rows = kFrameBottom - frame_top - 1, .cols = screen::kCols - 2,
                    .first_line = frame_top + 1, .first_column = 2},
                   screen::kMenuAttr);
  frame::draw_page(s, page, {.row = 23, .col = 1, .rows = 2, .cols = screen::kCols, .first_line = 23},
                   screen::kNormal);
}

bool print_appended(frame::Program& p, std::string_view document, PrintForm print, const store::CandidateRecord& c) {
  frame::PrintJob job(p, appended(p.gPrintPort.trimmed()), frame::job_title(p, document));
  print(p, c, job.output());
  return job.finish();
}

std::vector<std::string> alignment_caption(frame::Program& p, std::string_view form, std::string_view kind) {
  const std::string top = std::string(kind) + "TOP", left = std::string(kind) + "LEFT";
  const std::string control = p.gCtlFile.blank() ? std::string("the control file")
                                                  : print::control_file_name(p.gCtlFile.trimmed());
  std::vector<std::string> lines = {
      std::string(form) + " ALIGNMENT PAGE: [===] and X mark where each field of the form prints.",
      "Print it on plain paper and hold it over the stock against the light.",
      "A PDF's grid lies now at top " + length_text(p.pdf_offsets.top) + ", left " + length_text(p.pdf_offsets.left) + ".",
      "Move it with " + top + " and " + left + " in " + control + " (as 0.3in or -2pt).",
  };
  // A control file that cannot be read adds nothing here; otherwise each offset keyword without a
  // usable length adds a line after the four fixed ones.
  if (const auto strings = print::read_control_file(p.folder, p.gCtlFile.trimmed())) {
    for (const std::string& keyword : print::pdf_offsets(*strings, kind).unread) {
      lines.push_back(keyword + " in " + control + " is no length in inches or points: not used.");
    }
  }
  return lines;
}

bool print_placeholder(frame::Program& p, std::string_view kind,
                       bool (*print)(frame::Program&, const store::CandidateRecord&)) {
  frame::SETDEVICE(p, kind);
  return print(p, placeholder_candidate(p.SES));
}

}  // namespace koba::certificates
