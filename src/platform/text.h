// Small operations on text that every layer uses: capitals and small letters, blanks trimmed,
// texts compared without regard to case.
//
// Texts are UTF-8. A text's letters change case whatever the locale: the ASCII letters and those
// of Latin-1, Latin Extended-A, Greek and Cyrillic ("muñoz" → "MUÑOZ", "łódź" → "ŁÓDŹ"); ß and
// any other character stay as they are. The single-character forms change only ASCII letters.
// Texts compared without regard to case are alike in their ASCII letters only, as the stores'
// keys compare them.
#pragma once
#include <string>
#include <string_view>

namespace koba::platform {

[[nodiscard]] constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
[[nodiscard]] constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
[[nodiscard]] std::string upper(std::string_view text);
[[nodiscard]] std::string lower(std::string_view text);
[[nodiscard]] char32_t upper(char32_t ch);
[[nodiscard]] char32_t lower(char32_t ch);

// The text without the leading and trailing characters of `blanks` (a blank unless told).
[[nodiscard]] std::string_view trim(std::string_view text, std::string_view blanks = " ");
[[nodiscard]] std::string_view trim_left(std::string_view text, std::string_view blanks = " ");
[[nodiscard]] std::string_view trim_right(std::string_view text, std::string_view blanks = " ");

// The two texts are the same but for the case of their letters.
[[nodiscard]] bool same_ignoring_case(std::string_view a, std::string_view b);

}  // namespace koba::platform
