// The 80 x 25 screen the program draws on: a grid of cells (a character and its colours),
// boxes with frames, and saved regions that put back what a box covered when it closes.
// Rows and columns count from 1, as on the forms. Text is UTF-8, one character a cell; a
// character that takes other than one cell of a terminal (a wide one, a combining mark) is shown
// as the replacement character U+FFFD, so that it cannot push the rest of a row aside.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace koba::screen {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

// The sixteen colours of the PC text screen.
enum class Color : std::uint8_t {
  Black, Blue, Green, Cyan, Red, Magenta, Brown, LightGrey,
  DarkGrey, LightBlue, LightGreen, LightCyan, LightRed, LightMagenta, Yellow, White,
};

struct Attr {
  Color fg = Color::LightGrey;
  Color bg = Color::Black;
  bool blink = false;
  constexpr bool operator==(const Attr&) const = default;
};

inline constexpr Attr kNormal{};
inline constexpr Attr kMenuAttr{Color::White, Color::Blue};
inline constexpr Attr kBarAttr{Color::Blue, Color::LightGrey};

enum class Frame : std::uint8_t { Single, Double };

// Line-drawing characters are kept in cells as these codes, so that a terminal can draw them as
// it is able (UTF-8 lines or plain ASCII).
enum : char32_t {
  kLineH = 0x2500, kLineV = 0x2502, kCornerTL = 0x250C, kCornerTR = 0x2510, kCornerBL = 0x2514,
  kCornerBR = 0x2518, kDLineH = 0x2550, kDLineV = 0x2551, kDCornerTL = 0x2554, kDCornerTR = 0x2557,
  kDCornerBL = 0x255A, kDCornerBR = 0x255D,
  // The progress bar's done and still-to-do cells.
  kBlockFull = 0x2588, kShadeLight = 0x2591,
  kReplacement = 0xFFFD,  // what a cell shows of a character that would not take one cell
};

struct Cell {
  char32_t ch = U' ';
  Attr attr;
  constexpr bool operator==(const Cell&) const = default;
};

struct Rect {
  int row = 1, col = 1, rows = 0, cols = 0;  // top-left corner and size
};

class Screen {
 public:
  Screen() { clear(kNormal); }

  void clear(Attr attr);
  // Writes text from (row, col) to the right, a character a cell, cut at the screen's edge (or
  // after `count` characters).
  void put(int row, int col, std::string_view text, Attr attr, int count = kCols);
  void put_char(int row, int col, char32_t ch, Attr attr);
  // Fills a rectangle with blanks.
  void fill(const Rect& r, Attr attr);
  // A framed box: the frame on the rectangle's edge, blanks inside.
  void box(const Rect& r, Attr attr, Frame frame);
  // Changes the colours of cells without changing their characters.
  void paint(int row, int col, int count, Attr attr);
  // Text centred in `width` columns starting at col (cut to the width).
  void put_centred(int row, int col, int width, std::string_view text, Attr attr);

  [[nodiscard]] const Cell& at(int row, int col) const;
  // The characters of a row (or of part of it) as UTF-8 text, line characters included.
  [[nodiscard]] std::string text(int row, int col = 1, int count = kCols) const;
  // Row r holds the same cells as it does on another screen.
  [[nodiscard]] bool same_row(const Screen& other, int row) const;

  void set_cursor(int row, int col, bool visible) {
    cursor_row_ = row;
    cursor_col_ = col;
    cursor_visible_ = visible;
  }
  [[nodiscard]] int cursor_row() const { return cursor_row_; }
  [[nodiscard]] int cursor_col() const { return cursor_col_; }
  [[nodiscard]] bool cursor_visible() const { return cursor_visible_; }

  // Copies out and back a rectangle (for windows that restore what they cover).
  [[nodiscard]] std::vector<Cell> save(const Rect& r) const;
  void restore(const Rect& r, const std::vector<Cell>& cells);

 private:
  static bool inside(int row, int col) { return row >= 1 && row <= kRows && col >= 1 && col <= kCols; }
  std::array<Cell, kRows * kCols> cells_{};
  int cursor_row_ = 1, cursor_col_ = 1;
  bool cursor_visible_ = false;
};

// A window on the screen: draws a box when it opens and puts back what it covered when it
// closes (goes out of scope).
class Window {
 public:
  Window(Screen& screen, Rect r, Attr attr, Frame frame = Frame::Double);
  // A rectangle of `rows` x `cols` centred on the screen above the status rows.
  Window(Screen& screen, int rows, int cols, Attr attr, Frame frame = Frame::Double);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  [[nodiscard]] const Rect& rect() const { return rect_; }
  [[nodiscard]] Attr attr() const { return attr_; }
  // Drawing at positions inside the box (row 1, col 1 = the box's top-left corner).
  void put(int row, int col, std::string_view text) { put(row, col, text, attr_); }
  void put(int row, int col, std::string_view text, Attr attr);
  void put_centred(int row, std::string_view text) { put_centred(row, text, attr_); }
  void put_centred(int row, std::string_view text, Attr attr);
  void paint(int row, int col, int count, Attr attr);
  [[nodiscard]] int screen_row(int row) const { return rect_.row + row - 1; }
  [[nodiscard]] int screen_col(int col) const { return rect_.col + col - 1; }
  [[nodiscard]] Screen& screen() const { return screen_; }

 private:
  Screen& screen_;
  Rect rect_;
  Attr attr_;
  std::vector<Cell> under_;
};

// The rectangle of a box centred on rows 1..22 (above the status line) and the 80 columns.
[[nodiscard]] Rect centred(int rows, int cols);

}  // namespace koba::screen
