/*
 * Turns the text of a printer's control file into a ControlStrings and interprets some of its
 * values. read_control_file splits the file into lines, and parse_control_lines looks each keyword
 * up in a table and stores the decoded value through the entry's pointer to member. Offsets and
 * the field-names answer stay as text until pdf_offsets or wants_field_names is asked, so a badly
 * written length does not keep the file from loading.
 */
#include "print/control_file.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>

#include "platform/text.h"

namespace koba::print {

namespace {

constexpr std::size_t kLineLength = 255;

// An entry has either a member or an align index. One without a member needs an align from 0 to 7,
// because the parser uses it as an array index unchecked.
struct Keyword {
  std::string_view name;
  // Counts characters after the codes are replaced, not as typed.
  std::size_t width;
  std::string ControlStrings::*member = nullptr;
  int align = -1;  // FCCALIGNn: n - 1
};

constexpr Keyword kKeywords[] = {
    {"LPINIT", 16, &ControlStrings::lp_init},     {"LPI6", 16, &ControlStrings::lpi6},
    {"LPI8", 16, &ControlStrings::lpi8},          {"CPI10", 16, &ControlStrings::cpi10},
    {"CPI12", 16, &ControlStrings::cpi12},        {"LANDSCAPE", 16, &ControlStrings::landscape},
    {"PORTRAIT", 16, &ControlStrings::portrait},  {"FCCALIGN1", 16, nullptr, 0},
    {"FCCALIGN2", 16, nullptr, 1},                {"FCCALIGN3", 16, nullptr, 2},
    {"FCCALIGN4", 16, nullptr, 3},                {"FCCALIGN5", 16, nullptr, 4},
    {"FCCALIGN6", 16, nullptr, 5},                {"FCCALIGN7", 16, nullptr, 6},
    {"FCCALIGN8", 16, nullptr, 7},                {"FIELDSEP", 4, &ControlStrings::field_sep},
    {"RECORDSEP", 4, &ControlStrings::record_sep},   {"FIELDNAMES", 16, &ControlStrings::field_names},
    {"CSCETOP", 16, &ControlStrings::csce_top},        {"CSCELEFT", 16, &ControlStrings::csce_left},
    {"610TOP", 16, &ControlStrings::fcc610_top},       {"610LEFT", 16, &ControlStrings::fcc610_left},
    {"REPORTSTOP", 16, &ControlStrings::reports_top},  {"REPORTSLEFT", 16, &ControlStrings::reports_left},
};

// The offset keywords of each kind: the kind, its TOP and LEFT keywords and their members.
struct OffsetKeywords {
  std::string_view kind, top_keyword, left_keyword;
  std::string ControlStrings::*top;
  std::string ControlStrings::*left;
};
constexpr OffsetKeywords kOffsetKeywords[] = {
    {"CSCE", "CSCETOP", "CSCELEFT", &ControlStrings::csce_top, &ControlStrings::csce_left},
    {"610", "610TOP", "610LEFT", &ControlStrings::fcc610_top, &ControlStrings::fcc610_left},
    {"REPORTS", "REPORTSTOP", "REPORTSLEFT", &ControlStrings::reports_top, &ControlStrings::reports_left},
};

std::string_view trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  // The last search cannot fail here, since a character other than a blank was already found.
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, which a plain char above 127 can have; hence the
  // cast to unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string control_value(std::string_view value) {
  std::string v(value);
  // Each pass starts again from the front, so a replaced character takes part too: "<60>27>"
  // becomes "<27>" and then Esc. Every replacement shortens the text by at least two characters,
  // so the loop ends.
  for (;;) {
    const auto open = v.find('<');
    const auto close = v.find('>');
    // A ">" before the first "<" ends the work, even if a proper code follows it.
    if (open == std::string::npos || close == std::string::npos || close < open) return v;
    const std::string number = v.substr(open + 1, close - open - 1);
    // The checks for digits and length come before stoi, so it can neither throw nor overflow; 256
    // to 999 are then ruled out by value.
    if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(number) > 255) {
      return v;  // not a character code: the rest stays as written
    }
    v.replace(open, close - open + 1, 1, static_cast<char>(std::stoi(number)));
  }
}

ControlStrings parse_control_lines(const std::vector<std::string>& lines) {
  ControlStrings strings;
  for (std::string line : lines) {
    // The cut comes before any decoding, so a code split by the limit stays as written.
    if (line.size() > kLineLength) line.resize(kLineLength);
    if (line.empty() || line[0] == '!') continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Only trailing blanks go: a line with a blank before its keyword matches nothing. The view
    // points into `line`, which must not change while it is in use.
    const std::string_view keyword = platform::trim_right(std::string_view(line).substr(0, colon));
    std::size_t start = colon + 1;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    for (const Keyword& k : kKeywords) {
      if (keyword != k.name) continue;
      // Decoding comes before the width cut, so "<27>E" takes two of the allowed characters, not
      // five.
      std::string value = control_value(line.substr(start));
      if (value.size() > k.width) value.resize(k.width);
      (k.member != nullptr ? strings.*k.member : strings.fcc_align[static_cast<std::size_t>(k.align)]) = value;
    }
  }
  return strings;
}

std::optional<double> read_length(std::string_view text) {
  text = trimmed(text);
  // Lowering keeps the length, so a unit found at the end of `t` can be cut from `text` by the
  // same count.
  const std::string t = lower(text);
  double per_unit = 0;
  std::string_view number;
  for (const auto& [unit, points] : {std::pair<std::string_view, double>{"in", kPointsPerInch}, {"\"", kPointsPerInch},
                                     {"pt", 1.0}}) {
    // Strictly longer, so a unit with no number before it is not accepted.
    if (t.size() > unit.size() && std::string_view(t).substr(t.size() - unit.size()) == unit) {
      per_unit = points;
      number = trimmed(text.substr(0, text.size() - unit.size()));
      break;
    }
  }
  if (per_unit == 0 || number.empty()) return std::nullopt;
  // from_chars accepts a minus sign but no plus.
  if (number.front() == '+') number.remove_prefix(1);
  double value = 0;
  const auto r = std::from_chars(number.data(), number.data() + number.size(), value);
  // The number must use up all the text, so "1.2.3in" is refused; from_chars also reads "inf" and
  // "nan", which are no lengths.
  if (r.ec != std::errc() || r.ptr != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
  // "-2pt" gives -2 times 1, and "18 pt" gives 18.
  return value * per_unit;
}

KindOffsets pdf_offsets(const ControlStrings& strings, std::string_view kind) {
  // A kind that matches no table entry returns these defaults with nothing listed as unread.
  KindOffsets out;
  for (const OffsetKeywords& k : kOffsetKeywords) {
    if (k.kind != kind) continue;
    const auto take = [&](const std::string& text, std::string_view keyword, double& offset) {
      // A blank value counts as not given: the default stays and the operator is not told.
      if (trimmed(text).empty()) return;
      if (const auto points = read_length(text)) {
        offset = *points;
      } else {
        out.unread.emplace_back(keyword);
      }
    };
    take(strings.*k.top, k.top_keyword, out.offsets.top);
    take(strings.*k.left, k.left_keyword, out.offsets.left);
  }
  return out;
}

bool wants_field_names(const ControlStrings& strings) {
  const std::string v = lower(trimmed(strings.field_names));
  return v == "y" || v == "yes";
}

std::string control_file_name(std::string_view name) {
  std::string n(name);
  // "LASER" becomes "LASER.DEV"; a dot anywhere in the name leaves it as it is.
  if (n.find('.') == std::string::npos) n += ".DEV";
  return n;
}

std::optional<ControlStrings> read_control_file(const std::string& folder, std::string_view name) {
  name = platform::trim(name);
  if (name.empty()) return std::nullopt;
  if (name.find_first_of("/\\") != std::string_view::npos) return std::nullopt;
  // Binary mode leaves the carriage return of a CRLF line in place on each platform, and the loop
  // below removes it.
  std::ifstream in(folder + "/" + control_file_name(name), std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // Reaching the end also stops the loop, so only bad() tells a read error from a finished file;
  // lines read before an error are dropped.
  if (in.bad()) return std::nullopt;
  return parse_control_lines(lines);
}

}  // namespace koba::print
