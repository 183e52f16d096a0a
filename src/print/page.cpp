#include "print/page.h"

#include <stdexcept>

namespace koba::print {

std::u32string align_text(std::u32string_view text, int width, Align align) {
  if (width <= 0) return std::u32string(text);
  const auto w = static_cast<std::size_t>(width);
  if (text.size() >= w) return std::u32string(text.substr(0, w));
  const std::size_t room = w - text.size();
  const std::size_t left = align == Align::Right ? room : align == Align::Centre ? room / 2 : 0;
  std::u32string out(left, U' ');
  out += text;
  out.append(room - left, U' ');
  return out;
}

Page::Page(int lines, Trailing trailing) : lines_(static_cast<std::size_t>(std::max(0, lines))) {
  for (Line& l : lines_) l.keep_trailing = trailing == Trailing::Keep;
}

Page::Line& Page::line_at(int line, int column) {
  if (line < 1 || line > lines() || column < 1) {
    throw std::out_of_range("a field at line " + std::to_string(line) + ", column " + std::to_string(column) +
                            " lies outside a page of " + std::to_string(lines()) + " lines");
  }
  return lines_[static_cast<std::size_t>(line - 1)];
}

Page::Cell& Page::cell(Line& l, int column) {
  if (static_cast<int>(l.cells.size()) <= column) l.cells.resize(static_cast<std::size_t>(column) + 1);
  return l.cells[static_cast<std::size_t>(column)];
}

Page& Page::text(int line, int column, int width, std::string_view text, Align align, Look look) {
  Line& l = line_at(line, column);
  std::u32string chars = align_text(decode_text(text), width, align);
  for (char32_t& ch : chars) {
    if (ch < U' ' || ch == 0x7F) ch = U' ';
  }
  for (std::size_t i = 0; i < chars.size(); ++i) {
    cell(l, column - 1 + static_cast<int>(i)) = Cell{chars[i], -1, false};
  }
  if (look != Look::Plain && !chars.empty()) emphases_.push_back({line, column, static_cast<int>(chars.size()), look});
  return *this;
}

Page& Page::control(int line, int column, int width, std::string_view bytes) {
  Line& l = line_at(line, column);
  const int index = static_cast<int>(l.controls.size());
  l.controls.push_back({column - 1, width, std::string(bytes)});
  if (width <= 0) {
    // Takes no column: sent before what stands at its column, so a string placed past the end
    // of the line's text has blanks up to its column before it.
    if (!bytes.empty() && column > 1) (void)cell(l, column - 2);
    return *this;
  }
  for (int i = 0; i < width; ++i) cell(l, column - 1 + i) = Cell{U' ', index, i == 0};
  return *this;
}

Page& Page::keep_trailing(int line) {
  line_at(line, 1).keep_trailing = true;
  return *this;
}

Band Page::band() const {
  Band band;
  for (const Line& l : lines_) {
    // Zero-width control strings go before the column they were placed at; a control string
    // of some width at its first column, unless a later field covered that column.
    std::vector<std::vector<int>> before(l.cells.size() + 1);
    for (std::size_t i = 0; i < l.controls.size(); ++i) {
      const Control& c = l.controls[i];
      const auto col = static_cast<std::size_t>(c.column);
      // An empty string sends nothing: its columns are blanks like any other.
      const bool shown = !c.bytes.empty() && (c.width <= 0 || (col < l.cells.size() &&
                                                               l.cells[col].control == static_cast<int>(i) &&
                                                               l.cells[col].start));
      if (shown) before[std::min(col, l.cells.size())].push_back(static_cast<int>(i));
    }
    // The line as a series of pieces; trailing blanks are counted to trim them.
    Stream pieces;
    std::u32string text;
    std::size_t keep = 0;  // characters of `text` up to the last one that is not a trailing blank
    auto flush = [&] {
      if (!text.empty()) pieces.push_back({Piece::Kind::Text, encode(text, Charset::Utf8)});
      text.clear();
      keep = 0;
    };
    int in_control = -1;    // the control string whose bytes stand for the next columns
    std::size_t taken = 0;  // how many more columns they stand for
    for (std::size_t col = 0; col <= l.cells.size(); ++col) {
      for (int index : before[col]) {
        flush();
        const Control& c = l.controls[static_cast<std::size_t>(index)];
        in_control = index;
        taken = std::min<std::size_t>(c.bytes.size(), static_cast<std::size_t>(std::max(0, c.width)));
        pieces.push_back({Piece::Kind::Control, c.bytes, static_cast<int>(taken)});
      }
      if (col == l.cells.size()) break;
      const Cell& c = l.cells[col];
      if (taken > 0 && c.control == in_control) {
        --taken;
        continue;
      }
      taken = 0;
      text += c.ch;
      if (c.ch != U' ' || l.keep_trailing) keep = text.size();
    }
    text.resize(keep);  // blanks after the last character or control string, unless kept
    flush();
    for (Piece& p : pieces) band.add(std::move(p));
    band.add({Piece::Kind::Text, "\r\n"});
  }
  band.lines_ = lines();
  return band;
}

std::vector<std::u32string> Page::rows() const {
  std::vector<std::u32string> rows;
  rows.reserve(lines_.size());
  for (const Line& l : lines_) {
    std::u32string r;
    for (const Cell& c : l.cells) r += c.ch;
    while (!r.empty() && r.back() == U' ') r.pop_back();
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace koba::print
