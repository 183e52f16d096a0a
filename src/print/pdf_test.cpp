// PDF output, read back with poppler's pdftotext: each word where its line and column put it.
#include "print/pdf.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "print/document.h"
#include "print/page.h"
#include "support/fake_command.h"
#include "support/file_text.h"
#include "support/pdf_text.h"
#include "support/test_folder.h"

namespace koba::print {
namespace {

struct PdfTest : ::testing::Test {
  store::TestFolder folder{false};
  platform::FakeCommandRunner runner;
  std::string file(const std::string& name) { return folder.path() + "/" + name; }

  // A certificate-like document: a bare CR, a page of fields, 33 lines.
  void print_certificate(const std::string& output, const std::string& name) {
    Output out(folder.path(), {}, runner, output, "Koba CSCE 12/22/26 A");
    Document doc(out, 33);
    doc.print(Band(std::vector<std::string>{}));
    Page page(24);
    page.control(1, 1, 0, "\x1b@CODE")
        .text(1, 11, 25, "Springfield, IL")
        .text(1, 66, 12, "XXXXXXXXXXXX")
        .control(2, 1, 16, "ALIGNCODE")
        .text(2, 17, 0, "after")
        .text(5, 2, 0, "\xE2\x94\x82\xE2\x95\x90\xE2\x94\x80 José")
        .text(20, 4, 35, name)
        .text(24, 40, 5, "01234");
    doc.print(page);
    doc.close();
    EXPECT_TRUE(out.close());
  }
};

TEST_F(PdfTest, FieldsLandOnTheGridOfTenCharactersAndSixLinesAnInch) {
  print_certificate("CERT.PDF", "JANE Q DOE");
  const auto pages = read_pdf_words(file("CERT.PDF"));
  ASSERT_EQ(pages.size(), 1u) << "one page per certificate";
  const PdfPage& p = pages[0];
  EXPECT_DOUBLE_EQ(p.width, 612);  // Letter
  EXPECT_DOUBLE_EQ(p.height, 792);
  expect_word_at(p, "Springfield,", 1, 11);
  // "Springfield," fills columns 11 to 22 and the blank column 23, so the second word begins in
  // column 24.
  expect_word_at(p, "IL", 1, 24);
  expect_word_at(p, "XXXXXXXXXXXX", 1, 66);
  expect_word_at(p, "after", 2, 17);  // after a control string of 16 columns
  expect_word_at(p, "\xE2\x94\x82\xE2\x95\x90\xE2\x94\x80", 5, 2);
  // The box characters take nine bytes but three cells, columns 2 to 4. After the blank in column
  // 5 the name starts in column 6; counting bytes would put it further right.
  expect_word_at(p, "Jos\xC3\xA9", 5, 6);
  expect_word_at(p, "JANE", 20, 4);
  expect_word_at(p, "DOE", 20, 11);
  expect_word_at(p, "01234", 24, 40);
  for (const PdfWord& w : p.words) {
    EXPECT_EQ(w.text.find("CODE"), std::string::npos) << "control strings are not printed: " << w.text;
  }
  EXPECT_NE(command_output("pdfinfo '" + file("CERT.PDF") + "'").find("Koba CSCE 12/22/26 A"), std::string::npos)
      << "the PDF carries the job's title";
}

TEST_F(PdfTest, NamesAsTypedReadBackEachLetterInItsCell) {
  print_certificate("NAMES.PDF", "Łukasz Muñoz O'Brien-Peña Müller");
  const auto pages = read_pdf_words(file("NAMES.PDF"));
  ASSERT_EQ(pages.size(), 1u);
  expect_word_at(pages[0], "Łukasz", 20, 4);
  expect_word_at(pages[0], "Muñoz", 20, 11);
  expect_word_at(pages[0], "O'Brien-Peña", 20, 17);
  expect_word_at(pages[0], "Müller", 20, 30);
}

TEST_F(PdfTest, APlusAddsPagesAndAPlainNameStartsAfresh) {
  print_certificate("+csce.pdf", "FIRST CANDIDATE");  // a "+" on a PDF not there yet
  // The PDF now exists with its page file, so this run has to keep the first page and put its own
  // after it.
  print_certificate("+csce.pdf", "SECOND CANDIDATE");
  auto pages = read_pdf_words(file("csce.pdf"));
  ASSERT_EQ(pages.size(), 2u);
  expect_word_at(pages[0], "FIRST", 20, 4);
  expect_word_at(pages[1], "SECOND", 20, 4);
  expect_word_at(pages[1], "Springfield,", 1, 11);
  // Without the "+" the two earlier pages are dropped and one is left.
  print_certificate("csce.pdf", "THIRD CANDIDATE");
  pages = read_pdf_words(file("csce.pdf"));
  ASSERT_EQ(pages.size(), 1u);
  expect_word_at(pages[0], "THIRD", 20, 4);
  // No command was run, so none of the three jobs fell back to the standard printer.
  EXPECT_TRUE(runner.calls.empty());
}

TEST_F(PdfTest, APdfKobaDidNotWriteIsNotAddedTo) {
  const std::string foreign = "%PDF-1.4 someone else's document";
  { std::ofstream(file("OTHER.PDF"), std::ios::binary) << foreign; }
  print_certificate("SMITH.PDF", "JOHN SMITH");
  { std::ofstream(file("SMITH.PDF"), std::ios::app | std::ios::binary) << "changed"; }
  for (const char* name : {"+OTHER.PDF", "+SMITH.PDF"}) {
    runner.calls.clear();
    Output out(folder.path(), {}, runner, name);
    out.write("CANDIDATE\r\n");
    EXPECT_TRUE(out.close()) << name;
    EXPECT_EQ(out.target(), "spooler") << "the standard printer takes the job";
    EXPECT_EQ(runner.runs_of("lp").size(), 1u);
    ASSERT_FALSE(out.notice().empty());
    EXPECT_NE(out.notice()[0].find("is not a PDF as Koba last wrote it"), std::string::npos) << out.notice()[0];
    EXPECT_EQ(out.delivery().where, Delivery::Where::StandardPrinter);
  }
  EXPECT_EQ(file_bytes(file("OTHER.PDF")), foreign) << "left as it was";
}

TEST_F(PdfTest, FormFeedsAndTheSheetOfAWideReport) {
  {
    Output out(folder.path(), {}, runner, "ROSTER.PDF");
    out.write("\r\nfirst page\r\n\f");
    out.set_sheet({Sheet::Orientation::Landscape, 12, 6});
    out.write(std::string(99, ' ') + "column100\r\n\r\nline3\f");
  }
  const auto pages = read_pdf_words(file("ROSTER.PDF"));
  ASSERT_EQ(pages.size(), 2u);
  expect_word_at(pages[0], "first", 2, 1);
  EXPECT_DOUBLE_EQ(pages[1].width, 792);
  EXPECT_DOUBLE_EQ(pages[1].height, 612);
  expect_word_at(pages[1], "column100", 1, 100, {.pitch = 6.0});
  expect_word_at(pages[1], "line3", 3, 1, {.pitch = 6.0});
}

TEST_F(PdfTest, TheGridLiesAtTheOffsetsAndNoWordLeavesThePage) {
  // The first and last lines and columns a page prints, at the default offsets (a quarter
  // inch in, where line 1 once lay at the very top edge) and at offsets of a document kind.
  const struct {
    Offsets offsets;
    Sheet sheet;
    int last_line, last_column;
  } cases[] = {
      {{}, {}, 63, 80},
      {{36, 9}, {}, 61, 80},
      {{}, {Sheet::Orientation::Landscape, 12, 6}, 48, 127},
  };
  for (const auto& c : cases) {
    {
      Output out(folder.path(), {}, runner, "GRID.PDF", "Koba", c.offsets);
      out.set_sheet(c.sheet);
      const std::string last = "Z" + std::to_string(c.last_column);
      out.write("A1" + std::string(static_cast<std::size_t>(c.last_column) - 2 - last.size(), ' ') + last + "\r\n");
      out.write(std::string(static_cast<std::size_t>(c.last_line) - 2, '\n') + "\xC9jg\r\n");
    }
    const auto pages = read_pdf_words(file("GRID.PDF"));
    ASSERT_EQ(pages.size(), 1u) << "the last line fits: " << c.last_line;
    const PdfGrid grid{72.0 / c.sheet.chars_per_inch, 12.0, c.offsets.top, c.offsets.left};
    const std::string last = "Z" + std::to_string(c.last_column);
    expect_word_at(pages[0], "A1", 1, 1, grid);
    expect_word_at(pages[0], last, 1, c.last_column - static_cast<int>(last.size()) + 1, grid);
    expect_word_at(pages[0], "\xC3\x89jg", c.last_line, 1, grid);
    for (const PdfWord& w : pages[0].words) {
      EXPECT_GE(w.x_min, 0) << w.text;
      EXPECT_GE(w.y_min, 0) << w.text;
      EXPECT_LE(w.x_max, pages[0].width) << w.text;
      EXPECT_LE(w.y_max, pages[0].height) << w.text;
    }
  }
}

// The ink of the glyphs that reach farthest (the full block, box drawing, accented capitals,
// descenders), drawn into every other cell of every other line: rendered at 144 dots an inch,
// every dark dot lies in a cell that holds a character (half a point of antialiasing aside),
// and a full block fills most of its cell.
TEST(PdfInk, EveryGlyphsInkStaysInsideItsCell) {
  const std::u32string glyphs = U"\u2588\u256C\u253C\u2502\u2500\u00C5\u00C9\u00C7\u0141jgy|_@{\u00FF\u00D1";
  for (const Sheet& sheet : {Sheet{}, Sheet{Sheet::Orientation::Landscape, 12, 6}}) {
    SheetPage page{sheet, {}};
    for (std::size_t row = 0; row < 6; ++row) {
      std::u32string line;
      for (char32_t g : glyphs) line += std::u32string{g, U' '};
      page.lines.push_back(row % 2 == 0 ? line : U"");
    }
    const auto pdf = render_pdf({page}, "ink");
    ASSERT_TRUE(pdf);
    store::TestFolder folder{false};
    const std::string path = folder.path() + "/ink.pdf";
    { std::ofstream(path, std::ios::binary) << *pdf; }
    const std::string pgm = command_output("pdftoppm -r 144 -gray -singlefile '" + path + "'");
    // A binary PGM: "P5", width, height, maxval, then one byte a dot.
    std::istringstream head(pgm);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    head >> magic >> width >> height >> maxval;
    ASSERT_EQ(magic, "P5");
    const std::size_t start = static_cast<std::size_t>(head.tellg()) + 1;
    ASSERT_EQ(pgm.size(), start + static_cast<std::size_t>(width * height));
    const double pitch = 72.0 / sheet.chars_per_inch, lead = 72.0 / sheet.lines_per_inch, dot = 0.5;
    int strays = 0;
    std::vector<int> block_dots(3, 0);  // the full block's dark dots, on the lines that hold glyphs
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (static_cast<unsigned char>(pgm[start + static_cast<std::size_t>(y * width + x)]) >= 160) continue;
        const double px = (x + 0.5) * dot, py = (y + 0.5) * dot;
        // The cell of the dot, and whether it is within half a point of a cell holding a glyph.
        bool inside = false;
        for (int line = 0; line < 6 && !inside; line += 2) {
          for (std::size_t g = 0; g < glyphs.size() && !inside; ++g) {
            const CellCorner c = cell_corner(sheet, line + 1, static_cast<int>(2 * g) + 1);
            inside = px > c.x - 0.5 && px < c.x + pitch + 0.5 && py > c.y - 0.5 && py < c.y + lead + 0.5;
            if (inside && g == 0) ++block_dots[static_cast<std::size_t>(line / 2)];
          }
        }
        strays += inside ? 0 : 1;
      }
    }
    EXPECT_EQ(strays, 0) << "dots outside the cells at " << sheet.chars_per_inch << " characters an inch";
    const double cell_dots = pitch * lead / (dot * dot);
    for (int n : block_dots) EXPECT_GT(n, 0.7 * cell_dots) << "the full block fills its cell";
  }
}

TEST(PageFiles, BelongToTheirPdfOnly) {
  const std::vector<SheetPage> pages = {{Sheet{}, {U"one", U"", U"  \u2502 Jos\u00e9"}},
                                        {Sheet{Sheet::Orientation::Landscape, 12, 8, {-4.5, 30}}, {}}};
  const std::string text = page_file_text(pages, "pdf bytes");
  EXPECT_EQ(read_page_file(text, "pdf bytes"), pages);
  EXPECT_FALSE(read_page_file(text, "pdf bytez"));
  EXPECT_FALSE(read_page_file(text.substr(0, text.size() - 3), "pdf bytes")) << "a page file cut short";
  EXPECT_FALSE(read_page_file("", ""));
  // A page file of the first form, without offsets: its pages at the default ones.
  const std::size_t pdf_line = text.find('\n') + 1, first_page = text.find("\nPAGE ") + 1;
  const auto first = read_page_file(
      "KOBA PDF PAGES 1\n" + text.substr(pdf_line, first_page - pdf_line) + "PAGE L 12 6 1\nold\n", "pdf bytes");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (std::vector<SheetPage>{{Sheet{Sheet::Orientation::Landscape, 12, 6}, {U"old"}}}));
}

}  // namespace
}  // namespace koba::print
