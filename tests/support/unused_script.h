// Test support: what a virtual terminal of the test support does with a key script it was not
// allowed to finish (checks that never ran, keys never read). The tests' definition fails the
// running test, naming what was left; the benchmarks' (bench/support/) ends the run.
#pragma once
#include <string>

namespace koba::screen {

void fail_unused_script(const std::string& what);

}  // namespace koba::screen
