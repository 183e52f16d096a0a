// Test support: the words of a PDF where poppler's pdftotext finds them, and the check that a
// word stands in its line and column of the printer's grid.
#pragma once
#include <cstdio>
#include <cmath>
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
      PdfWord w{std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6]), xml_text(m[7])};
      // pdftotext ends a word where the font object changes, and a PDF keeps the letters beyond
      // Latin-1 (Ł) in a font object of their own: a word that follows the one before it on its
      // line closer than a blank would (a blank leaves more than a whole cell, 6 pt at 12
      // characters an inch) is the rest of that word, as a reader sees it.
      std::vector<PdfWord>& words = pages.back().words;
      if (!words.empty() && std::abs(w.y_min - words.back().y_min) < 0.5 && std::abs(w.y_max - words.back().y_max) < 0.5 &&
          w.x_min > words.back().x_max - 0.5 && w.x_min < words.back().x_max + 3.0) {
        words.back().x_max = w.x_max;
        words.back().text += w.text;
      } else {
        words.push_back(std::move(w));
      }
    }
  }
  return pages;
}

// Where a grid lies on a PDF page: points a column and a line, and the top-left corner of line
// 1, column 1 (a quarter inch from the top and left edges unless offset).
struct PdfGrid {
  double pitch = 7.2, lead = 12.0;
  double top = 18.0, left = 18.0;
};

// Expects the word on the page in its cells of the grid: its box (as pdftotext measures the
// font) within the cells of its characters from the line and column on, its left edge in the
// first cell's left part.
inline void expect_word_at(const PdfPage& page, const std::string& text, int line, int column, const PdfGrid& grid = {}) {
  for (const PdfWord& w : page.words) {
    if (w.text != text) continue;
    const double left = grid.left + (column - 1) * grid.pitch, top = grid.top + (line - 1) * grid.lead;
    std::size_t characters = 0;
    for (unsigned char c : text) characters += (c & 0xC0) != 0x80 ? 1 : 0;
    EXPECT_GE(w.x_min, left) << text;
    EXPECT_LT(w.x_min, left + grid.pitch / 4) << text;
    EXPECT_LE(w.x_max, left + static_cast<double>(characters) * grid.pitch + 0.01) << text;
    EXPECT_GE(w.y_min, top - 0.01) << text;
    EXPECT_LE(w.y_max, top + grid.lead + 0.01) << text;
    return;
  }
  std::string words;
  for (const PdfWord& w : page.words) words += " \"" + w.text + "\"";
  ADD_FAILURE() << "no word \"" << text << "\" on the page, only" << words;
}

}  // namespace koba
