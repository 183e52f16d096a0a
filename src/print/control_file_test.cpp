/*
 * Feeds small control files to the parser and checks the strings, lengths, offsets and file names
 * that come out. Most cases hand lines straight to parse_control_lines() and look at the fields of
 * the result, while the last one writes real files to a test folder and reads them by name. Input
 * that cannot be used is expected to leave an empty or default value, or no result, so the cases
 * mix good and bad lines in one call.
 */
#include "print/control_file.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/test_folder.h"

namespace koba::print {
namespace {

TEST(ControlFiles, LinesAndTheStringsTheyGive) {
  const ControlStrings s = parse_control_lines({
      "LPINIT: <27>E",
      "LPI6:<27><40>",
      "CPI10: a<b",
      "!LPI8: <27>x",          // a comment, though a keyword and colon follow
      "LPI8   :\t  <27>0",      // trailing blanks of the keyword, a tab before the value
      "cpi12: lower-case keyword",
      "UNKNOWN: 1",
      "a line without a colon",
      "PORTRAIT: 12345678901234567890",  // cut to 16
      "FIELDSEP: , ",
      "RECORDSEP: <13><10>abcdef",       // cut to 4
      "LANDSCAPE: first",
      "LANDSCAPE: second",     // the later value is kept
      "FCCALIGN8: <27>J<18>",
      std::string(250, ' ') + "FCCALIGN1: past the line length",
  });
  // The literal is split because a hex escape takes every hex digit after it: written as one,
  // \x1bE would be read as the single number 0x1BE.
  EXPECT_EQ(s.lp_init, "\x1b" "E");
  EXPECT_EQ(s.lpi6, "\x1b(");
  EXPECT_EQ(s.cpi10, "a<b");
  EXPECT_EQ(s.lpi8, "\x1b" "0");
  // Keywords are matched in capitals only, so the lower-case line sets nothing.
  EXPECT_EQ(s.cpi12, "");
  EXPECT_EQ(s.portrait, "1234567890123456");
  // Blanks after the colon are dropped but those at the end stay, since a separator may need them.
  EXPECT_EQ(s.field_sep, ", ");
  // Codes are turned into characters before the cut: CR, LF, a and b make the 4.
  EXPECT_EQ(s.record_sep, "\r\nab");
  EXPECT_EQ(s.landscape, "second");
  // FCCALIGN8 fills index 7, the keyword's number less one.
  EXPECT_EQ(s.fcc_align[7], "\x1bJ\x12");
  // 250 blanks and the 9 letters of the keyword put the colon at the 260th character.
  EXPECT_EQ(s.fcc_align[0], "") << "a keyword beyond 255 characters is not read";
  EXPECT_EQ(control_value("<60>x"), "<x") << "a character made by a code is not read again without its >";
  EXPECT_EQ(control_value("x>y<27"), "x>y<27");
  EXPECT_EQ(control_value("<27><256>"), "\x1b<256>") << "no character has the code 256";
}

TEST(ControlFiles, LengthsInInchesOrPoints) {
  // An inch is 72 points, so 0.25in gives 18. A number without a unit, an unknown unit and a
  // number too large for a double all give no value.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"0.25in", 18},   {" 0.3 in ", 21.6}, {"-2pt", -2},    {"18 PT", 18},     {"+1in", 72},
      {"0.5\"", 36},    {"-0.1In", -7.2},   {"12", {}},      {"in", {}},        {"0.25 mm", {}},
      {"1e400in", {}},  {"a in", {}},       {"1.5.2pt", {}}, {"", {}},
  };
  for (const auto& [text, points] : cases) {
    const auto read = read_length(text);
    // Has to stop the test on a mismatch, because the next check reads both values.
    ASSERT_EQ(read.has_value(), points.has_value()) << '"' << text << '"';
    if (read) {
      EXPECT_DOUBLE_EQ(*read, *points) << '"' << text << '"';
    }
  }
}

TEST(ControlFiles, EachKindsPdfOffsetsAndTheRowOfFieldNames) {
  const ControlStrings s = parse_control_lines({
      "CSCETOP: 0.5in", "CSCELEFT: -3pt", "610LEFT: soon", "REPORTSTOP: 12pt", "FIELDNAMES: yes",
  });
  // Only a keyword that is there with an unusable value is listed as unread: 610LEFT is named, the
  // absent 610TOP takes its default silently.
  const struct {
    const char* kind;
    Offsets offsets;
    std::vector<std::string> unread;
  } cases[] = {
      {"CSCE", {36, -3}, {}},
      {"610", {18, 18}, {"610LEFT"}},  // missing or no length: a quarter inch
      {"REPORTS", {12, 18}, {}},
      {"OTHER", {18, 18}, {}},
  };
  for (const auto& c : cases) {
    const KindOffsets o = pdf_offsets(s, c.kind);
    EXPECT_EQ(o.offsets, c.offsets) << c.kind;
    EXPECT_EQ(o.unread, c.unread) << c.kind;
  }
  EXPECT_TRUE(wants_field_names(s));
  EXPECT_FALSE(wants_field_names(parse_control_lines({"FIELDNAMES: N"})));
  EXPECT_FALSE(wants_field_names(parse_control_lines({})));
}

TEST(ControlFiles, TheFileANameStandsFor) {
  store::TestFolder folder(false);
  { std::ofstream(folder.path() + "/EPSON.DEV") << "LPINIT: <27>@\r\nCPI12: <27>M\r\n"; }
  { std::ofstream(folder.path() + "/EPSON.PRN") << "LPINIT: dot\n"; }
  EXPECT_EQ(control_file_name("EPSON"), "EPSON.DEV");
  EXPECT_EQ(control_file_name("EPSON.PRN"), "EPSON.PRN");
  // The blanks after the name are dropped before .DEV is added, so this finds EPSON.DEV and not
  // the EPSON.PRN beside it.
  const auto dev = read_control_file(folder.path(), "EPSON  ");
  ASSERT_TRUE(dev);
  EXPECT_EQ(dev->lp_init, "\x1b@") << "CR LF lines";
  EXPECT_EQ(dev->cpi12, "\x1bM");
  ASSERT_TRUE(read_control_file(folder.path(), "EPSON.PRN"));
  EXPECT_EQ(read_control_file(folder.path(), "EPSON.PRN")->lp_init, "dot");
  // Blank names and names with a folder part give no result, just as a file that does not exist.
  for (const char* missing : {"NOSUCH", "", "   ", "../EPSON", "sub/EPSON.DEV"}) {
    EXPECT_FALSE(read_control_file(folder.path(), missing)) << missing;
  }
}

}  // namespace
}  // namespace koba::print
