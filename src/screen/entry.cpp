/*
 * Runs the editing loops for form fields, choices and memos on a shared Screen. Each loop draws
 * the current state, places the cursor, reads one key and either acts on it or, for an ending key,
 * redraws in the normal colours and returns that key for the caller to act on. The caller's text
 * or index is changed in place as keys arrive, so after Esc it still holds the edits; a caller
 * that wants to undo them must keep its own copy. Drawing goes through show_entry, which fits text
 * to its window.
 */
#include "screen/entry.h"

#include <algorithm>
#include <cctype>

namespace koba::screen {

namespace {

// The range test relies on F2 to CtrlF12 being consecutive in Key::Named. F1 lies just below it
// and so does not end the editing.
bool ends_editing(Key k) {
  switch (k.code) {
    case Key::Enter: case Key::Tab: case Key::BackTab: case Key::Up: case Key::Down:
    case Key::CtrlEnter: case Key::Esc: case Key::CtrlEsc: case Key::PgUp: case Key::PgDn:
    case Key::CtrlPgUp: case Key::CtrlPgDn:
      return true;
    default:
      return (k.code >= Key::F2 && k.code <= Key::CtrlF12) || k.is_alt();
  }
}

// Length without trailing blanks, which count as padding: "AB " gives 2, and a text of blanks or
// an empty one gives 0. Blanks inside the text are kept.
std::size_t used_length(const std::string& text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string::npos ? 0 : end + 1;
}

}  // namespace

void show_entry(Screen& screen, int row, int col, int shown, std::string_view text, Attr attr) {
  // Cut first, then pad, so exactly `shown` columns are written and leftovers of a longer text are
  // wiped: "AB" in 5 columns becomes "AB" and three blanks.
  std::string window(text.substr(0, static_cast<std::size_t>(shown)));
  window.resize(static_cast<std::size_t>(shown), ' ');
  screen.put(row, col, window, attr);
}

Key edit_entry(Console& console, int row, int col, int shown, std::string& text, std::size_t max_len,
               const EntryStyle& style) {
  // From here on the text stays exactly max_len long: each erase is paired with a push_back and
  // each insert with a pop_back. The cursor arithmetic and text.back() below depend on it.
  text.resize(max_len, ' ');
  // The cursor runs from 0 to max_len: max_len is "after the last character", where typing the
  // last position leaves it, so that Backspace then takes back what was typed there. It is
  // shown on the last position.
  std::size_t cursor = 0;
  std::size_t scroll = 0;
  bool selected = true;
  bool insert = true;
  Screen& screen = console.screen();
  const auto on_screen = [&] { return max_len == 0 ? 0 : std::min(cursor, max_len - 1); };
  for (;;) {
    const std::size_t at = on_screen();
    if (at < scroll) scroll = at;
    // Scrolls just far enough to keep the cursor in the window: with 5 columns and the cursor at
    // 7, scroll becomes 3 and positions 3 to 7 show.
    if (at >= scroll + static_cast<std::size_t>(shown)) scroll = at - static_cast<std::size_t>(shown) + 1;
    show_entry(screen, row, col, shown, std::string_view(text).substr(scroll), style.editing);
    screen.set_cursor(row, col + static_cast<int>(at - scroll), true);
    const Key k = console.read_key();
    if (ends_editing(k)) {
      screen.set_cursor(row, col, false);
      show_entry(screen, row, col, shown, text, style.normal);
      return k;
    }
    switch (k.code) {
      case Key::Left: selected = false; if (cursor > 0) --cursor; continue;
      // Stops on the last position, max_len - 1. The place after it is reached only by End on a
      // full text or by typing the last position.
      case Key::Right: selected = false; if (cursor + 1 < max_len) ++cursor; continue;
      case Key::Home: selected = false; cursor = 0; continue;
      case Key::End: selected = false; cursor = used_length(text); continue;
      case Key::Ins: selected = false; insert = !insert; continue;
      case Key::Backspace:
        if (selected) {
          text.assign(max_len, ' ');
          cursor = 0;
        } else if (cursor > 0) {
          text.erase(cursor - 1, 1);
          text.push_back(' ');
          --cursor;
        }
        selected = false;
        continue;
      case Key::Del:
        if (selected) {
          text.assign(max_len, ' ');
          cursor = 0;
        } else if (max_len > 0) {
          cursor = on_screen();  // after the last character: Del takes the one shown under the cursor
          text.erase(cursor, 1);
          text.push_back(' ');
        }
        selected = false;
        continue;
      default: break;
    }
    if (!k.printable()) {
      console.beep();
      continue;
    }
    char c = static_cast<char>(k.code);
    // Only a to z are raised, by their fixed distance of 32; Latin-1 letters such as ü stay as
    // typed.
    if (style.upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (style.digits && !std::isdigit(static_cast<unsigned char>(c)) && style.also.find(c) == std::string_view::npos) {
      console.beep();
      continue;
    }
    // Comes after the character checks, so a refused key leaves the old text and its selection
    // alone, and before the room check, so a full field can still be replaced.
    if (selected) {
      text.assign(max_len, ' ');
      cursor = 0;
      selected = false;
    }
    // Also catches max_len 0, where text.back() below would be called on an empty string.
    if (cursor >= max_len) {
      console.beep();
      continue;
    }
    if (insert) {
      // A blank in the last position is the room an insert uses up. "HELL" in 5 positions takes
      // one more character, "HELLO" takes none until something is deleted.
      if (text.back() != ' ') {  // full: nothing may fall off the end
        console.beep();
        continue;
      }
      text.insert(cursor, 1, c);
      text.pop_back();
    } else {
      text[cursor] = c;
    }
    ++cursor;
  }
}

Key edit_choice(Console& console, int row, int col, int shown, const std::vector<std::string>& choices,
                std::size_t& index, const EntryStyle& style) {
  Screen& screen = console.screen();
  // With nothing to choose from, Enter is returned without reading a key; this also keeps the
  // modulo below from dividing by zero.
  if (choices.empty()) return Key::Enter;
  if (index >= choices.size()) index = 0;
  for (;;) {
    show_entry(screen, row, col, shown, choices[index], style.editing);
    screen.set_cursor(row, col, true);
    const Key k = console.read_key();
    if (ends_editing(k)) {
      screen.set_cursor(row, col, false);
      show_entry(screen, row, col, shown, choices[index], style.normal);
      return k;
    }
    // Space is printable, so it must be tested before the first-letter search.
    if (k.code == ' ' || k.code == Key::Right) {
      index = (index + 1) % choices.size();
    } else if (k.code == Key::Left || k.code == Key::Backspace) {
      // The size is added before subtracting because index is unsigned: from 0 among 3 choices, (0
      // + 3 - 1) % 3 gives 2.
      index = (index + choices.size() - 1) % choices.size();
    } else if (k.printable()) {
      const int wanted = std::toupper(k.code);
      bool found = false;
      // Starts after the current choice and goes once round, so repeating a letter steps through
      // the choices sharing it. The last step tests the current choice itself, so a sole match
      // stays put without a beep.
      for (std::size_t i = 1; i <= choices.size() && !found; ++i) {
        const std::size_t j = (index + i) % choices.size();
        if (!choices[j].empty() && std::toupper(static_cast<unsigned char>(choices[j][0])) == wanted) {
          index = j;
          found = true;
        }
      }
      if (!found) console.beep();
    } else {
      console.beep();
    }
  }
}

void show_memo(Screen& screen, int row, int col, int shown, int width, std::string_view text, Attr attr) {
  for (int i = 0; i < shown; ++i) {
    const auto from = static_cast<std::size_t>(i * width);
    show_entry(screen, row + i, col, width, from < text.size() ? text.substr(from) : std::string_view(), attr);
  }
}

Key edit_memo(Console& console, int row, int col, int shown, int width, std::string& text, const EntryStyle& style) {
  // At least one line, so an empty memo can be typed into and lines - 1 is never negative.
  const int lines = std::max(1, static_cast<int>(text.size()) / width);
  text.resize(static_cast<std::size_t>(lines * width), ' ');
  int line = 0, pos = 0, top = 0;
  Screen& screen = console.screen();
  for (;;) {
    if (line < top) top = line;
    if (line >= top + shown) top = line - shown + 1;
    for (int i = 0; i < shown; ++i) {
      const auto from = static_cast<std::size_t>((top + i) * width);
      // The start is held to the text's size because substr throws beyond it; rows below the last
      // line are drawn blank.
      show_entry(screen, row + i, col, width, std::string_view(text).substr(std::min(from, text.size())), style.editing);
    }
    screen.set_cursor(row + line - top, col + pos, true);
    const Key k = console.read_key();
    const bool leave_up = k.code == Key::Up && line == 0;
    const bool leave_down = k.code == Key::Down && line == lines - 1;
    // Up and Down are ending keys elsewhere; here they end the editing only at the first and last
    // line.
    if ((ends_editing(k) && k.code != Key::Up && k.code != Key::Down) || leave_up || leave_down) {
      screen.set_cursor(row, col, false);
      show_memo(screen, row, col, shown, width, text, style.normal);
      return k;
    }
    const auto at = static_cast<std::size_t>(line * width + pos);
    switch (k.code) {
      case Key::Up: --line; continue;
      case Key::Down: ++line; continue;
      case Key::Left:
        if (pos > 0) { --pos; } else if (line > 0) { --line; pos = width - 1; }
        continue;
      case Key::Right:
        if (pos + 1 < width) { ++pos; } else if (line + 1 < lines) { ++line; pos = 0; }
        continue;
      case Key::Home: pos = 0; continue;
      case Key::End: {
        const std::string_view l = std::string_view(text).substr(static_cast<std::size_t>(line * width), static_cast<std::size_t>(width));
        const auto last = l.find_last_not_of(' ');
        // One past the last used character, but never off the line: at width 10, text ending at
        // index 3 gives 4, and a full line gives 9.
        pos = last == std::string_view::npos ? 0 : std::min(width - 1, static_cast<int>(last) + 1);
        continue;
      }
      case Key::Backspace:
        if (pos > 0) {
          --pos;
        } else if (line > 0) {
          --line;
          pos = width - 1;
        } else {
          continue;
        }
        text[static_cast<std::size_t>(line * width + pos)] = ' ';
        continue;
      case Key::Del: {
        const auto start = static_cast<std::size_t>(line * width);
        text.erase(at, 1);
        // The blank goes in at the end of this line, not of the text, so that the following lines
        // keep their places.
        text.insert(start + static_cast<std::size_t>(width) - 1, 1, ' ');
        continue;
      }
      default: break;
    }
    if (!k.printable()) {
      console.beep();
      continue;
    }
    text[at] = static_cast<char>(k.code);
    // On the last position of the last line the cursor stays, and the next character typed
    // overwrites that position.
    if (pos + 1 < width) {
      ++pos;
    } else if (line + 1 < lines) {
      ++line;
      pos = 0;
    }
  }
}

}  // namespace koba::screen
