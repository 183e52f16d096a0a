/*
 * Exercises the CSV reader, the UTF-8 check and the writer, mostly through tables of inputs with
 * expected results. The last test joins both directions, writing values with each separator and
 * reading them back.
 */
#include "platform/csv.h"

#include <gtest/gtest.h>

namespace koba::platform {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Leaves out the line numbers, so that tables can compare the fields alone.
Rows fields_of(const CsvTable& t) {
  Rows out;
  for (const CsvRow& r : t.rows) out.push_back(r.fields);
  return out;
}

TEST(Csv, ReadsWhatSpreadsheetsAndWebFormsWrite) {
  // `what` names the case in a failure message; `separator` is the one read_csv() must detect by
  // itself.
  const struct {
    const char* what;
    std::string bytes;
    char separator;
    Rows rows;
  } cases[] = {
      {"commas, LF", "Last,First\nSMITH,JOHN\n", ',', {{"Last", "First"}, {"SMITH", "JOHN"}}},
      {"CR LF, no line break at the end", "Last,First\r\nSMITH,JOHN", ',', {{"Last", "First"}, {"SMITH", "JOHN"}}},
      {"a byte-order mark", "\xEF\xBB\xBFLast,First\r\nMU\xC3\x91OZ,ANA\r\n", ',', {{"Last", "First"}, {"MU\xC3\x91OZ", "ANA"}}},
      {"quoted separator and doubled quotes", "Address,Name\n\"12 Main St, Apt 4\",\"Bob \"\"Red\"\" Lee\"\n", ',',
       {{"Address", "Name"}, {"12 Main St, Apt 4", "Bob \"Red\" Lee"}}},
      {"semicolons, found from the header", "Last;First;Fee\nSMITH;JOHN;15,00\n", ';',
       {{"Last", "First", "Fee"}, {"SMITH", "JOHN", "15,00"}}},
      {"tabs", "Last\tFirst\nSMITH\tJOHN, JR\n", '\t', {{"Last", "First"}, {"SMITH", "JOHN, JR"}}},
      {"a quoted header keeps its comma out of the count", "\"Last;Name\",First,Zip\nA,B,C\n", ',',
       {{"Last;Name", "First", "Zip"}, {"A", "B", "C"}}},
      {"empty fields and blank lines", "A,B,C\n\n,,\nx,,\n\n", ',', {{"A", "B", "C"}, {"", "", ""}, {"x", "", ""}}},
      {"a line break inside quotes", "Notes,Call\n\"two\r\nlines\",W1AW\n", ',', {{"Notes", "Call"}, {"two\r\nlines", "W1AW"}}},
  };
  for (const auto& c : cases) {
    const CsvTable t = read_csv(c.bytes);
    // ASSERT ends the whole test here, since the rows of a refused text mean nothing; the EXPECTs
    // below let the other cases run.
    ASSERT_TRUE(t.ok) << c.what << ": " << t.error;
    EXPECT_EQ(t.separator, c.separator) << c.what;
    EXPECT_EQ(fields_of(t), c.rows) << c.what;
  }
}

TEST(Csv, RowsKnowTheLineTheyStartOn) {
  // A bare LF inside quotes counts as a line just as CR LF outside does. The blank line yields no
  // row but is still counted.
  const CsvTable t = read_csv("H1,H2\r\n\"a\nb\nc\",1\r\n\r\nlast,2\r\n");
  ASSERT_TRUE(t.ok);
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0].line, 1);
  EXPECT_EQ(t.rows[1].line, 2);
  EXPECT_EQ(t.rows[2].line, 6) << "after the three lines of the quoted field and a blank line";
}

TEST(Csv, AFileItCannotReadIsRefusedNamingTheLine) {
  const CsvTable open = read_csv("A,B\nx,y\n\"never closed,z\n");
  EXPECT_FALSE(open.ok);
  EXPECT_EQ(open.error, "line 3: a quoted field is not closed");
  EXPECT_TRUE(open.rows.empty());
  const CsvTable latin1 = read_csv("A,B\nSMITH,JOHN\nMU\xD1OZ,ANA\n");
  EXPECT_FALSE(latin1.ok);
  EXPECT_EQ(latin1.error, "line 3 is not UTF-8 text (save the file as \"CSV UTF-8\")");
}

TEST(Csv, Utf8IsCheckedByItsRules) {
  for (const char* good : {"", "plain", "\xC3\xB1", "\xE2\x82\xAC", "\xF0\x9F\x93\xBB"}) EXPECT_TRUE(valid_utf8(good)) << good;
  // In order: a byte that can't lead, a lead with nothing after it, an overlong slash (code 0x2F
  // in two bytes), the surrogate D800, and a three-byte sequence cut short, reported at its lead.
  const struct {
    const char* bytes;
    std::size_t bad_at;
  } bad[] = {{"ab\xFF", 2}, {"\xC3", 0}, {"x\xC0\xAF", 1}, {"\xED\xA0\x80", 0}, {"ok\xE2\x82", 2}};
  for (const auto& b : bad) {
    // No case expects 99, so a call that leaves the offset unset fails the comparison.
    std::size_t at = 99;
    EXPECT_FALSE(valid_utf8(b.bytes, &at)) << b.bytes;
    EXPECT_EQ(at, b.bad_at) << b.bytes;
  }
}

TEST(Csv, WrittenLinesReadBackToTheSameValues) {
  // These cover the reasons to quote: separators, quotes, line breaks and outer blanks. The empty
  // string is written unquoted and survives as a field among others.
  const std::vector<std::string> values = {"plain", "12 Main St, Apt 4", "say \"73\"", "two\nlines", " padded ", "", "Łukasz"};
  EXPECT_EQ(csv_line({"a", "b,c", "d\"e"}), "a,\"b,c\",\"d\"\"e\"\r\n");
  EXPECT_EQ(csv_line({"a;b", "c,d"}, ';'), "\"a;b\";c,d\r\n");
  for (const char sep : {',', ';', '\t'}) {
    // The separator is detected from the first line, so the plain header with six separators
    // settles it before the values, which contain a comma, are read.
    const std::string header = csv_line({"one", "two", "three", "four", "five", "six", "seven"}, sep);
    const CsvTable t = read_csv(std::string(kUtf8Mark) + header + csv_line(values, sep));
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_EQ(t.separator, sep);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[1].fields, values);
  }
}

}  // namespace
}  // namespace koba::platform
