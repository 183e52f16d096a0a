// What the ruled tables of the reports are drawn with, and how their figures are written.
//
// Tables are drawn with the box characters: "│" for a vertical line, "─" for a rule, and where a
// rule meets vertical lines the corner or junction that joins them (┌ ┬ ┐ ├ ┼ ┤ └ ┴ ┘); "═" makes
// the double rules across a page. They are handed to the print runtime as text, which sends
// them in UTF-8 to files, the spooler and PDF, and in code page 437 (B3, C4, CD, DA C2 BF C3 C5
// B4 C0 C1 D9) to a printer port; columns are characters either way.
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace koba::reports {

inline constexpr std::string_view kBar = "│";

// `ch` (one character) `count` times.
[[nodiscard]] std::string repeat(std::string_view ch, int count);

// A rule of "─" from column `first` to column `last` (from 1, both included), to be placed at
// column `first`: at each column where a vertical line of the row above (`above`) or below
// (`below`) meets it, the corner or junction that joins them.
[[nodiscard]] std::string rule(int first, int last, std::span<const int> above, std::span<const int> below);

// A count right-aligned in `width` columns; one that does not fit shows as "*" in every column,
// never as a cut figure.
[[nodiscard]] std::string count_in(long long value, int width);
// A money amount ("$" in front, two decimals) right-aligned in `width` columns; one that does
// not fit is written without its "$", and failing that as "*" in every column.
[[nodiscard]] std::string money_in(double dollars, int width);


}  // namespace koba::reports
