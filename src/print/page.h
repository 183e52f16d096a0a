// A page of positioned fields: the one description of a printed form or report page, from
// which the printer's bytes, the on-screen view and the PDF are all made, so the three cannot
// disagree.
//
// A page has a number of lines. Each field sits at a line and a column (both from 1) and takes
// a width in characters: text is aligned in its width, padded with blanks and cut to it; a
// printer control string is sent as it is, followed by blanks up to its width, so that its
// bytes and blanks fill the width exactly (a width of 0 takes no column; an empty string sends
// nothing, and its columns are blanks like any other). Where fields overlap, the later one
// covers the earlier. Characters below a blank (a CR or a tab inside a note) print as blanks, so
// a field can never move the lines after it.
//
// Rendered for a printer, every line ends with CR LF; trailing blanks are removed, unless the
// page (or a line) keeps them, in which case a line runs to the end of its last field. On
// screen and in a PDF the columns of a control string are blank.
//
// Layouts are best written as tables of Field<Source> (line, column, width, value) filled from
// one source value by fill():
//
//   const print::Field<Certificate> kLayout[] = {
//       {.line = 1, .column = 11, .width = 25, .value = site},
//       {.line = 20, .column = 4, .width = 35, .value = full_name},
//       {.line = 9, .column = 20, .width = 5, .fixed = "VE #1"},
//   };
//   print::Page page(24);
//   print::fill(page, kLayout, certificate);
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "print/document.h"

namespace koba::print {

enum class Align : std::uint8_t { Left, Right, Centre };
enum class Trailing : std::uint8_t { Trim, Keep };
// How a field stands out on screen; printing ignores it.
enum class Look : std::uint8_t { Plain, Bright, Blink };

class Page {
 public:
  // A page of `lines` lines. A field outside them is a fault of its layout (std::out_of_range).
  explicit Page(int lines, Trailing trailing = Trailing::Trim);

  Page& text(int line, int column, int width, std::string_view text, Align align = Align::Left,
             Look look = Look::Plain);
  Page& control(int line, int column, int width, std::string_view bytes);
  // This line keeps its trailing blanks, whatever the page's rule.
  Page& keep_trailing(int line);

  [[nodiscard]] int lines() const { return static_cast<int>(lines_.size()); }
  // For a printer or a file: `lines()` lines, each ending with CR LF.
  [[nodiscard]] Band band() const;
  // For the screen: each line's characters, control strings as blanks, trailing blanks removed.
  [[nodiscard]] std::vector<std::u32string> rows() const;
  struct Emphasis {
    int line, column, width;
    Look look;
  };
  [[nodiscard]] const std::vector<Emphasis>& emphases() const { return emphases_; }

 private:
  struct Cell {
    char32_t ch = U' ';
    int control = -1;    // the control string that covers this column
    bool start = false;  // its first column
  };
  struct Control {
    int column;  // from 0
    int width;
    std::string bytes;
  };
  struct Line {
    std::vector<Cell> cells;
    std::vector<Control> controls;  // the control strings placed on this line
    bool keep_trailing = false;
  };
  Line& line_at(int line, int column);
  Cell& cell(Line& l, int column);

  std::vector<Line> lines_;
  std::vector<Emphasis> emphases_;
};

// One field of a layout table: its place, and either a value read from the source or a fixed
// text. A control field takes the printer control string the value gives.
template <class Source>
struct Field {
  int line = 1;
  int column = 1;
  int width = 0;
  std::string (*value)(const Source&) = nullptr;
  std::string_view fixed = {};
  Align align = Align::Left;
  bool control = false;
  Look look = Look::Plain;
};

// Fills the fields of a table (an array or vector of Field<Source>) from the source, in order.
template <class Fields, class Source>
void fill(Page& page, const Fields& fields, const Source& source) {
  for (const Field<Source>& f : fields) {
    const std::string value = f.value != nullptr ? f.value(source) : std::string(f.fixed);
    if (f.control) {
      page.control(f.line, f.column, f.width, value);
    } else {
      page.text(f.line, f.column, f.width, value, f.align, f.look);
    }
  }
}

// The marks of a layout's fields, for a page that shows where each field prints (an alignment
// page held against pre-printed stock): each text field of some width is marked across it,
// "[" and "]" at its ends with "=" between ("X" for a field of one column); a control field
// takes its control string as fill() gives it, so that a printer is set up as for the form.
template <class Fields, class Source>
void mark(Page& page, const Fields& fields, const Source& source) {
  for (const Field<Source>& f : fields) {
    if (f.control) {
      page.control(f.line, f.column, f.width, f.value != nullptr ? f.value(source) : std::string(f.fixed));
    } else if (f.width == 1) {
      page.text(f.line, f.column, 1, "X");
    } else if (f.width > 1) {
      page.text(f.line, f.column, f.width, "[" + std::string(static_cast<std::size_t>(f.width - 2), '=') + "]");
    }
  }
}

// Text aligned in a width of characters, padded with blanks and cut to it (width 0: as it is).
[[nodiscard]] std::u32string align_text(std::u32string_view text, int width, Align align);

}  // namespace koba::print
