#include "print/page.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace koba::print {
namespace {

// The bytes a band sends to a file (UTF-8).
std::string bytes(const Band& b) { return render_bytes(b.pieces(), Charset::Utf8); }
std::string blanks(std::size_t n) { return std::string(n, ' '); }

TEST(Pages, FieldsInTheirColumnsPaddedCutAlignedAndCovered) {
  Page page(4);
  page.text(1, 11, 25, "Springfield, IL")
      .text(1, 39, 11, " 5 MAR 1991")
      .text(1, 66, 12, "XXXXXXXXXXXX")
      .text(2, 66, 12, "")                  // a blank strike field: the line stays empty
      .text(3, 4, 6, "TOOLONGNAME")         // cut to its width
      .text(3, 2, 3, "7", Align::Right)     // covers column 4 of the field before
      .text(4, 5, 10, "José", Align::Centre);  // counted in characters
  EXPECT_EQ(page.band().lines(), 4);
  EXPECT_EQ(bytes(page.band()),
            blanks(10) + "Springfield, IL" + blanks(13) + " 5 MAR 1991" + blanks(16) + "XXXXXXXXXXXX\r\n"
            "\r\n"
            "   7OOLON\r\n" +
            blanks(7) + "Jos\xC3\xA9\r\n");
}

TEST(Pages, ControlStringsFillTheirColumnsAndTrailingBlanksWhereKept) {
  auto fill_in = [](Page& page) {
    page.control(1, 1, 16, "\x1b@").control(1, 19, 16, "\x1b" "2").control(1, 36, 16, "").control(1, 53, 16, "\x1bJ\x12");
    page.text(2, 4, 20, "SMITH");
    page.control(3, 1, 16, "");  // an empty alignment string
  };
  Page kept(3, Trailing::Keep);
  fill_in(kept);
  EXPECT_EQ(bytes(kept.band()),
            "\x1b@" + blanks(14) + blanks(2) + "\x1b" "2" + blanks(14) + blanks(1) + blanks(16) + blanks(1) + "\x1bJ\x12" +
                blanks(13) + "\r\n" +
                blanks(3) + "SMITH" + blanks(15) + "\r\n" +
                blanks(16) + "\r\n");
  Page trimmed(3);
  fill_in(trimmed);
  trimmed.keep_trailing(3);
  EXPECT_EQ(bytes(trimmed.band()),
            "\x1b@" + blanks(16) + "\x1b" "2" + blanks(32) + "\x1bJ\x12\r\n"
            "   SMITH\r\n" +
            blanks(16) + "\r\n");
  // A control string of no width goes before what stands at its column.
  Page inline_code(1);
  inline_code.control(1, 1, 0, "\x1bM").text(1, 1, 0, " Those VEs that have retained").control(1, 31, 0, "\x1bP");
  EXPECT_EQ(bytes(inline_code.band()), "\x1bM Those VEs that have retained \x1bP\r\n")
      << "past the end of the text, blanks up to its column";
  // A text over the first column of a control string takes its place.
  Page covered(1);
  covered.control(1, 1, 4, "\x1b@").text(1, 1, 1, "A");
  EXPECT_EQ(bytes(covered.band()), "A\r\n");
  // An empty control string after the text of a line (no control file) leaves no blanks behind.
  Page no_codes(2);
  no_codes.text(1, 5, 16, "CANDIDATE ROSTER").control(1, 24, 16, "").text(2, 1, 2, "ab").control(2, 3, 0, "");
  EXPECT_EQ(bytes(no_codes.band()), blanks(4) + "CANDIDATE ROSTER\r\nab\r\n");
}

TEST(Pages, TheScreenSeesTheSameColumns) {
  Page page(2);
  page.control(1, 1, 16, "\x1bJ\x12").text(1, 17, 4, "Name").text(2, 3, 36, "Credentials have not been verified!!",
                                                                  Align::Left, Look::Blink);
  page.text(2, 1, 1, "\t");  // characters below a blank are blanks
  const std::vector<std::u32string> rows = page.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], std::u32string(16, U' ') + U"Name");
  EXPECT_EQ(rows[1], U"  Credentials have not been verified!!");
  ASSERT_EQ(page.emphases().size(), 1u);
  EXPECT_EQ(page.emphases()[0].column, 3);
  EXPECT_EQ(page.emphases()[0].width, 36);
  // The printer's line puts the name in the same column 17, and so does a PDF.
  EXPECT_EQ(bytes(page.band()).substr(0, 22), "\x1bJ\x12" + blanks(13) + "Name\r\n");
  const std::vector<SheetPage> laid_out = lay_out(page.band().pieces());
  ASSERT_EQ(laid_out.size(), 1u);
  EXPECT_EQ(laid_out[0].lines, rows);
}

struct Candidate {
  std::string name;
  int seq;
  std::string align;
};
using CandidateField = Field<Candidate>;
const CandidateField kLayout[] = {
    {.line = 1, .column = 1, .width = 8, .value = [](const Candidate& c) { return c.align; }, .control = true},
    {.line = 1, .column = 9, .width = 3, .value = [](const Candidate& c) { return std::to_string(c.seq); },
     .align = Align::Right},
    {.line = 1, .column = 14, .width = 10, .value = [](const Candidate& c) { return c.name; }},
    {.line = 2, .column = 20, .width = 5, .fixed = "VE #1"},
};

TEST(Pages, LayoutTablesFillAPage) {
  Page page(2, Trailing::Keep);
  fill(page, kLayout, Candidate{"DOE, JANE Q", 7, "\x1bJ"});
  EXPECT_EQ(bytes(page.band()), "\x1bJ" + blanks(6) + "  7  DOE, JANE \r\n" + blanks(19) + "VE #1\r\n");
}

TEST(Pages, AFieldOffThePageIsAFaultOfItsLayout) {
  Page page(3);
  EXPECT_THROW(page.text(4, 1, 1, "x"), std::out_of_range);
  EXPECT_THROW(page.text(0, 1, 1, "x"), std::out_of_range);
  EXPECT_THROW(page.control(1, 0, 16, ""), std::out_of_range);
  EXPECT_NO_THROW(page.text(3, 200, 1, "x"));
}

}  // namespace
}  // namespace koba::print
