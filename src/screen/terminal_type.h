// Whether the terminal's type can carry the full screen, asked of the terminal database before
// the screen is set up: a terminal that cannot place the cursor would show garbage.
#pragma once
#include <string>

namespace koba::screen {

// Why the full screen cannot be drawn on a terminal of type `term` (the TERM variable; null or
// empty when it is not set): a type the terminal database does not know, or one that cannot
// place the cursor (dumb, a printing terminal). Empty when it can.
[[nodiscard]] std::string terminal_refusal(const char* term);

}  // namespace koba::screen
