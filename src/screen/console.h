// The program's console: the screen it draws on, the terminal that shows it, and the key
// reading every screen uses. While waiting for a key the idle procedure runs about once a
// second; F1 calls the help procedure instead of returning a key. When the terminal has gone
// away the key reading throws TerminalGone, which the program's entry catches to end as if the
// operator had quit (what was open unwinds and rolls back).
#pragma once
#include <functional>

#include "platform/clock.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/terminal.h"

namespace koba::screen {

// Thrown by the key reading once the terminal is gone; every later read throws it again.
struct TerminalGone {};

class Console {
 public:
  Console(Terminal& terminal, platform::Clock& clock) : terminal_(terminal), clock_(clock) {}

  [[nodiscard]] Screen& screen() { return screen_; }
  void show() { terminal_.show(screen_); }
  void beep() { terminal_.beep(); }

  // Shows the screen and waits for a key. Throws TerminalGone when the terminal went away.
  Key read_key();
  // A key pressed meanwhile, without waiting (Key::None when there is none); for reports that
  // run over many records and stop on Ctrl-Esc.
  Key poll_key();
  // The same while the program waits for the machine (another station, a server), even inside
  // a write: the wait guard does not apply, and a terminal gone is left for the next read.
  Key key_while_busy();
  // The last key read_key() returned (the procedures a list calls tell Enter from Ctrl-Enter).
  [[nodiscard]] Key last_key() const { return last_; }
  void set_last_key(Key k) { last_ = k; }

  // Arms (or, with nullptr, disarms) the idle procedure, called about once a second.
  void set_idle(std::function<void()> idle);
  [[nodiscard]] bool idle_armed() const { return static_cast<bool>(idle_); }
  void set_help(std::function<void()> help) { help_ = std::move(help); }
  // A check run at the start of every read_key() and poll_key(), before anything is shown or
  // read, and after each run of the idle procedure: the program's refuses (throws) while a
  // write is open or a record is held, since no write may wait for a person. nullptr removes it.
  void set_wait_guard(std::function<void()> guard) { wait_guard_ = std::move(guard); }

 private:
  Terminal& terminal_;
  platform::Clock& clock_;
  Screen screen_;
  std::function<void()> idle_;
  std::function<void()> help_;
  std::function<void()> wait_guard_;
  std::int64_t next_idle_ms_ = 0;
  bool in_help_ = false;
  Key last_;
};

}  // namespace koba::screen
