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
#include "support/test_folder.h"

namespace koba::print {
namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* f = ::popen(command.c_str(), "r");
  if (f == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  ::pclose(f);
  return out;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Word {
  double x_min, y_min, x_max, y_max;
  std::string text;
};
struct PdfPage {
  double width, height;
  std::vector<Word> words;
};

// The pages of a PDF with their words and the boxes pdftotext gives them, in points.
std::vector<PdfPage> read_back(const std::string& path) {
  const std::string xml = run("pdftotext -bbox '" + path + "' - 2>/dev/null");
  std::vector<PdfPage> pages;
  const std::regex item(R"re(<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), item); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[1].matched) {
      pages.push_back({std::stod(m[1]), std::stod(m[2]), {}});
    } else if (!pages.empty()) {
      pages.back().words.push_back({std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6]), m[7]});
    }
  }
  return pages;
}

// Expects the word on the page with its left edge at the column and its middle in the line, on
// a grid of `pitch` points a column and `lead` points a line, column 1 a quarter inch in.
void expect_at(const PdfPage& page, const std::string& text, int line, int column, double pitch = 7.2,
               double lead = 12.0) {
  for (const Word& w : page.words) {
    if (w.text != text) continue;
    EXPECT_NEAR(w.x_min, 18.0 + (column - 1) * pitch, 0.5) << text;
    const double middle = (w.y_min + w.y_max) / 2;
    EXPECT_GT(middle, (line - 1) * lead) << text;
    EXPECT_LT(middle, line * lead) << text;
    return;
  }
  ADD_FAILURE() << "no word \"" << text << "\" on the page";
}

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
        .text(5, 2, 0, "\xE2\x94\x82\xE2\x95\x90\xE2\x94\x80 Jos\xE9")
        .text(20, 4, 35, name)
        .text(24, 40, 5, "01234");
    doc.print(page);
    doc.close();
    EXPECT_TRUE(out.close());
  }
};

TEST_F(PdfTest, FieldsLandOnTheGridOfTenCharactersAndSixLinesAnInch) {
  print_certificate("CERT.PDF", "JANE Q DOE");
  const auto pages = read_back(file("CERT.PDF"));
  ASSERT_EQ(pages.size(), 1u) << "one page per certificate";
  const PdfPage& p = pages[0];
  EXPECT_DOUBLE_EQ(p.width, 612);  // Letter
  EXPECT_DOUBLE_EQ(p.height, 792);
  expect_at(p, "Springfield,", 1, 11);
  expect_at(p, "IL", 1, 24);
  expect_at(p, "XXXXXXXXXXXX", 1, 66);
  expect_at(p, "after", 2, 17);  // after a control string of 16 columns
  expect_at(p, "\xE2\x94\x82\xE2\x95\x90\xE2\x94\x80", 5, 2);
  expect_at(p, "Jos\xC3\xA9", 5, 6);
  expect_at(p, "JANE", 20, 4);
  expect_at(p, "DOE", 20, 11);
  expect_at(p, "01234", 24, 40);
  for (const Word& w : p.words) {
    EXPECT_EQ(w.text.find("CODE"), std::string::npos) << "control strings are not printed: " << w.text;
  }
  EXPECT_NE(run("pdfinfo '" + file("CERT.PDF") + "'").find("Koba CSCE 12/22/26 A"), std::string::npos)
      << "the PDF carries the job's title";
}

TEST_F(PdfTest, APlusAddsPagesAndAPlainNameStartsAfresh) {
  print_certificate("+csce.pdf", "FIRST CANDIDATE");  // a "+" on a PDF not there yet
  print_certificate("+csce.pdf", "SECOND CANDIDATE");
  auto pages = read_back(file("csce.pdf"));
  ASSERT_EQ(pages.size(), 2u);
  expect_at(pages[0], "FIRST", 20, 4);
  expect_at(pages[1], "SECOND", 20, 4);
  expect_at(pages[1], "Springfield,", 1, 11);
  print_certificate("csce.pdf", "THIRD CANDIDATE");
  pages = read_back(file("csce.pdf"));
  ASSERT_EQ(pages.size(), 1u);
  expect_at(pages[0], "THIRD", 20, 4);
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
  EXPECT_EQ(slurp(file("OTHER.PDF")), foreign) << "left as it was";
}

TEST_F(PdfTest, FormFeedsAndTheSheetOfAWideReport) {
  {
    Output out(folder.path(), {}, runner, "ROSTER.PDF");
    out.write("\r\nfirst page\r\n\f");
    out.set_sheet({Sheet::Orientation::Landscape, 12, 6});
    out.write(std::string(99, ' ') + "column100\r\n\r\nline3\f");
  }
  const auto pages = read_back(file("ROSTER.PDF"));
  ASSERT_EQ(pages.size(), 2u);
  expect_at(pages[0], "first", 2, 1);
  EXPECT_DOUBLE_EQ(pages[1].width, 792);
  EXPECT_DOUBLE_EQ(pages[1].height, 612);
  expect_at(pages[1], "column100", 1, 100, 6.0);
  expect_at(pages[1], "line3", 3, 1, 6.0);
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
