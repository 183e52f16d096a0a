// A terminal for tests: an 80 x 25 grid that keeps what was last shown, and a script of keys.
// Script items are keys, idle pauses (the fake clock moves on and the read times out, so the
// idle procedure runs), checks (run against the screen as shown at that moment) and the end of
// input (the terminal goes away: that read and every later one answer Key::Gone).
// When the script runs dry a poll (time-out 0) finds no key and every other read answers Ctrl-Esc, so the program unwinds and ends; a
// program that still waits after many such reads is stopped, failing the test.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/clock.h"
#include "screen/terminal.h"

namespace koba::screen {

class VirtualTerminal final : public Terminal {
 public:
  using Check = std::function<void(const Screen&)>;
  explicit VirtualTerminal(platform::FakeClock* clock = nullptr) : clock_(clock) {}

  void show(const Screen& screen) override;
  Key read_key(int timeout_ms) override;
  void beep() override { ++beeps_; }

  // Keys by name, separated by blanks: "Down Down Enter Ctrl-Esc".
  VirtualTerminal& keys(std::string_view names);
  VirtualTerminal& key(Key k);
  // Printable text, one key a character.
  VirtualTerminal& type(std::string_view text);
  // The read times out after the fake clock moved on by ms.
  VirtualTerminal& idle(int ms = 1000);
  VirtualTerminal& then(Check check);
  VirtualTerminal& end_of_input();

  [[nodiscard]] const Screen& shown() const { return shown_; }
  [[nodiscard]] std::string row(int r) const { return shown_.text(r); }
  [[nodiscard]] int beeps() const { return beeps_; }
  [[nodiscard]] bool script_done() const { return script_.empty(); }
  // Keeps every text a row shows, in order (for lines that appear only between two reads).
  void watch_row(int r) { watched_row_ = r; }
  [[nodiscard]] const std::vector<std::string>& watched() const { return watched_; }

 private:
  struct Idle {
    int ms;
  };
  struct EndOfInput {};
  using Item = std::variant<Key, Idle, Check, EndOfInput>;
  platform::FakeClock* clock_;
  Screen shown_;
  std::deque<Item> script_;
  int beeps_ = 0;
  int dry_reads_ = 0;
  bool gone_ = false;
  int watched_row_ = 0;
  std::vector<std::string> watched_;
};

}  // namespace koba::screen
