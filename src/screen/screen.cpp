/*
 * Keeps the screen as a grid of cells, each a character and its attribute, and draws texts, boxes
 * and windows into it. Rows and columns count from 1, and cells_ holds the rows one after another,
 * so a cell lies at (row - 1) * kCols + (col - 1). Drawing beyond the edges is cut off. A Window
 * saves the cells it covers, draws its box over them and puts them back when destroyed, so
 * overlapping windows must go in the reverse order of their making.
 */
#include "screen/screen.h"

#include <algorithm>

#include "platform/utf8.h"

namespace koba::screen {

void Screen::clear(Attr attr) { cells_.fill(Cell{U' ', attr}); }

namespace {

// What a cell holds of a character: a control is a blank; a character that would take other
// than one cell of a terminal (line characters aside) is the replacement character.
char32_t cell_char(char32_t ch) {
  if (ch < 32) return U' ';
  // A wide character such as 漢 is replaced rather than stored, so that one cell stays one column
  // and the text after it keeps its place.
  if (ch >= 0x7F && (ch < 0x2500 || ch > 0x257F) && platform::cell_width(ch) != 1) return kReplacement;
  return ch;
}

}  // namespace

void Screen::put(int row, int col, std::string_view text, Attr attr, int count) {
  if (row < 1 || row > kRows) return;
  Cell* const cells = &cells_[static_cast<std::size_t>((row - 1) * kCols)];
  // The last column to write: col 10 with count 3 ends at 12. A text shorter than count leaves the
  // remaining cells as they were.
  const int end = std::min(kCols, col + count - 1);
  for (int x = col; !text.empty() && x <= end; ++x) {
    const auto c = static_cast<unsigned char>(text[0]);
    char32_t ch;
    if (c < 0x80) {
      ch = c < 32 ? U' ' : c == 0x7F ? char32_t{kReplacement} : char32_t{c};
      text.remove_prefix(1);
    } else {
      const platform::FrontChar f = platform::front_char(text);
      ch = cell_char(f.ch);
      text.remove_prefix(f.bytes);
    }
    // Tested after the character was removed from the text, so a start left of the screen cuts the
    // text instead of shifting it: with col -1 the third character lands in column 1.
    if (x < 1) continue;
    // Field by field: a whole Cell built first is stored through a copy that stalls the loop.
    cells[x - 1].ch = ch;
    cells[x - 1].attr = attr;
  }
}

void Screen::put_char(int row, int col, char32_t ch, Attr attr) {
  if (!inside(row, col)) return;
  Cell& c = cells_[static_cast<std::size_t>((row - 1) * kCols + (col - 1))];
  c.ch = cell_char(ch);
  c.attr = attr;
}

void Screen::fill(const Rect& r, Attr attr) {
  for (int y = r.row; y < r.row + r.rows; ++y) {
    for (int x = r.col; x < r.col + r.cols; ++x) put_char(y, x, U' ', attr);
  }
}

void Screen::box(const Rect& r, Attr attr, Frame frame) {
  fill(r, attr);
  // Too small for a frame, so only the filled area is drawn.
  if (r.rows < 2 || r.cols < 2) return;
  const bool d = frame == Frame::Double;
  const int bottom = r.row + r.rows - 1, right = r.col + r.cols - 1;
  for (int x = r.col + 1; x < right; ++x) {
    put_char(r.row, x, d ? kDLineH : kLineH, attr);
    put_char(bottom, x, d ? kDLineH : kLineH, attr);
  }
  for (int y = r.row + 1; y < bottom; ++y) {
    put_char(y, r.col, d ? kDLineV : kLineV, attr);
    put_char(y, right, d ? kDLineV : kLineV, attr);
  }
  put_char(r.row, r.col, d ? kDCornerTL : kCornerTL, attr);
  put_char(r.row, right, d ? kDCornerTR : kCornerTR, attr);
  put_char(bottom, r.col, d ? kDCornerBL : kCornerBL, attr);
  put_char(bottom, right, d ? kDCornerBR : kCornerBR, attr);
}

void Screen::paint(int row, int col, int count, Attr attr) {
  for (int x = col; x < col + count; ++x) {
    if (inside(row, x)) cells_[static_cast<std::size_t>((row - 1) * kCols + (x - 1))].attr = attr;
  }
}

void Screen::put_centred(int row, int col, int width, std::string_view text, Attr attr) {
  // Cut before centring, so a long text starts at col. Four characters in a width of 9 get offset
  // 2, and the odd blank falls on the right.
  text = platform::first_chars(text, static_cast<std::size_t>(std::max(0, width)));
  const int offset = (width - static_cast<int>(platform::char_count(text))) / 2;
  put(row, col + offset, text, attr);
}

const Cell& Screen::at(int row, int col) const {
  // A position outside the screen reads the nearest edge cell, so save() can take a rectangle that
  // hangs over the edge.
  row = std::clamp(row, 1, kRows);
  col = std::clamp(col, 1, kCols);
  return cells_[static_cast<std::size_t>((row - 1) * kCols + (col - 1))];
}

std::string Screen::text(int row, int col, int count) const {
  std::string out;
  for (int x = col; x < col + count && x <= kCols; ++x) platform::append_utf8(out, at(row, x).ch);
  return out;
}

bool Screen::same_row(const Screen& other, int row) const {
  const auto from = cells_.begin() + static_cast<std::ptrdiff_t>((std::clamp(row, 1, kRows) - 1) * kCols);
  return std::equal(from, from + kCols, other.cells_.begin() + (from - cells_.begin()));
}

std::vector<Cell> Screen::save(const Rect& r) const {
  std::vector<Cell> out;
  out.reserve(static_cast<std::size_t>(r.rows * r.cols));
  for (int y = r.row; y < r.row + r.rows; ++y) {
    // Cells off the screen are stored too, as copies of the edge, which keeps the count at rows
    // times cols for restore().
    for (int x = r.col; x < r.col + r.cols; ++x) out.push_back(at(y, x));
  }
  return out;
}

void Screen::restore(const Rect& r, const std::vector<Cell>& cells) {
  std::size_t i = 0;
  for (int y = r.row; y < r.row + r.rows; ++y) {
    for (int x = r.col; x < r.col + r.cols; ++x, ++i) {
      // The index also advances over cells off the screen, in step with save(); skipping them
      // would shift everything after.
      if (inside(y, x) && i < cells.size()) cells_[static_cast<std::size_t>((y - 1) * kCols + (x - 1))] = cells[i];
    }
  }
}

Rect centred(int rows, int cols) {
  // Centres within the first 22 rows: 10 rows start at (22 - 10) / 2 + 1 = 7. A taller box starts
  // at row 1.
  const int top = std::max(1, (22 - rows) / 2 + 1);
  const int left = std::max(1, (kCols - cols) / 2 + 1);
  return Rect{top, left, rows, cols};
}

Window::Window(Screen& screen, Rect r, Attr attr, Frame frame)
    : screen_(screen), rect_(r), attr_(attr), under_(screen.save(r)) {
  // The covered cells were saved in the initialiser list; drawing the box first would save the box
  // instead.
  screen_.box(r, attr, frame);
}

Window::Window(Screen& screen, int rows, int cols, Attr attr, Frame frame)
    : Window(screen, centred(rows, cols), attr, frame) {}

Window::~Window() { screen_.restore(rect_, under_); }

void Window::put(int row, int col, std::string_view text, Attr attr) {
  // Inside the frame only: text is cut at the right border.
  const int room = rect_.cols - col;
  // With 10 columns and col 2 the room is 8, columns 2 to 9, and the border in column 10 stays
  // whole.
  if (room <= 0) return;
  screen_.put(screen_row(row), screen_col(col), text, attr, room);
}

void Window::put_centred(int row, std::string_view text, Attr attr) {
  screen_.put_centred(screen_row(row), screen_col(2), rect_.cols - 2, text, attr);
}

void Window::paint(int row, int col, int count, Attr attr) {
  // Unlike put(), this is not cut at the frame, so the caller chooses a count that stays inside
  // it.
  screen_.paint(screen_row(row), screen_col(col), count, attr);
}

}  // namespace koba::screen
