#include "print/stream.h"

#include <gtest/gtest.h>

namespace koba::print {
namespace {

Piece text(std::string t) { return {Piece::Kind::Text, std::move(t)}; }
Piece control(std::string b, int columns) { return {Piece::Kind::Control, std::move(b), columns}; }
Piece page_end() { return {Piece::Kind::PageEnd, {}}; }

TEST(Streams, BytesForAPrinterOrAFile) {
  const Stream s = {text("\xE2\x94\x82 José \xE2\x95\x90\xE2\x94\x80\r\n"), control("\x1b\xB3", 0), page_end(),
                    text("\f")};
  EXPECT_EQ(render_bytes(s, Charset::Utf8), "\xE2\x94\x82 Jos\xC3\xA9 \xE2\x95\x90\xE2\x94\x80\r\n\x1b\xB3\f");
  EXPECT_EQ(render_bytes(s, Charset::Cp437), "\xB3 Jos\x82 \xCD\xC4\r\n\x1b\xB3\f")
      << "the control string is sent as it is, even where it looks like text";
  EXPECT_EQ(render_bytes({text("\xE2\x82\xAC 5 Ж")}, Charset::Cp437), "EUR 5 ?") << "no euro sign in code page 437";
}

TEST(Streams, PagesAsAPrinterWouldPrintThem) {
  Stream s = {text("\rA\r\n\tB\r\n"), control("\x1b@", 16), text("C\r\n"), page_end(),
              page_end(),        // nothing printed since: no page
              text("\f"),        // nor here
              text("D\fE"),
              {Piece::Kind::Sheet, {}, 0, Sheet{Sheet::Orientation::Landscape, 12, 6}},  // from the next page on
              page_end(), text("F")};
  const std::vector<SheetPage> pages = lay_out(s);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[0].lines, (std::vector<std::u32string>{U"A", U"        B", std::u32string(16, U' ') + U"C"}));
  EXPECT_EQ(pages[1].lines, std::vector<std::u32string>{U"D"});
  EXPECT_EQ(pages[2].lines, std::vector<std::u32string>{U"E"});
  EXPECT_EQ(pages[2].sheet, Sheet{});
  EXPECT_EQ(pages[3].lines, std::vector<std::u32string>{U"F"});
  EXPECT_EQ(pages[3].sheet.orientation, Sheet::Orientation::Landscape);
  // Lines past what the sheet can print (62 lines below a grid 30 points down, above the
  // quarter inch a printer cannot print) run on to the next sheet, which keeps the offsets.
  const Offsets offsets{30, -4};
  const std::vector<SheetPage> run_on = lay_out({text("top\r" + std::string(63, '\n') + "G")}, offsets);
  ASSERT_EQ(run_on.size(), 2u);
  EXPECT_EQ(run_on[1].lines, (std::vector<std::u32string>{U"", U"G"}));
  EXPECT_EQ(run_on[1].sheet.offsets, offsets);
}

TEST(Streams, PagesAreCountedAsTheyAreLaidOut) {
  const Sheet wide{Sheet::Orientation::Landscape, 12, 6};
  const Stream streams[] = {
      {},
      {text("\r\n \t \x7f\f  \r\n")},                                   // nothing printed
      {text("\rA\r\n"), control("\x1b@", 16), page_end(), page_end(), text("\fD\fE")},
      {text("top\r" + std::string(63, '\n') + "G")},                       // runs on
      {text("top\r" + std::string(200, '\n') + "\xC9")},                   // three sheets on
      {text("x"), {Piece::Kind::Sheet, {}, 0, wide}, text(std::string(50, '\n') + "y"), page_end(),
       text(std::string(50, '\n') + "z")},                                   // the sheet of the next page
      {text("Jos\xC3\xA9\r\n\x85")},
  };
  for (const Offsets& offsets : {Offsets{}, Offsets{-30, 0}, Offsets{300, 18}}) {
    for (const Stream& s : streams) {
      EXPECT_EQ(page_count(s, offsets), static_cast<int>(lay_out(s, offsets).size())) << offsets.top;
    }
  }
}

TEST(Streams, TheLinesASheetCanPrintBelowItsGrid) {
  using O = Sheet::Orientation;
  const struct {
    Sheet sheet;
    int lines;
  } cases[] = {
      {Sheet{}, 63},                                // 11 in less a quarter inch at each edge
      {Sheet{O::Landscape, 12, 6}, 48},             // 8.5 in across
      {Sheet{O::Portrait, 10, 8}, 84},
      {Sheet{O::Portrait, 10, 6, {-6, 18}}, 65},    // a grid above the edge
      {Sheet{O::Portrait, 10, 6, {72, 18}}, 58},    // an inch down: 58.5 lines
      {Sheet{O::Portrait, 10, 6, {800, 18}}, 1},    // below the paper: one line all the same
  };
  for (const auto& c : cases) EXPECT_EQ(sheet_lines(c.sheet), c.lines) << c.sheet.offsets.top;
}

}  // namespace
}  // namespace koba::print
