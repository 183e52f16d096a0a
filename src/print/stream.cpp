#include "print/stream.h"

namespace koba::print {

std::string render_bytes(const Stream& stream, Charset charset) {
  std::string out;
  Encoder encoder(charset);
  for (const Piece& piece : stream) {
    if (piece.kind == Piece::Kind::Text) {
      encoder.add(std::string_view(piece.bytes), out);
    } else if (piece.kind == Piece::Kind::Control) {
      out += piece.bytes;
    }
  }
  return out;
}

int sheet_lines(const Sheet& sheet) {
  // Letter: 11 inches upright, 8.5 inches across.
  const int tenths = sheet.orientation == Sheet::Orientation::Portrait ? 110 : 85;
  return tenths * sheet.lines_per_inch / 10;
}

namespace {

class Layout {
 public:
  std::vector<SheetPage> pages;

  void text(std::u32string_view chars) {
    for (char32_t ch : chars) {
      switch (ch) {
        case U'\r': column_ = 0; break;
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
    if (!printed_) page_.sheet = sheet;
  }
  void end_page() {
    if (printed_) {
      for (auto& l : page_.lines) {
        while (!l.empty() && l.back() == U' ') l.pop_back();
      }
      while (!page_.lines.empty() && page_.lines.back().empty()) page_.lines.pop_back();
      pages.push_back(std::move(page_));
    }
    page_ = SheetPage{sheet_, {}};
    printed_ = false;
    line_ = 0;
    column_ = 0;
  }

 private:
  void put(char32_t ch) {
    if (ch == U' ') {
      ++column_;
      return;
    }
    while (line_ >= sheet_lines(page_.sheet)) {  // the paper ran on to the next sheet
      const int over = line_ - sheet_lines(page_.sheet);
      const int column = column_;
      end_page();
      line_ = over;
      column_ = column;
    }
    if (static_cast<int>(page_.lines.size()) <= line_) page_.lines.resize(static_cast<std::size_t>(line_) + 1);
    std::u32string& l = page_.lines[static_cast<std::size_t>(line_)];
    if (static_cast<int>(l.size()) <= column_) l.resize(static_cast<std::size_t>(column_) + 1, U' ');
    l[static_cast<std::size_t>(column_)] = ch;
    ++column_;
    printed_ = true;
  }

  Sheet sheet_;
  SheetPage page_;
  int line_ = 0;
  int column_ = 0;
  bool printed_ = false;
};

}  // namespace

std::vector<SheetPage> lay_out(const Stream& stream) {
  Layout layout;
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
