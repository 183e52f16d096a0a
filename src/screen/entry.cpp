/*
 * Edits one field on the screen: a single-line entry, a choice from a list or a memo of several
 * lines. Each edit function builds its editor and hands it to run_editor, which draws it, waits
 * for a key and passes the key to handle() until that answers Ends; the ending key goes back to
 * the caller. The entry and memo editors keep their text as whole characters padded with spaces to
 * a fixed length, so cursor positions count characters, not bytes. After each key they scroll just
 * enough to keep the cursor in view, which the next draw relies on.
 */
#include "screen/entry.h"

#include <algorithm>

#include "platform/text.h"
#include "platform/utf8.h"

namespace koba::screen {

namespace {

// The range test depends on the order of the codes in Key: whatever lies between F2 and CtrlF12
// ends the editing. F1 is left out, as the console answers it with the help procedure.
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

// Only trailing spaces are dropped: "A B  " gives 3, and a blank text gives 0.
std::size_t used_length(const std::u32string& text) {
  const auto end = text.find_last_not_of(U' ');
  return end == std::u32string::npos ? 0 : end + 1;
}

// The operator's messages of a refused character.
constexpr std::string_view kWideRefused = "THAT CHARACTER TAKES 2 COLUMNS";
constexpr std::string_view kMarkRefused = "THAT CHARACTER TAKES NO COLUMN";

// Characters `from` .. `from + count` of a text as UTF-8 (fewer where it ends).
std::string part(const std::u32string& text, std::size_t from, std::size_t count) {
  // The start is held to the text's length because substr throws when it lies beyond the end; at
  // the end it gives an empty part.
  return platform::utf8(std::u32string_view(text).substr(std::min(from, text.size()), count));
}

}  // namespace

// An empty answer means the character fills exactly one column and may be typed. Any width other
// than 1 or 2 gets the no-column message.
std::string_view refusal_of(char32_t ch) {
  switch (platform::cell_width(ch)) {
    case 1: return {};
    case 2: return kWideRefused;
    default: return kMarkRefused;
  }
}

// Keeps the reason for the caller to fetch. Each handle() clears it first, so it never outlives
// the next key, and a refusal made elsewhere leaves it empty.
Edit Editor::refuse(char32_t ch) {
  refusal_ = refusal_of(ch);
  return Edit::Refused;
}

void show_entry(Screen& screen, int row, int col, int shown, std::string_view text, Attr attr) {
  screen.put(row, col, platform::fit_chars(text, static_cast<std::size_t>(std::max(0, shown))), attr);
}

// ---- the entry ----

EntryEditor::EntryEditor(std::string text, std::size_t max_len, int shown, const EntryStyle& style)
    : text_(platform::characters(text)), max_len_(max_len), shown_(shown), style_(style) {
  // Pads or cuts to exactly max_len characters; "AB" with a length of 5 becomes "AB   ". Every
  // later edit keeps this length.
  text_.resize(max_len_, U' ');
  follow_cursor();
}

std::string EntryEditor::text() const { return platform::utf8(text_); }

// The cursor runs from 0 to max_len: max_len is "after the last character", where typing the
// last position leaves it, so that Backspace then takes back what was typed there. It is shown
// on the last position.
std::size_t EntryEditor::on_screen() const { return max_len_ == 0 ? 0 : std::min(cursor_, max_len_ - 1); }

// With 3 columns shown and the cursor at 4, the scroll becomes 4 - 3 + 1 = 2, so positions 2 to 4
// are seen and the cursor sits in the last column.
void EntryEditor::follow_cursor() {
  const std::size_t at = on_screen();
  if (at < scroll_) scroll_ = at;
  if (at >= scroll_ + static_cast<std::size_t>(shown_)) scroll_ = at - static_cast<std::size_t>(shown_) + 1;
}

void EntryEditor::draw(Screen& screen, int row, int col) const {
  show_entry(screen, row, col, shown_, part(text_, scroll_, static_cast<std::size_t>(shown_)), style_.editing);
  screen.set_cursor(row, col + static_cast<int>(on_screen() - scroll_), true);
}

// Shows the text from its beginning whatever the scroll, so a long field that was left at its end
// reads from the start again.
void EntryEditor::draw_still(Screen& screen, int row, int col) const {
  show_entry(screen, row, col, shown_, part(text_, 0, static_cast<std::size_t>(shown_)), style_.normal);
}

// The editing runs in a lambda so that its many returns all pass through follow_cursor(). Keys
// that end the editing leave before it and change neither text nor cursor.
Edit EntryEditor::handle(Key k) {
  refusal_ = {};
  if (ends_editing(k)) return Edit::Ends;
  const Edit edit = [&] {
    switch (k.code) {
      case Key::Left: selected_ = false; if (cursor_ > 0) --cursor_; return Edit::Taken;
      // Stops on the last position, unlike typing, which may go one beyond it. The sum is on the
      // left so that a max_len of 0 does not wrap around.
      case Key::Right: selected_ = false; if (cursor_ + 1 < max_len_) ++cursor_; return Edit::Taken;
      case Key::Home: selected_ = false; cursor_ = 0; return Edit::Taken;
      // For a full text this is max_len, the place after the last character; for "AB   " it is 2.
      case Key::End: selected_ = false; cursor_ = used_length(text_); return Edit::Taken;
      case Key::Ins: selected_ = false; insert_ = !insert_; return Edit::Taken;
      case Key::Backspace:
        if (selected_) {
          text_.assign(max_len_, U' ');
          cursor_ = 0;
        } else if (cursor_ > 0) {
          // Each erased character is made up by a space at the end, which keeps the length at
          // max_len.
          text_.erase(cursor_ - 1, 1);
          text_.push_back(U' ');
          --cursor_;
        }
        selected_ = false;
        return Edit::Taken;
      case Key::Del:
        if (selected_) {
          text_.assign(max_len_, U' ');
          cursor_ = 0;
        } else if (max_len_ > 0) {
          cursor_ = on_screen();  // after the last character: Del takes the one shown under the cursor
          text_.erase(cursor_, 1);
          text_.push_back(U' ');
        }
        selected_ = false;
        return Edit::Taken;
      default: break;
    }
    if (!k.printable()) return Edit::Refused;
    char32_t c = k.character();
    if (style_.upper) c = platform::upper(c);
    // The test for 0x80 must come before the cast to char, which would cut a larger code down to
    // its low byte: U+012D would pass as '-' (0x2D).
    if (style_.digits && !(c >= '0' && c <= '9') &&
        (c >= 0x80 || style_.also.find(static_cast<char>(c)) == std::string_view::npos)) {
      return Edit::Refused;
    }
    if (platform::cell_width(c) != 1) return refuse(c);
    // The first accepted character replaces the whole selected text. This comes after the checks
    // above, so a character they refuse leaves the old text and its selection in place.
    if (selected_) {
      text_.assign(max_len_, U' ');
      cursor_ = 0;
      selected_ = false;
    }
    // After the last character there is no position to write to; this also covers a max_len of 0.
    if (cursor_ >= max_len_) return Edit::Refused;
    if (insert_) {
      if (text_.back() != U' ') return Edit::Refused;  // full: nothing may fall off the end
      text_.insert(cursor_, 1, c);
      text_.pop_back();
    } else {
      text_[cursor_] = c;
    }
    ++cursor_;
    return Edit::Taken;
  }();
  follow_cursor();
  return edit;
}

// ---- the choice ----

ChoiceEditor::ChoiceEditor(std::vector<std::string> choices, std::size_t index, int shown, const EntryStyle& style)
    : choices_(std::move(choices)), index_(index < choices_.size() ? index : 0), shown_(shown), style_(style) {}

std::string ChoiceEditor::text() const { return choices_.empty() ? std::string() : choices_[index_]; }

void ChoiceEditor::draw(Screen& screen, int row, int col) const {
  show_entry(screen, row, col, shown_, text(), style_.editing);
  screen.set_cursor(row, col, true);
}

void ChoiceEditor::draw_still(Screen& screen, int row, int col) const { show_entry(screen, row, col, shown_, text(), style_.normal); }

// With nothing to choose from, every key ends the editing.
Edit ChoiceEditor::handle(Key k) {
  refusal_ = {};
  if (ends_editing(k) || choices_.empty()) return Edit::Ends;
  if (k.code == ' ' || k.code == Key::Right) {
    index_ = (index_ + 1) % choices_.size();
    return Edit::Taken;
  }
  if (k.code == Key::Left || k.code == Key::Backspace) {
    // Adding the size less one steps back without going below zero: of 3 choices, index 0 gives (0
    // + 2) % 3 = 2.
    index_ = (index_ + choices_.size() - 1) % choices_.size();
    return Edit::Taken;
  }
  if (!k.printable()) return Edit::Refused;
  const char32_t wanted = platform::upper(k.character());
  // The search starts after the current choice and comes to it last, so repeating a letter goes
  // round the choices that begin with it. With YES, NO and NONE, N pressed on NO picks NONE, and
  // pressed again picks NO.
  for (std::size_t i = 1; i <= choices_.size(); ++i) {
    const std::size_t j = (index_ + i) % choices_.size();
    if (!choices_[j].empty() && platform::upper(platform::front_char(choices_[j]).ch) == wanted) {
      index_ = j;
      return Edit::Taken;
    }
  }
  return Edit::Refused;
}

// ---- the memo ----

void show_memo(Screen& screen, int row, int col, int shown, int width, std::string_view text, Attr attr) {
  // The text has no line breaks: row i simply begins at character i * width, so at a width of 40
  // the third row begins at character 80.
  for (int i = 0; i < shown; ++i) {
    const std::string_view line = platform::after_chars(text, static_cast<std::size_t>(i * width));
    show_entry(screen, row + i, col, width, line, attr);
  }
}

MemoEditor::MemoEditor(std::string text, int width, int shown, const EntryStyle& style)
    : text_(platform::characters(text)), width_(width), shown_(shown),
      lines_(std::max(1, static_cast<int>(text_.size()) / width)), style_(style) {
  // The text is made exactly lines_ * width_ long. The division above rounds down, so at a width
  // of 40 a text of 50 characters keeps one line of 40, and one of 30 is padded to 40. Since
  // lines_ is worked out from text_, text_ must stay declared before it.
  text_.resize(static_cast<std::size_t>(lines_ * width_), U' ');
}

std::string MemoEditor::text() const { return platform::utf8(text_); }

// When more rows are shown than the memo has lines, part() gives an empty string for the extra
// ones and they are drawn blank.
void MemoEditor::draw(Screen& screen, int row, int col) const {
  for (int i = 0; i < shown_; ++i) {
    const auto from = static_cast<std::size_t>((top_ + i) * width_);
    show_entry(screen, row + i, col, width_, part(text_, from, static_cast<std::size_t>(width_)), style_.editing);
  }
  screen.set_cursor(row + line_ - top_, col + pos_, true);
}

void MemoEditor::draw_still(Screen& screen, int row, int col) const {
  show_memo(screen, row, col, shown_, width_, text(), style_.normal);
}

Edit MemoEditor::handle(Key k) {
  refusal_ = {};
  // Up and Down move inside the memo and end the editing only from the first and the last line; in
  // a memo of one line both end it.
  const bool leave_up = k.code == Key::Up && line_ == 0;
  const bool leave_down = k.code == Key::Down && line_ == lines_ - 1;
  if ((ends_editing(k) && k.code != Key::Up && k.code != Key::Down) || leave_up || leave_down) return Edit::Ends;
  const Edit edit = [&] {
    const auto at = static_cast<std::size_t>(line_ * width_ + pos_);
    switch (k.code) {
      case Key::Up: --line_; return Edit::Taken;
      case Key::Down: ++line_; return Edit::Taken;
      case Key::Left:
        if (pos_ > 0) { --pos_; } else if (line_ > 0) { --line_; pos_ = width_ - 1; }
        return Edit::Taken;
      case Key::Right:
        if (pos_ + 1 < width_) { ++pos_; } else if (line_ + 1 < lines_) { ++line_; pos_ = 0; }
        return Edit::Taken;
      case Key::Home: pos_ = 0; return Edit::Taken;
      case Key::End: {
        const std::u32string_view l = std::u32string_view(text_).substr(static_cast<std::size_t>(line_ * width_), static_cast<std::size_t>(width_));
        const auto last = l.find_last_not_of(U' ');
        // On a full line the cursor stays on the last column, as a memo has no place after it: at
        // a width of 40, min(39, 40) is 39.
        pos_ = last == std::u32string_view::npos ? 0 : std::min(width_ - 1, static_cast<int>(last) + 1);
        return Edit::Taken;
      }
      case Key::Backspace:
        if (pos_ > 0) {
          --pos_;
        } else if (line_ > 0) {
          --line_;
          pos_ = width_ - 1;
        } else {
          return Edit::Taken;
        }
        // Backspace blanks the character and moves nothing, so the rest of the line keeps its
        // columns.
        text_[static_cast<std::size_t>(line_ * width_ + pos_)] = U' ';
        return Edit::Taken;
      case Key::Del: {
        const auto start = static_cast<std::size_t>(line_ * width_);
        // Del closes the gap within its own line only; the space put back at the line's end
        // returns the later lines to their places. At a width of 5, deleting B from "ABCDEFGHIJ"
        // gives "ACDE FGHIJ".
        text_.erase(at, 1);
        text_.insert(start + static_cast<std::size_t>(width_) - 1, 1, U' ');
        return Edit::Taken;
      }
      default: break;
    }
    if (!k.printable()) return Edit::Refused;
    if (platform::cell_width(k.character()) != 1) return refuse(k.character());
    text_[at] = k.character();
    // At the end of a line typing runs on to the next. On the very last position the cursor stays,
    // and the next character overwrites it.
    if (pos_ + 1 < width_) {
      ++pos_;
    } else if (line_ + 1 < lines_) {
      ++line_;
      pos_ = 0;
    }
    return Edit::Taken;
  }();
  if (line_ < top_) top_ = line_;
  if (line_ >= top_ + shown_) top_ = line_ - shown_ + 1;
  return edit;
}

// ---- one field edited to its end ----

namespace {

// Runs the editor until a key ends it; the field is then shown as forms show fields not being
// edited. `typed` follows the editor's text after every key, so that it holds what was typed
// also when the reading of a key throws.
Key run_editor(Console& console, Editor& e, int row, int col, std::string* typed = nullptr) {
  Screen& screen = console.screen();
  for (;;) {
    e.draw(screen, row, col);
    const Key k = console.read_key();
    const Edit edit = e.handle(k);
    if (typed != nullptr) *typed = e.text();
    switch (edit) {
      case Edit::Ends:
        // The cursor is hidden and the field redrawn only in the screen's memory; the terminal
        // shows it at the next show() or read.
        screen.set_cursor(row, col, false);
        e.draw_still(screen, row, col);
        return k;
      case Edit::Refused: console.beep(); break;
      case Edit::Taken: break;
    }
  }
}

}  // namespace

Key edit_entry(Console& console, int row, int col, int shown, std::string& text, std::size_t max_len,
               const EntryStyle& style) {
  EntryEditor e(text, max_len, shown, style);
  // Written back before the first key, so the caller holds the padded text even if the first read
  // throws. What was typed also stays after Esc: a caller that wants the old value must keep a
  // copy.
  text = e.text();
  return run_editor(console, e, row, col, &text);
}

Key edit_choice(Console& console, int row, int col, int shown, const std::vector<std::string>& choices,
                std::size_t& index, const EntryStyle& style) {
  // An empty list is passed over as if Enter had been pressed, without reading a key.
  if (choices.empty()) return Key::Enter;
  ChoiceEditor e(choices, index, shown, style);
  const Key k = run_editor(console, e, row, col);
  // Reached only when a key ended the editing: if the reading throws, the caller's index is
  // unchanged. After Esc it holds the choice last shown.
  index = e.index();
  return k;
}

Key edit_memo(Console& console, int row, int col, int shown, int width, std::string& text, const EntryStyle& style) {
  MemoEditor e(text, width, shown, style);
  // As for an entry, the caller's text is at once brought to its full length, here whole lines of
  // `width` characters.
  text = e.text();
  return run_editor(console, e, row, col, &text);
}

}  // namespace koba::screen
