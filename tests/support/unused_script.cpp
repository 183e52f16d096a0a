#include "support/unused_script.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace koba::screen {

void fail_unused_script(const std::string& what) {
  if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr) {
    ADD_FAILURE() << "The key script was not used up: " << what;
    return;
  }
  std::fprintf(stderr, "The key script was not used up: %s\n", what.c_str());
  std::abort();
}

}  // namespace koba::screen
