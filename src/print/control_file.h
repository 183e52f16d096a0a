// Printer control files: the control strings of a printer, one keyword and value a line.
//
// A line whose first character is "!" is a comment; other lines are KEYWORD: value. The keyword
// is the text before the first ":" (trailing blanks ignored) and is compared exactly, in
// capitals; blanks and tabs before the value are skipped. In the value a decimal number between
// "<" and ">" stands for the character of that code (<27>E is Esc and E): the text from the
// first "<" to the first ">" is replaced, again and again, until the value has no "<" or no ">"
// (or what stands between them is no character code). Lines without ":" and unknown keywords
// are ignored; a keyword met twice keeps the later value; a value longer than its string is cut.
// Lines are read up to 255 characters.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koba::print {

struct ControlStrings {
  // 16 characters at most each
  std::string lp_init;    // LPINIT
  std::string lpi6;       // LPI6
  std::string lpi8;       // LPI8
  std::string cpi10;      // CPI10
  std::string cpi12;      // CPI12
  std::string landscape;  // LANDSCAPE
  std::string portrait;   // PORTRAIT
  std::array<std::string, 8> fcc_align;  // FCCALIGN1..FCCALIGN8
  // 4 characters at most each: separators of the mail-merge lists
  std::string field_sep;   // FIELDSEP
  std::string record_sep;  // RECORDSEP
  bool operator==(const ControlStrings&) const = default;
};

[[nodiscard]] ControlStrings parse_control_lines(const std::vector<std::string>& lines);
// The value part of a control line with its <n> codes replaced.
[[nodiscard]] std::string control_value(std::string_view value);
// The file a control-file name stands for: ".DEV" is added when the name has no ".".
[[nodiscard]] std::string control_file_name(std::string_view name);
// Reads the control file `name` (control_file_name) in the folder. Nothing when the name is
// blank or has a folder part, or the file cannot be opened or read.
[[nodiscard]] std::optional<ControlStrings> read_control_file(const std::string& folder, std::string_view name);

}  // namespace koba::print
