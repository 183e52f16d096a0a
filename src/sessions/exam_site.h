// The place of a session as documents print it: the city without trailing blanks, ", " and the
// state. Given a width, the city is cut so that the state still shows in it.
#pragma once
#include <string>

#include "store/records.h"

namespace koba::sessions {

[[nodiscard]] std::string exam_site(const store::SessionRecord& s, int width = 0);

}  // namespace koba::sessions
