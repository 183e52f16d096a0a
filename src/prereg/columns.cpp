/*
 * Matches the header cells of a file to the fields they give. Cells, built-in names and the team's
 * names are all reduced by header_key() before they are compared. resolve_columns() tries the
 * names from read_column_names() first, then field_named(), and gives each field to the first
 * column that claims it.
 */
#include "prereg/columns.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/text.h"

namespace koba::prereg {

std::string header_key(std::string_view cell) {
  std::string key;
  int depth = 0;
  // An opening parenthesis never closed drops the rest of the cell. Bytes outside ASCII are
  // dropped too.
  for (const char c : cell) {
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) {
      --depth;
      continue;
    }
    if (depth > 0) continue;
    const char l = platform::lower(c);
    if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) key += l;
  }
  return key;
}

std::optional<Field> field_named(std::string_view key) {
  for (const FieldNames& f : kFieldNames) {
    for (const std::string_view name : f.names) {
      // Unused places in a field's list are empty and have an empty key; without this check a
      // blank cell would match one.
      if (!name.empty() && header_key(name) == key) return f.field;
    }
  }
  return std::nullopt;
}

ColumnNames read_column_names(std::string_view text, std::string_view file_name) {
  ColumnNames out;
  int line_number = 0;
  while (!text.empty()) {
    // A last line without a new line ends at the text's end; the second min keeps remove_prefix
    // within the text.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++line_number;
    line = platform::trim(line, " \r");
    if (line.empty() || line.front() == '#') continue;
    // The last "=" divides the line, so a header may hold one itself.
    const std::size_t eq = line.rfind('=');
    const std::optional<Field> field = eq == std::string_view::npos ? std::nullopt : field_named(header_key(line.substr(eq + 1)));
    const std::string header = eq == std::string_view::npos ? std::string() : header_key(line.substr(0, eq));
    if (!field || header.empty()) {
      out.ok = false;
      out.error = fmt::format("{} line {}: \"{}\" does not read as \"Header = Field\" with one of the fields of the "
                              "README",
                              file_name, line_number, line);
      return out;
    }
    out.names.emplace_back(header, *field);
  }
  return out;
}

bool Columns::has(Field f) const { return std::find(of_column.begin(), of_column.end(), f) != of_column.end(); }

Columns resolve_columns(const std::vector<std::string>& header, const ColumnNames& own) {
  Columns c;
  for (const std::string& cell : header) {
    const std::string key = header_key(cell);
    std::optional<Field> field;
    for (const auto& [name, f] : own.names) {
      if (name == key) {
        field = f;
        break;
      }
    }
    if (!field) field = field_named(key);
    if (field && c.has(*field)) field.reset();
    if (!field && !key.empty()) c.unused.push_back(cell);
    // Pushed even when empty, as a column's index must match its cell in each row.
    c.of_column.push_back(field);
  }
  return c;
}

}  // namespace koba::prereg
