// Test support: the words of a PDF where poppler's pdftotext finds them, and the check that a
// word stands in its line and column of the printer's grid.
#pragma once
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace koba {

inline std::string command_output(const std::string& command) {
  std::string out;
  FILE* f = ::popen(command.c_str(), "r");
  if (f == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  ::pclose(f);
  return out;
}

struct PdfWord {
  double x_min, y_min, x_max, y_max;
  std::string text;
};
struct PdfPage {
  double width, height;
  std::vector<PdfWord> words;
};

// A word's text as the XHTML of pdftotext writes it, with its entities (&apos; ...) read back.
inline std::string xml_text(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  for (const auto& [entity, ch] : entities) {
    for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::string(entity).size(), ch);
    }
  }
  return text;
}

// The pages of a PDF with their words and the boxes pdftotext gives them, in points.
inline std::vector<PdfPage> read_pdf_words(const std::string& path) {
  const std::string xml = command_output("pdftotext -bbox '" + path + "' - 2>/dev/null");
  std::vector<PdfPage> pages;
  const std::regex item(
      R"re(<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), item); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[1].matched) {
      pages.push_back({std::stod(m[1]), std::stod(m[2]), {}});
    } else if (!pages.empty()) {
      pages.back().words.push_back({std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6]), xml_text(m[7])});
    }
  }
  return pages;
}

// Expects the word on the page with its left edge at the column and its middle in the line, on
// a grid of `pitch` points a column and `lead` points a line, column 1 a quarter inch in.
inline void expect_word_at(const PdfPage& page, const std::string& text, int line, int column, double pitch = 7.2,
                           double lead = 12.0) {
  for (const PdfWord& w : page.words) {
    if (w.text != text) continue;
    EXPECT_NEAR(w.x_min, 18.0 + (column - 1) * pitch, 0.5) << text;
    const double middle = (w.y_min + w.y_max) / 2;
    EXPECT_GT(middle, (line - 1) * lead) << text;
    EXPECT_LT(middle, line * lead) << text;
    return;
  }
  ADD_FAILURE() << "no word \"" << text << "\" on the page";
}

}  // namespace koba
