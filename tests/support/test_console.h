// Test support: a console on a virtual terminal and the fake clock.
#pragma once
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "screen/console.h"
#include "screen/virtual_terminal.h"

namespace koba::screen {

struct ConsoleFixture : ::testing::Test {
  platform::FakeClock clock{1'000'000};
  VirtualTerminal term{&clock};
  Console console{term, clock};
};

}  // namespace koba::screen
