// Editing one entry field of a form: the operator types into a text of fixed length shown in a
// window of the field's width (scrolling when the text is longer than the window). Lengths and
// widths count characters; texts are UTF-8. A character that would not take one cell on the
// screen (a wide one, such as a Chinese character or an emoji, or a mark on its own) is refused
// with a message saying so, never taken or dropped silently. Returns the
// key that ended the editing: Enter, Tab, Shift-Tab, Up, Down, Ctrl-Enter, Esc, Ctrl-Esc, PgUp,
// PgDn, function keys and Alt-letters. On entry the whole text is selected: the first character
// typed replaces it (Backspace and Del clear it); a cursor key keeps it for editing in place.
// Typing inserts (Ins switches to overwriting, and back); Backspace takes out the character
// before the cursor, Del the one under it; End goes after the last character. Typing the last
// position leaves the cursor after it, so Backspace takes that character back.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/console.h"

namespace koba::screen {

struct EntryStyle {
  Attr normal{Color::White, Color::Blue};
  Attr editing{Color::Black, Color::LightGrey};
  bool upper = false;   // letters typed are made capitals
  bool digits = false;  // only digits and the characters in `also` may be typed
  std::string_view also;
};

// What an editor did with a key: took it (typed, moved), refused it (the caller beeps, and shows
// the editor's refusal() when it says more), or the key ends the editing (the caller acts on it;
// the editor's text is what was typed).
enum class Edit : std::uint8_t { Taken, Refused, Ends };

// Why a typed character cannot go into a field, for the operator (30 characters at most): empty
// when it can.
[[nodiscard]] std::string_view refusal_of(char32_t ch);

// The editing of one field a key at a time, in the shape every editor has: handle() takes a
// key, draw() shows the field as it is being edited (the editing colours and the cursor) and
// only draws. The free functions below run one editor until a key ends it.
class Editor {
 public:
  virtual ~Editor() = default;
  [[nodiscard]] virtual Edit handle(Key k) = 0;
  virtual void draw(Screen& screen, int row, int col) const = 0;
  // Shows the field as forms show the fields not being edited (no cursor).
  virtual void draw_still(Screen& screen, int row, int col) const = 0;
  [[nodiscard]] virtual std::string text() const = 0;
  // Why the last key was refused, when a beep does not say enough (see refusal_of); else empty.
  [[nodiscard]] std::string_view refusal() const { return refusal_; }

 protected:
  // Refuses a typed character: Refused, with its reason kept for refusal().
  Edit refuse(char32_t ch);
  std::string_view refusal_;
};

// An entry of `shown` columns on a text kept at max_len characters, blank padded.
class EntryEditor final : public Editor {
 public:
  EntryEditor(std::string text, std::size_t max_len, int shown, const EntryStyle& style);
  [[nodiscard]] Edit handle(Key k) override;
  void draw(Screen& screen, int row, int col) const override;
  void draw_still(Screen& screen, int row, int col) const override;
  [[nodiscard]] std::string text() const override;

 private:
  // The position the cursor is shown on (max_len is "after the last character", shown on the
  // last position); the text scrolls so that it is in the window.
  [[nodiscard]] std::size_t on_screen() const;
  void follow_cursor();

  std::u32string text_;  // max_len characters
  std::size_t max_len_;
  int shown_;
  EntryStyle style_;
  std::size_t cursor_ = 0;
  std::size_t scroll_ = 0;
  bool selected_ = true;
  bool insert_ = true;
};

// A choice among texts, shown in `shown` columns.
class ChoiceEditor final : public Editor {
 public:
  ChoiceEditor(std::vector<std::string> choices, std::size_t index, int shown, const EntryStyle& style);
  [[nodiscard]] Edit handle(Key k) override;
  void draw(Screen& screen, int row, int col) const override;
  void draw_still(Screen& screen, int row, int col) const override;
  [[nodiscard]] std::string text() const override;
  [[nodiscard]] std::size_t index() const { return index_; }

 private:
  std::vector<std::string> choices_;
  std::size_t index_;
  int shown_;
  EntryStyle style_;
};

// A memo of lines of `width` characters, `shown` of them on screen, scrolling with the cursor.
class MemoEditor final : public Editor {
 public:
  MemoEditor(std::string text, int width, int shown, const EntryStyle& style);
  [[nodiscard]] Edit handle(Key k) override;
  void draw(Screen& screen, int row, int col) const override;
  void draw_still(Screen& screen, int row, int col) const override;
  [[nodiscard]] std::string text() const override;

 private:
  std::u32string text_;  // lines of width characters
  int width_, shown_, lines_;
  EntryStyle style_;
  int line_ = 0, pos_ = 0, top_ = 0;
};

// text: the field's text (kept at max_len characters, blank padded). shown: columns on screen.
Key edit_entry(Console& console, int row, int col, int shown, std::string& text, std::size_t max_len,
               const EntryStyle& style);

// A choice among texts: the current value shown at (row, col) in `shown` columns; Space, Left
// and Right step through the choices, a typed first letter picks the choice that starts with
// it. Returns the ending key like edit_entry; `index` is the chosen entry.
Key edit_choice(Console& console, int row, int col, int shown, const std::vector<std::string>& choices,
                std::size_t& index, const EntryStyle& style);

// A memo: `text` holds lines of `width` characters (its characters / width of them), `shown` of
// which are on screen from (row, col), scrolling with the cursor. Typing overwrites; Backspace
// blanks the character before the cursor; Del takes the character out of its line; Left, Right,
// Up and Down move within the memo (Up on the first line and Down on the last end the editing,
// as do the other ending keys).
Key edit_memo(Console& console, int row, int col, int shown, int width, std::string& text, const EntryStyle& style);
// Shows the first `shown` lines of a memo.
void show_memo(Screen& screen, int row, int col, int shown, int width, std::string_view text, Attr attr);

// Shows a field's text in its window (no cursor), as forms do for the fields not being edited.
void show_entry(Screen& screen, int row, int col, int shown, std::string_view text, Attr attr);

}  // namespace koba::screen
