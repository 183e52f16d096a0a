// Comma-separated values as spreadsheets and web forms write them (RFC 4180), read and written.
//
// Reading: a field may be quoted ("..."), with a doubled quote standing for one and separators
// and line breaks inside it; lines end with CR LF or LF. The separator is the comma, the
// semicolon or the tab, whichever occurs most often outside quotes in the header line (a comma
// when none does): spreadsheets set to a language that writes decimal commas write semicolons.
// The text is UTF-8, with or without a byte-order mark. Each row keeps the number of the line
// it starts on (the header is line 1), so that a report can point at it.
//
// Writing: a field that holds the separator, a quote, a line break or leading or trailing
// blanks is quoted, with its quotes doubled; lines end with CR LF; a file starts with the UTF-8
// byte-order mark, by which spreadsheets know the text is UTF-8.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace koba::platform {

struct CsvRow {
  int line = 0;  // where the row starts in the file, from 1
  std::vector<std::string> fields;
};

struct CsvTable {
  bool ok = false;
  std::string error;  // when not ok: what is wrong, naming the line
  char separator = ',';
  std::vector<CsvRow> rows;  // the header first
};

[[nodiscard]] CsvTable read_csv(std::string_view bytes);

inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// One field as a CSV file holds it, and one line of fields with its CR LF.
[[nodiscard]] std::string csv_field(std::string_view value, char separator = ',');
[[nodiscard]] std::string csv_line(const std::vector<std::string>& fields, char separator = ',');

// Whether the bytes are UTF-8 text; `bad_at` is then the offset of the first byte that is not.
[[nodiscard]] bool valid_utf8(std::string_view bytes, std::size_t* bad_at = nullptr);

}  // namespace koba::platform
