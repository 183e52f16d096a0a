// Editing one entry field of a form: the operator types into a text of fixed length shown in a
// window of the field's width (scrolling when the text is longer than the window). Returns the
// key that ended the editing: Enter, Tab, Shift-Tab, Up, Down, Ctrl-Enter, Esc, Ctrl-Esc, PgUp,
// PgDn, function keys and Alt-letters. On entry the whole text is selected: the first character
// typed replaces it (Backspace and Del clear it); a cursor key keeps it for editing in place.
// Typing inserts (Ins switches to overwriting, and back); Backspace takes out the character
// before the cursor, Del the one under it; End goes after the last character. Typing the last
// position leaves the cursor after it, so Backspace takes that character back.
#pragma once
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

// text: the field's text (kept at max_len characters, blank padded). shown: columns on screen.
Key edit_entry(Console& console, int row, int col, int shown, std::string& text, std::size_t max_len,
               const EntryStyle& style);

// A choice among texts: the current value shown at (row, col) in `shown` columns; Space, Left
// and Right step through the choices, a typed first letter picks the choice that starts with
// it. Returns the ending key like edit_entry; `index` is the chosen entry.
Key edit_choice(Console& console, int row, int col, int shown, const std::vector<std::string>& choices,
                std::size_t& index, const EntryStyle& style);

// A memo: `text` holds lines of `width` characters (text.size() / width of them), `shown` of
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
