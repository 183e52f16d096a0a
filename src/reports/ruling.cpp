/*
 * Builds the strings that tables are made of: horizontal rules, joined column by column through a
 * lookup of box characters, and figures padded to a fixed width. The functions share no state, and
 * a figure too wide for its columns ends as asterisks.
 */
#include "reports/ruling.h"

#include <algorithm>

#include "platform/formats.h"

namespace koba::reports {

namespace {

bool has(std::span<const int> columns, int column) {
  return std::find(columns.begin(), columns.end(), column) != columns.end();
}

// The joints of a rule: [where][up][down], where 0 = its first column, 1 = inside, 2 = its last.
constexpr std::string_view kJoints[3][2][2] = {
    {{"─", "┌"}, {"└", "├"}},
    {{"─", "┬"}, {"┴", "┼"}},
    {{"─", "┐"}, {"┘", "┤"}},
};

}  // namespace

std::string repeat(std::string_view ch, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += ch;
  return out;
}

std::string rule(int first, int last, std::span<const int> above, std::span<const int> below) {
  std::string out;
  for (int column = first; column <= last; ++column) {
    const int where = column == first ? 0 : column == last ? 2 : 1;
    // A rule from 3 to 5 with a line above at column 3 and one below at column 5 comes out as
    // "└─┐".
    out += kJoints[where][has(above, column) ? 1 : 0][has(below, column) ? 1 : 0];
  }
  return out;
}

std::string count_in(long long value, int width) {
  std::string text = platform::format_number(value, width);
  if (static_cast<int>(text.size()) > width) text.assign(static_cast<std::size_t>(width), '*');
  return text;
}

std::string money_in(double dollars, int width) {
  const auto w = static_cast<std::size_t>(std::max(0, width));
  std::string text = platform::format_money(dollars, width);
  if (text.size() <= w) return text;
  // 100 in 6 columns: "$100.00" takes 7, so it is formatted again without a width, which puts the
  // sign first, and the remaining 6 fit.
  text = platform::format_money(dollars).substr(1);  // the amount without its "$"
  if (text.size() <= w) return std::string(w - text.size(), ' ') + text;
  return std::string(w, '*');
}

}  // namespace koba::reports
