// Test support: a console on a virtual terminal and the fake clock; a key script the test
// leaves unused fails it.
#pragma once
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "screen/console.h"
#include "screen/virtual_terminal.h"
#include "support/unused_script.h"

namespace koba::screen {

struct ConsoleFixture : ::testing::Test {
  platform::FakeClock clock{1'000'000};
  VirtualTerminal term{&clock, fail_unused_script};
  Console console{term, clock};
};

}  // namespace koba::screen
