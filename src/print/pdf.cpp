/*
 * Draws laid-out pages into the bytes of a PDF with cairo, and writes and reads a text form of the
 * same pages so that they can be drawn again later. render_pdf() puts the pages on one surface,
 * whose output gathers in a string. The PDF must exist before its page text is made, because the
 * text records the PDF's size and checksum. read_page_file() gives the pages back only when it is
 * handed a PDF that matches both.
 */
#include "print/pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fmt/format.h>

#include <charconv>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps a few patterns it made for cairo until the process ends, which the leak
// checker of a sanitizer build would report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace koba::print {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kLeftMargin = 18.0;  // a quarter inch
// US Letter in points: 8.5 x 72 = 612 and 11 x 72 = 792.
constexpr double kLetterShort = 612.0, kLetterLong = 792.0;
constexpr const char* kFont = "DejaVu Sans Mono";

// Cairo hands over the PDF in chunks; `closure` is the string that collects them, and it must
// outlive every write of the surface.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// The font at the size whose advance is the sheet's character pitch (but never taller than
// its line).
void set_font(cairo_t* cr, const Sheet& sheet) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // Measured at a size of 100 and then scaled. If "M" advances 60 there and the sheet has 10
  // characters an inch, the pitch is 7.2 points and the size 100 x 7.2 / 60 = 12.
  cairo_set_font_size(cr, 100.0);
  cairo_text_extents_t m;
  cairo_text_extents(cr, "M", &m);
  const double pitch = kPointsPerInch / sheet.chars_per_inch;
  const double lead = kPointsPerInch / sheet.lines_per_inch;
  // At 8 lines an inch the line is 9 points high, so that size of 12 is cut to 9. The letters are
  // then narrower than their cells, which draw_page() makes up for by placing each glyph itself.
  // The test for 0 avoids a division by zero.
  const double size = m.x_advance > 0 ? std::min(100.0 * pitch / m.x_advance, lead) : lead;
  cairo_set_font_size(cr, size);
}

void draw_page(cairo_t* cr, const SheetPage& page) {
  set_font(cr, page.sheet);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  const double lead = kPointsPerInch / page.sheet.lines_per_inch;
  // Centres the font's height in the line: with a lead of 12, an ascent of 8 and a descent of 2,
  // the baseline lies 1 + 8 = 9 points below the top.
  const double baseline = (lead - (fe.ascent + fe.descent)) / 2 + fe.ascent;  // within the line's cell
  cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (std::size_t l = 0; l < page.lines.size(); ++l) {
    const std::u32string& line = page.lines[l];
    std::size_t c = 0;
    while (c < line.size()) {
      if (line[c] == U' ') {
        ++c;
        continue;
      }
      // Draws one run of non-blank characters at a time; blanks only move the column on.
      std::size_t end = c;
      while (end < line.size() && line[end] != U' ') ++end;
      const std::string utf8 = encode(std::u32string_view(line).substr(c, end - c), Charset::Utf8);
      const CellCorner at = cell_corner(page.sheet, static_cast<int>(l) + 1, static_cast<int>(c) + 1);
      cairo_glyph_t* glyphs = nullptr;
      int glyph_count = 0;
      cairo_text_cluster_t* clusters = nullptr;
      int cluster_count = 0;
      cairo_text_cluster_flags_t flags{};
      if (cairo_scaled_font_text_to_glyphs(font, at.x, at.y + baseline, utf8.data(), static_cast<int>(utf8.size()),
                                           &glyphs, &glyph_count, &clusters, &cluster_count,
                                           &flags) == CAIRO_STATUS_SUCCESS) {
        // Every character in its own cell, whatever the font's advance.
        if (static_cast<std::size_t>(glyph_count) == end - c) {
          const double pitch = kPointsPerInch / page.sheet.chars_per_inch;
          for (int g = 0; g < glyph_count; ++g) glyphs[g].x = at.x + g * pitch;
        }
        // Passing the UTF-8 and the clusters with the glyphs lets a PDF reader search and copy the
        // text.
        cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs, glyph_count, clusters,
                               cluster_count, flags);
        cairo_glyph_free(glyphs);
        cairo_text_cluster_free(clusters);
      }
      c = end;
    }
  }
  // Ends the page and starts an empty one, so it comes after all lines are drawn.
  cairo_show_page(cr);
}

// FNV-1a: enough to tell that a PDF is still the one its page file belongs to.
std::uint64_t checksum(std::string_view bytes) {
  // The multiplication is meant to wrap at 64 bits. Page files already written hold this value, so
  // a change to the steps or constants would make them stop matching their PDFs.
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 1099511628211ULL;
  }
  return h;
}

// Writer and reader both build the line here, so matching a PDF is a plain comparison of text. The
// sum is padded to 16 hex digits.
std::string pdf_line(std::string_view pdf) { return fmt::format("PDF {} {:016x}", pdf.size(), checksum(pdf)); }

constexpr std::string_view kPageFileHead = "KOBA PDF PAGES 1";

}  // namespace

CellCorner cell_corner(const Sheet& sheet, int line, int column) {
  return {kLeftMargin + (column - 1) * kPointsPerInch / sheet.chars_per_inch,
          (line - 1) * kPointsPerInch / sheet.lines_per_inch};
}

// No pages give an empty string, which is not a failure; nullopt means that cairo reported an
// error.
std::optional<std::string> render_pdf(const std::vector<SheetPage>& pages, std::string_view title) {
  std::string out;
  if (pages.empty()) return out;
  const auto size = [](const Sheet& s) {
    const bool upright = s.orientation == Sheet::Orientation::Portrait;
    return std::pair{upright ? kLetterShort : kLetterLong, upright ? kLetterLong : kLetterShort};
  };
  // The surface needs some size at creation; each page then sets its own, so upright and wide
  // sheets can follow one another.
  const auto [w, h] = size(pages.front().sheet);
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_pdf_surface_create_for_stream(append_bytes, &out, w, h));
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, std::string(title).c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Koba");
  {
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    for (const SheetPage& page : pages) {
      const auto [pw, ph] = size(page.sheet);
      // Cairo accepts a new size only before anything is drawn on the current page.
      cairo_pdf_surface_set_size(surface.get(), pw, ph);
      draw_page(cr.get(), page);
    }
    // A cairo context keeps its first error and ignores later drawing, so one check after the loop
    // covers all pages.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  }
  // The end of the PDF is written only now, so `out` is incomplete before this call, and a failure
  // in writing shows only in the status after it.
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  return out;
}

std::string page_file_text(const std::vector<SheetPage>& pages, std::string_view pdf) {
  std::string out = std::string(kPageFileHead) + "\n" + pdf_line(pdf) + "\n";
  for (const SheetPage& p : pages) {
    // A head such as "PAGE P 10 6 2" is followed by exactly 2 lines of text. The count marks the
    // page's end, so a printed line that itself begins with "PAGE " is not taken for a head.
    out += fmt::format("PAGE {} {} {} {}\n", p.sheet.orientation == Sheet::Orientation::Portrait ? 'P' : 'L',
                       p.sheet.chars_per_inch, p.sheet.lines_per_inch, p.lines.size());
    for (const auto& l : p.lines) out += encode(l, Charset::Utf8) + "\n";
  }
  return out;
}

// One bad line refuses the whole text; pages read before it are not returned. A text with the two
// opening lines and nothing more gives an empty list.
std::optional<std::vector<SheetPage>> read_page_file(std::string_view text, std::string_view pdf) {
  auto next_line = [&text]() -> std::optional<std::string_view> {
    const auto nl = text.find('\n');
    // A line counts only with its line end, so a text cut off in mid-line is refused.
    if (nl == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    return line;
  };
  if (next_line() != kPageFileHead || next_line() != pdf_line(pdf)) return std::nullopt;
  std::vector<SheetPage> pages;
  while (!text.empty()) {
    const auto head = next_line();
    if (!head || head->size() < 7 || head->substr(0, 5) != "PAGE ") return std::nullopt;
    SheetPage page;
    const char orientation = (*head)[5];
    if (orientation != 'P' && orientation != 'L') return std::nullopt;
    page.sheet.orientation = orientation == 'P' ? Sheet::Orientation::Portrait : Sheet::Orientation::Landscape;
    int numbers[3] = {0, 0, 0};
    const char* p = head->data() + 6;
    const char* end = head->data() + head->size();
    for (int& n : numbers) {
      while (p < end && *p == ' ') ++p;
      // from_chars does not skip blanks, hence the loop before it. It does accept a minus sign, so
      // negative numbers are refused here, as are numbers too large for an int.
      const auto r = std::from_chars(p, end, n);
      if (r.ec != std::errc() || n < 0) return std::nullopt;
      p = r.ptr;
    }
    // Nothing may follow the third number. Both pitches are divisors when the page is drawn and
    // cannot be 0, while a page of 0 lines is allowed.
    if (p != end || numbers[0] <= 0 || numbers[1] <= 0) return std::nullopt;
    page.sheet.chars_per_inch = numbers[0];
    page.sheet.lines_per_inch = numbers[1];
    for (int i = 0; i < numbers[2]; ++i) {
      const auto line = next_line();
      if (!line) return std::nullopt;
      page.lines.push_back(decode_text(*line));
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace koba::print
