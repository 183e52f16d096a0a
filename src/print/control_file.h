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
//
// Besides the printer's strings, a control file may say where the grid of a PDF lies on the
// paper for each kind of document (stream.h's offsets): CSCETOP, CSCELEFT, 610TOP, 610LEFT,
// REPORTSTOP and REPORTSLEFT, each a length in inches or points ("0.3in", "-2pt", "0.25"",
// "18 pt"), negative for a grid beyond the paper's edge; and FIELDNAMES: Y asks the mail-merge
// lists for a first row of field names.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "print/stream.h"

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
  std::string field_names;  // FIELDNAMES
  // The PDF offsets as written, by kind: CSCETOP, CSCELEFT, 610TOP, 610LEFT, REPORTSTOP,
  // REPORTSLEFT (read them with pdf_offsets()).
  std::string csce_top, csce_left, fcc610_top, fcc610_left, reports_top, reports_left;
  bool operator==(const ControlStrings&) const = default;
};

// A length as a control file writes it, in points: a number and "in", "\"" or "pt" (blanks
// between them allowed). Nothing when the text is no such length.
[[nodiscard]] std::optional<double> read_length(std::string_view text);

// The offsets of a kind's PDF grid ("CSCE", "610" or "REPORTS"), from its keywords; a keyword
// missing or not a length leaves that offset at its default. `unread` gets the keywords whose
// value is not a length, for the operator.
struct KindOffsets {
  Offsets offsets;
  std::vector<std::string> unread;
};
[[nodiscard]] KindOffsets pdf_offsets(const ControlStrings& strings, std::string_view kind);
// Whether FIELDNAMES asks for a row of field names ("Y" or "YES", any case).
[[nodiscard]] bool wants_field_names(const ControlStrings& strings);

[[nodiscard]] ControlStrings parse_control_lines(const std::vector<std::string>& lines);
// The value part of a control line with its <n> codes replaced.
[[nodiscard]] std::string control_value(std::string_view value);
// The file a control-file name stands for: ".DEV" is added when the name has no ".".
[[nodiscard]] std::string control_file_name(std::string_view name);
// Reads the control file `name` (control_file_name) in the folder. Nothing when the name is
// blank or has a folder part, or the file cannot be opened or read.
[[nodiscard]] std::optional<ControlStrings> read_control_file(const std::string& folder, std::string_view name);

}  // namespace koba::print
