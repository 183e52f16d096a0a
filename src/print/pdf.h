// PDF output: pages laid out as a printer would print them (stream.h), on Letter paper in a
// monospaced font at 10 characters and 6 lines per inch unless the sheet says otherwise. The
// grid of cells starts at the sheet's offsets (by default a quarter inch from the top and left
// edges, inside what a printer can print), and every glyph's ink lies inside its cell: the
// font's size and baseline are chosen from the glyphs that reach farthest (the full block and
// box-drawing cross, accented capitals, descenders). Control strings are not printed.
//
// A PDF cannot be appended to as a text file can, so Koba keeps the pages of each PDF it
// writes in a page file beside it (NAME.PDF.pages), with the PDF's size and checksum: adding
// to the PDF writes it afresh from those pages and the new ones. A PDF that does not match its
// page file (written by another program, or changed since) cannot be added to.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "print/stream.h"

namespace koba::print {

// The PDF of the pages; empty for no pages. Nothing when the PDF library failed.
[[nodiscard]] std::optional<std::string> render_pdf(const std::vector<SheetPage>& pages, std::string_view title);

// The page file of a PDF whose bytes are `pdf`.
[[nodiscard]] std::string page_file_text(const std::vector<SheetPage>& pages, std::string_view pdf);
// The pages of a page file, when it is one and belongs to the PDF whose bytes are `pdf`.
[[nodiscard]] std::optional<std::vector<SheetPage>> read_page_file(std::string_view text, std::string_view pdf);

// Points from the left and top edges of a sheet to the top-left corner of a cell (from 1).
struct CellCorner {
  double x, y;
};
[[nodiscard]] CellCorner cell_corner(const Sheet& sheet, int line, int column);

}  // namespace koba::print
