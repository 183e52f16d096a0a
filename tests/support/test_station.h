// Test support: one station (a Program) on a data folder, with a virtual terminal, the fake
// clock and a command runner that records commands. A key script the station leaves unused
// fails the test.
#pragma once
#include <string>
#include <string_view>

#include "frame/program.h"
#include "screen/virtual_terminal.h"
#include "support/fake_command.h"
#include "support/unused_script.h"

namespace koba::frame {

// Whether any row of the screen shows the text, and the first row that does (0: none).
inline int row_of(const screen::Screen& s, std::string_view text) {
  for (int r = 1; r <= screen::kRows; ++r) {
    if (s.text(r).find(text) != std::string::npos) return r;
  }
  return 0;
}
inline bool shows(const screen::Screen& s, std::string_view text) { return row_of(s, text) != 0; }

struct TestStation {
  platform::FakeClock& clock;
  screen::VirtualTerminal term;
  platform::FakeCommandRunner runner;
  Program p;
  TestStation(const std::string& folder, platform::FakeClock& c, std::string kobasort = "kobasort",
              store::StoreOptions options = {})
      : clock(c), term(&c, screen::fail_unused_script), p({c, term, runner, folder, std::move(kobasort), [] { return 654321LL; }, std::move(options)}) {}
  // Opens every data file (what start-up does, without its screens).
  void open_all() {
    for (int i = 0; i < store::kFileCount; ++i) (void)p.store.open(static_cast<store::FileId>(i));
  }
  [[nodiscard]] std::string row(int r) const { return term.row(r); }
  // The whole screen as text, rows joined by newlines (for failure messages).
  [[nodiscard]] std::string dump() const {
    std::string s;
    for (int r = 1; r <= screen::kRows; ++r) s += term.row(r) + "\n";
    return s;
  }
};

}  // namespace koba::frame
