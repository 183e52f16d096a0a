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
  expect_word_at(p, "IL", 1, 24);
  expect_word_at(p, "XXXXXXXXXXXX", 1, 66);
  expect_word_at(p, "after", 2, 17);  // after a control string of 16 columns
  expect_word_at(p, "\xE2\x94\x82\xE2\x95\x90\xE2\x94\x80", 5, 2);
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
  print_certificate("+csce.pdf", "SECOND CANDIDATE");
  auto pages = read_pdf_words(file("csce.pdf"));
  ASSERT_EQ(pages.size(), 2u);
  expect_word_at(pages[0], "FIRST", 20, 4);
  expect_word_at(pages[1], "SECOND", 20, 4);
  expect_word_at(pages[1], "Springfield,", 1, 11);
  print_certificate("csce.pdf", "THIRD CANDIDATE");
  pages = read_pdf_words(file("csce.pdf"));
  ASSERT_EQ(pages.size(), 1u);
  expect_word_at(pages[0], "THIRD", 20, 4);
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
    EXPECT_EQ(runner.calls.size(), 1u);
    ASSERT_FALSE(out.notice().empty());
    EXPECT_NE(out.notice()[0].find("is not a PDF as Koba last wrote it"), std::string::npos) << out.notice()[0];
    EXPECT_EQ(out.notice().back(), kSentToStandardPrinter);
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
  expect_word_at(pages[1], "column100", 1, 100, 6.0);
  expect_word_at(pages[1], "line3", 3, 1, 6.0);
}

TEST(PageFiles, BelongToTheirPdfOnly) {
  const std::vector<SheetPage> pages = {{Sheet{}, {U"one", U"", U"  \u2502 Jos\u00e9"}},
                                        {Sheet{Sheet::Orientation::Landscape, 12, 8}, {}}};
  const std::string text = page_file_text(pages, "pdf bytes");
  EXPECT_EQ(read_page_file(text, "pdf bytes"), pages);
  EXPECT_FALSE(read_page_file(text, "pdf bytez"));
  EXPECT_FALSE(read_page_file(text.substr(0, text.size() - 3), "pdf bytes")) << "a page file cut short";
  EXPECT_FALSE(read_page_file("", ""));
}

}  // namespace
}  // namespace koba::print
