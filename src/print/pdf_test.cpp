#include "print/pdf.h"

#include <gtest/gtest.h>

namespace koba::print {
namespace {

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
