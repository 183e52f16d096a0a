#include "sessions/exam_site.h"

#include <algorithm>

#include "platform/text.h"
#include "platform/utf8.h"

namespace koba::sessions {

std::string exam_site(const store::SessionRecord& s, int width) {
  std::string_view city = s.City.trimmed();
  const std::string_view state = s.State.trimmed();
  const int room = width - 2 - static_cast<int>(platform::char_count(state));
  if (width > 0 && static_cast<int>(platform::char_count(city)) > room) {
    city = platform::first_chars(city, static_cast<std::size_t>(std::max(0, room)));
    // A city cut at a blank leaves no blank before the comma.
    city = platform::trim_right(city);
  }
  // Without a city or a state there is nothing to join.
  if (city.empty() || state.empty()) return std::string(city.empty() ? state : city);
  return std::string(city) + ", " + std::string(state);
}

}  // namespace koba::sessions
