/*
 * Key reads show the screen before asking the terminal, so whatever was drawn is visible while
 * they wait. read_key also runs the idle procedure about once a second and opens help on F1. When
 * the terminal is gone, poll_key and read_key throw, while key_while_busy reports no key.
 */
#include "screen/console.h"

#include <algorithm>

namespace koba::screen {

void Console::set_idle(std::function<void()> idle) {
  idle_ = std::move(idle);
  next_idle_ms_ = clock_.now_ms() + 1000;
}

Key Console::poll_key() {
  if (wait_guard_) wait_guard_();
  terminal_.show(screen_);
  const Key k = terminal_.read_key(0);
  if (k.code == Key::Gone) throw TerminalGone{};
  return k;
}

Key Console::key_while_busy() {
  terminal_.show(screen_);
  const Key k = terminal_.read_key(0);
  return k.code == Key::Gone ? Key() : k;
}

Key Console::read_key() {
  if (wait_guard_) wait_guard_();
  for (;;) {
    terminal_.show(screen_);
    const std::int64_t now = clock_.now_ms();
    // With the idle procedure due in 300 ms the wait is 300; when overdue it is 0, so the key is
    // only polled.
    const int wait = idle_ ? static_cast<int>(std::clamp<std::int64_t>(next_idle_ms_ - now, 0, 1000)) : 1000;
    const Key k = terminal_.read_key(wait);
    if (k.code == Key::Gone) throw TerminalGone{};
    if (k.code == Key::None) {
      if (idle_ && clock_.now_ms() >= next_idle_ms_) {
        next_idle_ms_ = clock_.now_ms() + 1000;
        // The idle procedure may disarm itself; keep it alive while it runs.
        const auto idle = idle_;
        idle();
        if (wait_guard_) wait_guard_();  // the idle procedure writes too: nothing may stay open
      }
      continue;
    }
    // While help is open, a nested read_key returns F1 as an ordinary key instead of opening help
    // again.
    if (k.code == Key::F1 && help_ && !in_help_) {
      in_help_ = true;
      help_();
      in_help_ = false;
      continue;
    }
    last_ = k;
    return k;
  }
}

}  // namespace koba::screen
