// A station in the benchmark's own process whose outside commands run for real: the sort program
// (kobasort) starts as a child, as it does for a VE, so that a figure counts it. Every data file
// is open; the clock is a fake one.
#pragma once
#include <string>

#include "frame/program.h"
#include "platform/command.h"
#include "screen/virtual_terminal.h"

namespace koba::bench {

struct SortingStation {
  platform::FakeClock clock{1'800'000'000'000};
  screen::VirtualTerminal term{&clock};
  platform::SystemCommandRunner runner;
  frame::Program p;
  explicit SortingStation(const std::string& folder)
      : runner(folder), p({clock, term, runner, folder, KOBASORT_BINARY, [] { return 1LL; }}) {
    for (int i = 0; i < store::kFileCount; ++i) (void)p.store.open(static_cast<store::FileId>(i));
  }
};

}  // namespace koba::bench
