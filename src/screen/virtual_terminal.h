// A terminal for tests: an 80 x 25 grid that keeps what was last shown, and a script of keys.
// Script items are keys, idle pauses (the fake clock moves on and the read times out, so the
// idle procedure runs), checks (run against the screen as shown at that moment) and the end of
// input (the terminal goes away: that read and every later one answer Key::Gone).
// When the script runs dry a poll (time-out 0) finds no key and every other read answers
// Ctrl-Esc, so the program unwinds and ends; a program that still waits after many such reads
// is stopped, failing the test.
// A script must be used up: a terminal destroyed with items still queued (a program that
// returned before reading them, so its checks never ran) hands a description of them to its
// leftover report, or, without one, says so on standard error and ends the process.
#pragma once
#include <deque>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/clock.h"
#include "screen/terminal.h"

namespace koba::screen {

class VirtualTerminal final : public Terminal {
 public:
  using Check = std::function<void(const Screen&)>;
  // Told what the script still held when the terminal goes (a test framework's failure).
  using LeftoverReport = std::function<void(const std::string& what)>;
  explicit VirtualTerminal(platform::FakeClock* clock = nullptr, LeftoverReport on_leftover = nullptr)
      : clock_(clock), on_leftover_(std::move(on_leftover)) {}
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;
  ~VirtualTerminal() override;

  void show(const Screen& screen) override;
  Key read_key(int timeout_ms) override;
  void beep() override { ++beeps_; }

  // Each item remembers the line that queued it, so that one left unused can be found.
  using Where = std::source_location;
  // Keys by name, separated by blanks: "Down Down Enter Ctrl-Esc".
  VirtualTerminal& keys(std::string_view names, Where where = Where::current());
  VirtualTerminal& key(Key k, Where where = Where::current());
  // Printable text (UTF-8), one key a character.
  VirtualTerminal& type(std::string_view text, Where where = Where::current());
  // The read times out after the fake clock moved on by ms.
  VirtualTerminal& idle(int ms = 1000, Where where = Where::current());
  // A check of the screen as shown when the program comes to it: at its next read of a key.
  VirtualTerminal& then(Check check, Where where = Where::current());
  VirtualTerminal& end_of_input(Where where = Where::current());

  [[nodiscard]] const Screen& shown() const { return shown_; }
  [[nodiscard]] std::string row(int r) const { return shown_.text(r); }
  [[nodiscard]] int beeps() const { return beeps_; }
  // What the script still holds, empty when every item was used: the number of checks, keys and
  // pauses, and the first few items in order with the line that queued each ("2 checks, 14 keys
  // left unused: check at form_test.cpp:88, keys "12" Tab Enter at form_test.cpp:89, ...").
  // A test that reuses one terminal for several runs asks this after each, so that one run's
  // keys cannot pass to the next.
  [[nodiscard]] std::string leftover() const;
  // Drops the rest of the script: for a test that means to leave items unread, once it has
  // checked them.
  void clear_script() { script_.clear(); }
  // Keeps every text a row shows, in order (for lines that appear only between two reads).
  void watch_row(int r) { watched_row_ = r; }
  [[nodiscard]] const std::vector<std::string>& watched() const { return watched_; }

 private:
  struct Idle {
    int ms;
  };
  struct EndOfInput {};
  struct Item {
    std::variant<Key, Idle, Check, EndOfInput> what;
    Where where;
  };
  platform::FakeClock* clock_;
  LeftoverReport on_leftover_;
  Screen shown_;
  std::deque<Item> script_;
  int beeps_ = 0;
  int dry_reads_ = 0;
  bool gone_ = false;
  int watched_row_ = 0;
  std::vector<std::string> watched_;
};

}  // namespace koba::screen
