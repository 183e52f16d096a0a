// What a print job is made of, in order: text, printer control strings, the ends of pages and
// the sheet the following pages are set on. Every output renders the same stream: a printer or
// a file gets the text and the control strings as bytes; a PDF places the text on pages the way
// a printer would and leaves the control strings out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "print/encoding.h"

namespace koba::print {

inline constexpr double kPointsPerInch = 72.0;
// What a printer cannot print at each edge of the paper: a quarter inch.
inline constexpr double kUnprintableMargin = 18.0;

// Where the grid of characters lies on the paper in a PDF: the top-left corner of line 1,
// column 1, in points from the paper's top and left edges (negative: beyond the edge). By
// default the grid starts just inside what a printer can print.
struct Offsets {
  double top = kUnprintableMargin;
  double left = kUnprintableMargin;
  constexpr bool operator==(const Offsets&) const = default;
};

// How pages are set on paper in a PDF (a printer takes its set-up from the control strings).
struct Sheet {
  enum class Orientation : std::uint8_t { Portrait, Landscape };
  Orientation orientation = Orientation::Portrait;
  int chars_per_inch = 10;
  int lines_per_inch = 6;
  Offsets offsets;
  constexpr bool operator==(const Sheet&) const = default;
};

struct Piece {
  enum class Kind : std::uint8_t {
    Text,     // characters (see encoding.h), CR, LF and FF included
    Control,  // a printer control string: bytes sent as they are, never printed into a PDF
    PageEnd,  // the end of a page of a document: no bytes; a PDF starts a new page
    Sheet,    // the sheet of the pages that follow: no bytes
  };
  Kind kind = Kind::Text;
  std::string bytes;
  int columns = 0;  // Control: the columns it takes on the page
  Sheet sheet;      // Sheet
};

using Stream = std::vector<Piece>;

// The bytes of a stream for a printer or a file: text in the character set, control strings
// as they are.
[[nodiscard]] std::string render_bytes(const Stream& stream, Charset charset);

// A page as a PDF shows it: its lines of characters, control strings left out (their columns
// blank), trailing blanks removed.
struct SheetPage {
  Sheet sheet;
  std::vector<std::u32string> lines;
  constexpr bool operator==(const SheetPage&) const = default;
};

// Lays a stream out on pages as a printer would: CR goes back to column 1, LF down one line,
// FF to the next page, a tab to the next multiple of 8 columns; a control string takes its
// columns but prints nothing; other characters below a blank are left out. A page ends at a
// form feed, at the end of a page of a document and when its lines run past what the sheet
// can print (sheet_lines). Pages on which nothing was printed are left out. Every page's sheet
// gets the offsets.
[[nodiscard]] std::vector<SheetPage> lay_out(const Stream& stream, const Offsets& offsets = {});

// How many pages lay_out() would make of the stream, counted without laying them out.
[[nodiscard]] int page_count(const Stream& stream, const Offsets& offsets = {});

// The lines of a Letter sheet, at its line pitch, from its grid's top down to what a printer
// can print at the bottom (63 at 6 lines per inch on an upright sheet with the grid at the
// default offsets); at least 1.
[[nodiscard]] int sheet_lines(const Sheet& sheet);
// The sheet's paper in points: width and height.
struct PaperSize {
  double width, height;
};
[[nodiscard]] PaperSize paper_size(const Sheet& sheet);

}  // namespace koba::print
