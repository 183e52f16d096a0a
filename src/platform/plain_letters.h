// Text in plain ASCII, for the outputs that carry nothing else (the coordinator's filing data,
// and the letters a printer's code page lacks): a letter with marks is its base letter (Ñ → N,
// é → e, Ł → L), a letter written as two in plain Latin is those two (ß → ss, Æ → AE, Þ → TH),
// and punctuation has its ASCII look-alike (’ → ', “ → ", – → -). Marks that follow their
// letter (a decomposed é) are left off. A character with no plain form becomes "?", so that a
// name never silently loses a letter.
#pragma once
#include <string>
#include <string_view>

namespace koba::platform {

// The plain form of one character, in ASCII: "?" when it has none, empty for a mark that follows
// its letter. `before` is the character before it: ß after a capital is SS (STRAßE, STRASSE).
[[nodiscard]] std::string_view plain_form(char32_t ch, char32_t before = 0);
// A UTF-8 text in ASCII as above.
[[nodiscard]] std::string plain_letters(std::string_view text);

}  // namespace koba::platform
