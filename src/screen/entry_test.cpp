/*
 * Runs edit_entry on scripted keys and checks the ending key, the text left in the caller's string
 * and, at chosen moments, the screen. Table rows pair a starting text and field length with the
 * keys typed and the expected text, blank padded to that length. The keys are queued before the
 * call, because edit_entry returns only once a key ends the editing, so each script finishes with
 * Enter. One test also drives an EntryEditor directly, since a refusal's reason is read from the
 * editor.
 */
#include "screen/entry.h"

#include <gtest/gtest.h>

#include "support/test_console.h"

namespace koba::screen {
namespace {

using EntryTest = ConsoleFixture;

TEST_F(EntryTest, EditingAField) {
  struct Case {
    const char* before;
    std::size_t len;
    const char* keys;
    const char* after;
  } cases[] = {
      {"A", 1, "x Backspace Enter", " "},        // a one-character field: what was typed is taken back
      {"A", 1, "x Backspace y Enter", "y"},
      {"A", 1, "x Del Enter", " "},
      {"A", 1, "x y Enter", "x"},                // full: the second character is refused
      {"", 3, "x y z Backspace Backspace Enter", "x  "},
      {"ABC", 3, "End Backspace Enter", "AB "},  // End on a full field: after the last character
      {"AB", 3, "End Backspace Enter", "A  "},
      {"ABC", 3, "End Left Backspace Enter", "AC "},
      {"HELLO", 5, "J Enter", "J    "},           // the first key typed replaces the text
      {"HELLO", 5, "Backspace Enter", "     "},
      {"HELL", 5, "End O Enter", "HELLO"},
      {"HELLO", 5, "Right x Enter", "HELLO"},     // full: an insert would push a character out
      {"HELLO", 5, "Right Ins x Enter", "HxLLO"},  // overwriting
      {"HELLO", 5, "Right Right Del Enter", "HELO "},
  };
  for (const auto& c : cases) {
    std::string text = c.before;
    term.keys(c.keys);
    // The window is as wide as the field, so scrolling plays no part here.
    const Key k = edit_entry(console, 5, 10, static_cast<int>(c.len), text, c.len, EntryStyle{});
    EXPECT_EQ(k, Key(Key::Enter));
    EXPECT_EQ(text, c.after) << c.before << " + " << c.keys;
    // Keys left over would mean that the editing ended before the script's final Enter.
    EXPECT_EQ(term.leftover(), "") << c.keys;
  }
}

TEST_F(EntryTest, LengthsCountCharactersAndAWideOneIsRefusedWithItsReason) {
  struct Case {
    const char* before;
    std::size_t len;
    const char* keys;
    const char* after;
    bool upper = false;
  } cases[] = {
      {"", 5, "M u ñ o z Enter", "Muñoz"},
      {"", 6, "Ł u k a s z x Enter", "Łukasz"},  // full at six characters, whatever their bytes
      {"Łukasz", 6, "End Backspace Enter", "Łukas "},
      {"Muñoz", 5, "Right Right Del Enter", "Muoz "},
      {"Peña", 5, "End Left Left ñ Enter", "Peñña"},
      {"", 3, "x 漢 😀 y Enter", "xy "},           // refused: the field takes what follows
      {"", 4, "m ü ñ ß Enter", "MÜÑß", true},     // capitals, where the letter has one
  };
  for (const auto& c : cases) {
    std::string text = c.before;
    term.keys(c.keys);
    EntryStyle style;
    style.upper = c.upper;
    const Key k = edit_entry(console, 5, 10, static_cast<int>(c.len), text, c.len, style);
    EXPECT_EQ(k, Key(Key::Enter));
    EXPECT_EQ(text, c.after) << c.before << " + " << c.keys;
    EXPECT_EQ(term.leftover(), "") << c.keys;
  }
  // The editor is used without a console here, so each key's result and reason can be read before
  // the next key replaces them.
  EntryEditor e("", 20, 20, EntryStyle{});
  EXPECT_EQ(e.handle(Key(0x6F22)), Edit::Refused);  // 漢
  EXPECT_EQ(e.refusal(), "THAT CHARACTER TAKES 2 COLUMNS");
  EXPECT_EQ(e.handle(Key(0x0301)), Edit::Refused);  // an accent alone
  EXPECT_EQ(e.refusal(), "THAT CHARACTER TAKES NO COLUMN");
  EXPECT_EQ(e.handle(Key(U'ñ')), Edit::Taken);
  // A key that is taken clears the reason left by the refusal before it.
  EXPECT_EQ(e.refusal(), "");
  // One typed character and 19 blanks make 20 characters, so the two refused ones left nothing
  // behind.
  EXPECT_EQ(e.text(), "ñ" + std::string(19, ' '));
}

TEST_F(EntryTest, AFieldShowsOneCharacterACellScrollingByCharacters) {
  std::string text = "O'Brien-Peña Muñoz";
  term.keys("End").then([](const Screen& s) {
    // The text has 18 characters, so End puts the cursor at index 18. Eight columns then show
    // indexes 11 to 18, from the "a" of Peña to the blank under the cursor, which stands on column
    // 10 + 7 = 17.
    EXPECT_EQ(s.text(5, 10, 8), "a Muñoz ");
    EXPECT_EQ(s.cursor_col(), 17);
  }).keys("Enter");
  (void)edit_entry(console, 5, 10, 8, text, 20, EntryStyle{});
  EXPECT_EQ(text, "O'Brien-Peña Muñoz  ");
  EXPECT_EQ(console.screen().text(5, 10, 8), "O'Brien-") << "shown from its start once left";
}

TEST_F(EntryTest, CursorAfterTheLastPositionIsShownOnIt) {
  std::string text = "ABC";
  term.keys("End").then([](const Screen& s) {
    EXPECT_EQ(s.cursor_col(), 12) << "on the last position of the field (columns 10 to 12)";
  }).keys("Backspace").then([](const Screen& s) {
    EXPECT_EQ(s.text(5, 10, 3), "AB ");
    // The cursor is now really on the last position, in the same column as before Backspace, so
    // only the text tells the two states apart.
    EXPECT_EQ(s.cursor_col(), 12);
  }).keys("Enter");
  (void)edit_entry(console, 5, 10, 3, text, 3, EntryStyle{});
  EXPECT_EQ(text, "AB ");
}

}  // namespace
}  // namespace koba::screen
