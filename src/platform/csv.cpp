/*
 * Turns CSV bytes into rows of fields and fields back into CSV lines. Reading drops the byte-order
 * mark, checks the whole text as UTF-8, picks the separator from the first line and then walks the
 * bytes once, tracking whether it is inside quotes. A failed check leaves an error and no rows.
 * Writing quotes whatever the reader would otherwise split or end a row at.
 */
#include "platform/csv.h"

#include <array>

#include <fmt/format.h>

namespace koba::platform {

namespace {

// The order decides ties: separator_of() replaces its choice only for a strictly higher count, so
// "a;b,c" gives the comma, as does a line with no separator.
constexpr std::array<char, 3> kSeparators = {',', ';', '\t'};

// The separator the header line uses most, outside quotes.
char separator_of(std::string_view text) {
  std::array<int, kSeparators.size()> seen{};
  bool quoted = false;
  for (const char c : text) {
    // A doubled quote flips the state twice and so leaves it as it was.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    for (std::size_t i = 0; i < kSeparators.size(); ++i) {
      if (c == kSeparators[i]) ++seen[i];
    }
  }
  std::size_t best = 0;
  for (std::size_t i = 1; i < kSeparators.size(); ++i) {
    if (seen[i] > seen[best]) best = i;
  }
  return kSeparators[best];
}

int line_at(std::string_view text, std::size_t offset) {
  int line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') ++line;
  }
  return line;
}

}  // namespace

// The lead byte tells how many continuation bytes follow (n) and the smallest code that needs that
// many (min). On failure, bad_at is the start of the sequence, even when a later byte of it is
// wrong.
bool valid_utf8(std::string_view s, std::size_t* bad_at) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    unsigned min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      min = 0x10000;
    } else {
      if (bad_at != nullptr) *bad_at = i;
      return false;
    }
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for n = 1, 2, 3. E2 82 AC
    // starts with 2 and grows to 0x82, then 0x20AC.
    unsigned code = c & (0x3F >> n);
    // A sequence cut off by the end of the text fails here, before its missing bytes are read.
    bool ok = i + n < s.size();
    for (std::size_t k = 1; ok && k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      ok = (d & 0xC0) == 0x80;
      code = (code << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no UTF-8 either.
    if (!ok || code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      if (bad_at != nullptr) *bad_at = i;
      return false;
    }
    i += n + 1;
  }
  return true;
}

CsvTable read_csv(std::string_view bytes) {
  CsvTable t;
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) bytes.remove_prefix(kUtf8Mark.size());
  if (std::size_t bad = 0; !valid_utf8(bytes, &bad)) {
    t.error = fmt::format("line {} is not UTF-8 text (save the file as \"CSV UTF-8\")", line_at(bytes, bad));
    return t;
  }
  t.separator = separator_of(bytes);
  int line = 1;
  CsvRow row{1, {}};
  std::string field;
  bool quoted = false, in_field = false;
  int quote_line = 0;
  auto end_field = [&] {
    row.fields.push_back(std::move(field));
    field.clear();
    in_field = false;
  };
  auto end_row = [&] {
    end_field();
    // A line with nothing on it is no row.
    if (!(row.fields.size() == 1 && row.fields[0].empty())) t.rows.push_back(std::move(row));
    row = CsvRow{line, {}};
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    // A quote opens a quoted field only at the field's start; elsewhere it is plain text, so 5"
    // pipe keeps its quote. in_field stays set after the closing quote, and text following it
    // joins the field.
    if (c == '"' && !in_field) {
      quoted = in_field = true;
      quote_line = line;
    } else if (c == t.separator) {
      end_field();
    } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      continue;  // the LF ends the row
    } else if (c == '\n' || c == '\r') {
      // Counted before end_row(), which stamps the next row with the current line.
      ++line;
      end_row();
    } else {
      field += c;
      in_field = true;
    }
  }
  if (quoted) {
    t.error = fmt::format("line {}: a quoted field is not closed", quote_line);
    t.rows.clear();
    return t;
  }
  // The last line may lack a line break. For "a," the field is empty but the row already holds
  // "a", so it still becomes a row of two fields.
  if (!field.empty() || !row.fields.empty()) end_row();
  t.ok = true;
  return t;
}

std::string csv_field(std::string_view value, char separator) {
  const bool quote = value.find_first_of(std::string{'"', '\r', '\n', separator}) != std::string_view::npos ||
                     (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (!quote) return std::string(value);
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string csv_line(const std::vector<std::string>& fields, char separator) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += separator;
    out += csv_field(fields[i], separator);
  }
  return out + "\r\n";
}

}  // namespace koba::platform
