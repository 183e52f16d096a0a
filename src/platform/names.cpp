/*
 * Joins the name parts that are not empty with single blanks; the parts are not trimmed here, so
 * callers pass them trimmed.
 */
#include "platform/names.h"

namespace koba::platform {

std::string person_name(std::string_view first, std::string_view mi, std::string_view last, std::string_view suffix) {
  std::string out(first);
  for (std::string_view part : {mi, last, suffix}) {
    if (part.empty()) continue;
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

}  // namespace koba::platform
