// The real terminal, over ncursesw: shows the 80 x 25 screen centred in a larger terminal (a
// smaller one gets a message saying so, and the keys typed meanwhile are dropped), handing curses
// only the cells that changed since the last refresh; decodes keys itself (keypad off, so that
// the extended key reports reach the decoder); where the terminal's type understands them, asks
// for those reports (modifyOtherKeys) and for Alt as Esc and the letter (metaSendsEscape), and
// then waits after an Esc only as long as one write of the terminal takes; and restores the
// terminal when it closes and when the program is killed by a signal. It notices when the terminal goes away (end of input, a read error, a
// hang-up) and answers Key::Gone from then on. Where the terminal has no colours, or the NO_COLOR
// variable is set (and not empty), it draws in monochrome (see mono_look).
#pragma once
#include <string_view>

#include "screen/terminal.h"

namespace koba::screen {

// Whether a terminal of type `term` (the TERM variable) understands the extended key reports and
// the request for Alt as Esc and the letter, and so sends an Alt-key in one write: xterm and the
// terminals that name themselves after it (xterm-256color, xterm-kitty ...), tmux
// (tmux-256color; inside tmux, whose TMUX variable is set, also a screen... type, which older
// tmux used by default) and foot. Not the Linux console, GNU screen, dumb terminals.
[[nodiscard]] bool understands_extended_keys(std::string_view term, bool inside_tmux);

// How a cell is drawn in monochrome: in reverse video where its background is lighter than its
// text, as the highlighted item of a menu or list is, and bold where its text is a bright colour.
struct MonoLook {
  bool reverse = false;
  bool bold = false;
  constexpr bool operator==(const MonoLook&) const = default;
};
[[nodiscard]] MonoLook mono_look(Attr attr);

class CursesTerminal final : public Terminal {
 public:
  CursesTerminal();
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void show(const Screen& screen) override;
  Key read_key(int timeout_ms) override;
  void beep() override;

 private:
  void draw(const Screen& screen);
  void put_cell(int y, int x, const Cell& cell);
  [[nodiscard]] bool too_small() const;
  short pair_for(Attr attr);

  KeyDecoder decoder_;
  std::vector<Key> queue_;
  Screen last_;
  Screen drawn_;              // what curses was last handed
  bool drawn_valid_ = false;  // false: curses holds nothing of it (at the start, after a resize)
  bool utf8_ = false;
  bool extended_keys_ = false;
  bool alt_in_one_write_ = false;
  bool gone_ = false;
  bool colors_ = false;  // drawn in colour (the terminal has them and NO_COLOR is not set)
  bool colors16_ = false;
  short pairs_used_ = 0;
  int drawn_lines_ = 0, drawn_cols_ = 0;
  std::array<short, 256> pair_of_{};  // by fg * 16 + bg
};

}  // namespace koba::screen
