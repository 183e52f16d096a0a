// How a person's name is written in messages, lists and files.
#pragma once
#include <string>
#include <string_view>

namespace koba::platform {

// First name, middle initial, last name, suffix, each without trailing blanks and joined by
// single blanks where present (JOHN Q SMITH JR).
[[nodiscard]] std::string person_name(std::string_view first, std::string_view mi, std::string_view last,
                                      std::string_view suffix);

}  // namespace koba::platform
