/*
 * Asks terminfo whether a terminal type can place the cursor and answers with the reason it cannot
 * serve, or with an empty string.
 */
#include "screen/terminal_type.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace koba::screen {

namespace {
bool present(const char* capability) {
  // tigetstr answers null for a capability the entry lacks and (char*)-1 for a name that is no
  // string capability.
  return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}
}  // namespace

std::string terminal_refusal(const char* term) {
  if (term == nullptr || *term == '\0') {
    return "TERM is not set: Koba needs to know the terminal's type (xterm-256color, linux, tmux-256color ...)";
  }
  const std::string type = term;
  int found = 0;
  // Given a place for its error code, setupterm returns on failure instead of printing a message
  // and ending the process.
  if (setupterm(type.c_str(), -1, &found) != OK) {
    return "the terminal type \"" + type + "\" is not known here (it has no terminfo entry); set TERM to the "
           "terminal's type, such as xterm-256color or linux";
  }
  const bool prints_on_paper = tigetflag(const_cast<char*>("hc")) > 0;
  const bool places_cursor = present(tigetstr(const_cast<char*>("cup")));
  del_curterm(cur_term);
  if (prints_on_paper || !places_cursor) {
    return "the terminal (TERM=" + type + ") cannot place the cursor, which Koba's full screen needs; run it in "
           "a terminal such as xterm, the Linux console or tmux";
  }
  return {};
}

}  // namespace koba::screen
