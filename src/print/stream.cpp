/*
 * Turns a stream of pieces into bytes for a printer, into laid-out pages or into a bare page
 * count. Layout and PageCounter walk the stream by the same rules for line feeds, form feeds,
 * sheet changes and paper overrun, so a change to one must be made in the other. Both keep a
 * pending page that counts only once something visible is on it, and both need a last end_page()
 * to bring it out. How many lines fit before text runs on comes from sheet_lines().
 */
#include "print/stream.h"

#include <algorithm>

namespace koba::print {

std::string render_bytes(const Stream& stream, Charset charset) {
  std::string out;
  Encoder encoder(charset);
  for (const Piece& piece : stream) {
    if (piece.kind == Piece::Kind::Text) {
      encoder.add(std::string_view(piece.bytes), out);
    } else if (piece.kind == Piece::Kind::Control) {
      // Control bytes bypass the encoder, which would otherwise convert them as if they were text.
      // Page ends and sheets match neither branch and add nothing.
      out += piece.bytes;
    }
  }
  return out;
}

PaperSize paper_size(const Sheet& sheet) {
  // Letter: 8.5 by 11 inches.
  constexpr double kShort = 8.5 * kPointsPerInch, kLong = 11 * kPointsPerInch;
  if (sheet.orientation == Sheet::Orientation::Portrait) return {kShort, kLong};
  return {kLong, kShort};
}

int sheet_lines(const Sheet& sheet) {
  const double room = paper_size(sheet).height - sheet.offsets.top - kUnprintableMargin;
  const double lead = kPointsPerInch / sheet.lines_per_inch;
  // A hair's room for the rounding of the lines' sum.
  return std::max(1, static_cast<int>((room + 1e-6) / lead));
}

namespace {

// Fills one page at a time under a zero-based cursor. Moves only shift the cursor; put() grows the
// page when a visible character lands, so moves and blanks alone never make a page.
class Layout {
 public:
  explicit Layout(const Offsets& offsets) : offsets_(offsets) {
    sheet_.offsets = offsets;
    start_sheet();
  }
  std::vector<SheetPage> pages;

  void text(std::u32string_view chars) {
    for (char32_t ch : chars) {
      switch (ch) {
        case U'\r': column_ = 0; break;
        // The column stays, so text after a bare LF starts below where the last line stopped.
        case U'\n': ++line_; break;
        case U'\f': end_page(); break;
        case U'\t': column_ = (column_ / 8 + 1) * 8; break;
        default:
          if (ch >= U' ' && ch != 0x7F) put(ch);
      }
    }
  }
  void skip(int columns) { column_ += columns; }
  void set_sheet(const Sheet& sheet) {
    sheet_ = sheet;
    sheet_.offsets = offsets_;
    // A page with something on it keeps its sheet and line count; end_page() takes up the new
    // sheet for the next one.
    if (!printed_) start_sheet();
  }
  void end_page() {
    if (printed_) {
      for (auto& l : page_.lines) {
        while (!l.empty() && l.back() == U' ') l.pop_back();
      }
      while (!page_.lines.empty() && page_.lines.back().empty()) page_.lines.pop_back();
      pages.push_back(std::move(page_));
    }
    page_.lines.clear();
    // Must follow the push, since it overwrites the sheet of page_.
    start_sheet();
    printed_ = false;
    line_ = 0;
    column_ = 0;
  }

 private:
  void start_sheet() {
    page_.sheet = sheet_;
    page_lines_ = sheet_lines(sheet_);
  }
  void put(char32_t ch) {
    if (ch == U' ') {
      ++column_;
      return;
    }
    while (line_ >= page_lines_) {  // the paper ran on to the next sheet
      const int over = line_ - page_lines_;
      const int column = column_;
      end_page();
      line_ = over;
      column_ = column;
    }
    if (static_cast<int>(page_.lines.size()) <= line_) page_.lines.resize(static_cast<std::size_t>(line_) + 1);
    std::u32string& l = page_.lines[static_cast<std::size_t>(line_)];
    if (static_cast<int>(l.size()) <= column_) l.resize(static_cast<std::size_t>(column_) + 1, U' ');
    // After a CR without LF, a character replaces the one already in its place.
    l[static_cast<std::size_t>(column_)] = ch;
    ++column_;
    printed_ = true;
  }

  Offsets offsets_;
  Sheet sheet_;
  SheetPage page_;
  int page_lines_ = 0;  // of page_'s sheet
  int line_ = 0;
  int column_ = 0;
  bool printed_ = false;
};

// The pages of a stream as Layout makes them, counted: only lines, page ends and whether a
// page has anything printed on it matter, so the text is read as bytes.
class PageCounter {
 public:
  explicit PageCounter(const Offsets& offsets) : offsets_(offsets) {
    sheet_.offsets = offsets;
    page_lines_ = sheet_lines(sheet_);
  }
  int pages = 0;

  // Line by line: a line that prints anything is where the paper may run on to the next sheet.
  void text(std::string_view bytes) {
    std::size_t form_feed = bytes.find('\f');
    std::size_t at = 0;
    while (at < bytes.size()) {
      const std::size_t line_feed = bytes.find('\n', at);
      // A character not found gives npos, the largest value, so the minimum falls back to the end
      // of the text.
      const std::size_t end = std::min({line_feed, form_feed, bytes.size()});
      const std::string_view stretch = bytes.substr(at, end - at);
      if (std::any_of(stretch.begin(), stretch.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b > ' ' && b != 0x7F;  // a byte of a character beyond ASCII is never a blank
          })) {
        while (line_ >= page_lines_) {  // the paper ran on to the next sheet
          const int over = line_ - page_lines_;
          end_page();
          line_ = over;
        }
        printed_ = true;
      }
      // No line end was met, so line_ stays and the next piece continues this line.
      if (end == bytes.size()) break;
      if (end == form_feed) {
        end_page();
        // Searched again only once passed, so text without form feeds is not rescanned for every
        // line.
        form_feed = bytes.find('\f', end + 1);
      } else {
        ++line_;
      }
      at = end + 1;
    }
  }
  void set_sheet(const Sheet& sheet) {
    sheet_ = sheet;
    sheet_.offsets = offsets_;
    if (!printed_) page_lines_ = sheet_lines(sheet_);
  }
  void end_page() {
    if (printed_) ++pages;
    printed_ = false;
    line_ = 0;
    page_lines_ = sheet_lines(sheet_);
  }

 private:
  Offsets offsets_;
  Sheet sheet_;
  int page_lines_ = 0;
  int line_ = 0;
  bool printed_ = false;
};

}  // namespace

int page_count(const Stream& stream, const Offsets& offsets) {
  PageCounter counter(offsets);
  for (const Piece& piece : stream) {
    switch (piece.kind) {
      case Piece::Kind::Text: counter.text(piece.bytes); break;
      // Columns never decide where a page ends, so the count can ignore them.
      case Piece::Kind::Control: break;
      case Piece::Kind::PageEnd: counter.end_page(); break;
      case Piece::Kind::Sheet: counter.set_sheet(piece.sheet); break;
    }
  }
  counter.end_page();
  return counter.pages;
}

std::vector<SheetPage> lay_out(const Stream& stream, const Offsets& offsets) {
  Layout layout(offsets);
  for (const Piece& piece : stream) {
    switch (piece.kind) {
      case Piece::Kind::Text: layout.text(decode_text(piece.bytes)); break;
      case Piece::Kind::Control: layout.skip(piece.columns); break;
      case Piece::Kind::PageEnd: layout.end_page(); break;
      case Piece::Kind::Sheet: layout.set_sheet(piece.sheet); break;
    }
  }
  layout.end_page();
  return std::move(layout.pages);
}

}  // namespace koba::print
