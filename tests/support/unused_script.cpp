/*
 * Reports a leftover key script as a non-fatal failure, so the test runs on.
 */
#include "support/unused_script.h"

#include <gtest/gtest.h>

namespace koba::screen {

void fail_unused_script(const std::string& what) { ADD_FAILURE() << "The key script was not used up: " << what; }

}  // namespace koba::screen
