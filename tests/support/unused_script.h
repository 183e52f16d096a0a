// Test support: what a virtual terminal does with a key script it was not allowed to finish.
// Inside a test the script's leftover items (checks that never ran, keys never read) fail that
// test, named; outside one (a benchmark) they end the process with the description.
#pragma once
#include <string>

namespace koba::screen {

void fail_unused_script(const std::string& what);

}  // namespace koba::screen
