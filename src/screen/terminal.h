// The terminal the program's screen is shown on: shows the 80 x 25 screen, reads keys with a
// time-out, sounds the bell. CursesTerminal is the real one; VirtualTerminal serves tests.
#pragma once
#include "screen/keys.h"
#include "screen/screen.h"

namespace koba::screen {

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Makes the terminal show the screen as it is now (cursor included).
  virtual void show(const Screen& screen) = 0;
  // Waits up to timeout_ms for a key; Key::None when none came. Once the terminal has gone
  // away every read answers Key::Gone at once.
  virtual Key read_key(int timeout_ms) = 0;
  virtual void beep() = 0;
};

}  // namespace koba::screen
