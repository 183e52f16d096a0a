// The benchmarks' answer to a key script left unused (the tests fail the test instead): the run
// is wrong, so it ends, saying what was left.
#include "support/unused_script.h"

#include <cstdio>
#include <cstdlib>

namespace koba::screen {

void fail_unused_script(const std::string& what) {
  std::fprintf(stderr, "The key script was not used up: %s\n", what.c_str());
  std::abort();
}

}  // namespace koba::screen
