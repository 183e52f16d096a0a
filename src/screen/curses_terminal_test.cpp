/*
 * Checks the two decisions of the curses terminal that are plain functions and so need no real
 * terminal: which terminal types get the key requests, and how a colour pair looks in monochrome.
 */
#include "screen/curses_terminal.h"

#include <gtest/gtest.h>

namespace koba::screen {
namespace {

// A type name must match whole or be followed by a hyphen, which is why "xtermish" fails. Being
// inside tmux admits only the screen types besides, so "linux" stays refused there.
TEST(ExtendedKeyReports, AskedForOnlyWhereTheTerminalTypeUnderstandsThem) {
  struct Case {
    const char* term;
    bool inside_tmux;
    bool asked;
  } cases[] = {
      {"xterm", false, true},           {"xterm-256color", false, true}, {"xterm-kitty", false, true},
      {"tmux-256color", true, true},    {"tmux", true, true},            {"foot", false, true},
      {"screen-256color", true, true},  // tmux's older default type
      {"screen", false, false},         {"screen-256color", false, false},  // GNU screen
      {"screen.xterm-256color", false, false},
      {"linux", false, false},          {"linux", true, false},          {"vt100", false, false},
      {"dumb", false, false},           {"", false, false},              {"xtermish", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(understands_extended_keys(c.term, c.inside_tmux), c.asked)
        << "TERM=" << c.term << (c.inside_tmux ? " inside tmux" : "");
  }
}

// Red on light grey has lightness 51 on 170, so it is reversed; white on red, 255 on 51, is not,
// but is bold because white is a bright colour.
TEST(Monochrome, TheHighlightedItemInReverseVideoBrightTextBold) {
  struct Case {
    const char* what;
    Attr attr;
    MonoLook look;
  } cases[] = {
      {"a menu item", kMenuAttr, {false, true}},
      {"the highlighted item of a menu or list", kBarAttr, {true, false}},
      {"the screen's ground", kNormal, {false, false}},
      {"a form's entry field", {Color::Yellow, Color::Blue}, {false, true}},
      {"the help window", {Color::Black, Color::Cyan}, {true, false}},
      {"a warning box", {Color::White, Color::Red}, {false, true}},
      {"a message box's blinking line", {Color::Red, Color::LightGrey, true}, {true, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(mono_look(c.attr), c.look) << c.what;
}

}  // namespace
}  // namespace koba::screen
