/*
 * Runs understands_extended_keys over a table of terminal type names, each paired with whether the
 * program sits inside tmux, and names the failing pair in the message. A short table suffices
 * because the answer depends on just these two inputs.
 */
#include "screen/curses_terminal.h"

#include <gtest/gtest.h>

namespace koba::screen {
namespace {

TEST(ExtendedKeyReports, AskedForOnlyWhereTheTerminalTypeUnderstandsThem) {
  struct Case {
    const char* term;
    // Needed because the name alone does not decide: screen-256color expects true inside tmux and
    // false outside it.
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

}  // namespace
}  // namespace koba::screen
