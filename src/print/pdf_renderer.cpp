// The PDF renderer's module (pdf_renderer.h): pages drawn with cairo's PDF surface, fontconfig
// finding the monospaced font.
#include "print/pdf_renderer.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/module_stamp.h"
#include "platform/utf8.h"
#include "print/encoding.h"
#include "print/pdf.h"

namespace koba::print {

namespace {

constexpr const char* kFont = "DejaVu Sans Mono";
// The glyphs whose ink reaches farthest in the font: the full block and the box-drawing cross
// (a terminal font's glyphs that fill the whole cell), letters with marks above and below,
// descenders. Sized so that these fit in a cell, every glyph of the font does.
constexpr const char* kTallestGlyphs[] = {"\u2588", "\u256C", "\u253C", "\u00C5", "\u00C9", "\u00C7", "\u0141",
                                          "\u1EF9", "\u00FF", "j", "g", "|", "_", "@", "{"};
constexpr double kMeasureSize = 100.0;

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

// The font of a grid, and where a glyph's origin lies in its cell: its ink (of the widest and
// tallest glyphs) centred in the cell and inside it.
struct GridFont {
  double size = 0;
  double x = 0;         // from the cell's left edge to the glyph's origin
  double baseline = 0;  // from the cell's top edge
};

GridFont fit_font(cairo_t* cr, double pitch, double lead) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kMeasureSize);
  // Ink from the glyph's origin: left, right, top (negative: above the baseline), bottom.
  double left = 0, right = 0, top = 0, bottom = 0;
  for (const char* glyph : kTallestGlyphs) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, glyph, &e);
    left = std::min(left, e.x_bearing);
    right = std::max(right, e.x_bearing + e.width);
    top = std::min(top, e.y_bearing);
    bottom = std::max(bottom, e.y_bearing + e.height);
  }
  GridFont f;
  const double wide = right - left, tall = bottom - top;
  if (wide <= 0 || tall <= 0) return {lead * 0.8, 0, lead * 0.8};
  // A little room to spare, so that no rounding of the renderer takes ink past the cell.
  constexpr double kSpare = 0.98;
  f.size = kMeasureSize * std::min(pitch / wide, lead / tall) * kSpare;
  const double scale = f.size / kMeasureSize;
  f.x = (pitch - wide * scale) / 2 - left * scale;
  f.baseline = (lead - tall * scale) / 2 - top * scale;
  return f;
}

// The font's glyph of each character, looked up once a PDF.
class Glyphs {
 public:
  explicit Glyphs(cairo_scaled_font_t* font) : font_(cairo_scaled_font_reference(font)) {}
  ~Glyphs() { cairo_scaled_font_destroy(font_); }
  Glyphs(const Glyphs&) = delete;
  Glyphs& operator=(const Glyphs&) = delete;
  unsigned long of(char32_t ch) {
    const auto found = known_.find(ch);
    if (found != known_.end()) return found->second;
    unsigned long index = 0;  // .notdef, should the font not have it
    const std::string utf8 = platform::utf8(ch);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(font_, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count,
                                         nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS) {
      if (count > 0) index = glyphs[0].index;
      cairo_glyph_free(glyphs);
    }
    known_.emplace(ch, index);
    return index;
  }

 private:
  cairo_scaled_font_t* font_;
  std::unordered_map<char32_t, unsigned long> known_;
};

// Each line's characters as one run of glyphs, every glyph at its own cell, whatever the
// font's advance (text is read back from the font's own map of glyphs to characters).
void draw_page(cairo_t* cr, const SheetPage& page, const GridFont& font, Glyphs& glyphs) {
  const double pitch = kPointsPerInch / page.sheet.chars_per_inch;
  cairo_set_font_size(cr, font.size);
  cairo_set_source_rgb(cr, 0, 0, 0);
  std::vector<cairo_glyph_t> run;
  for (std::size_t l = 0; l < page.lines.size(); ++l) {
    const std::u32string& line = page.lines[l];
    const CellCorner at = cell_corner(page.sheet, static_cast<int>(l) + 1, 1);
    run.clear();
    for (std::size_t c = 0; c < line.size(); ++c) {
      if (line[c] == U' ') continue;
      run.push_back({glyphs.of(line[c]), at.x + font.x + static_cast<double>(c) * pitch, at.y + font.baseline});
    }
    if (!run.empty()) cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
  }
  cairo_show_page(cr);
}

}  // namespace

// The module's entry point.
extern "C" [[gnu::visibility("default")]] bool koba_render_pdf(const std::vector<SheetPage>& pages, std::string_view title,
                                                                std::string& out) {
  out.clear();
  if (pages.empty()) return true;
  const auto [w, h] = paper_size(pages.front().sheet);
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_pdf_surface_create_for_stream(append_bytes, &out, w, h));
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, std::string(title).c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Koba");
  {
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    // The font of each pitch, measured once.
    std::vector<std::pair<std::pair<int, int>, GridFont>> fonts;
    std::optional<Glyphs> glyphs;
    for (const SheetPage& page : pages) {
      const auto [pw, ph] = paper_size(page.sheet);
      cairo_pdf_surface_set_size(surface.get(), pw, ph);
      const std::pair pitch{page.sheet.chars_per_inch, page.sheet.lines_per_inch};
      auto font = std::find_if(fonts.begin(), fonts.end(), [&](const auto& f) { return f.first == pitch; });
      if (font == fonts.end()) {
        fonts.emplace_back(pitch, fit_font(cr.get(), kPointsPerInch / pitch.first, kPointsPerInch / pitch.second));
        font = fonts.end() - 1;
      }
      if (!glyphs) glyphs.emplace(cairo_get_scaled_font(cr.get()));
      draw_page(cr.get(), page, font->second, *glyphs);
    }
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return false;
  }
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
  return true;
}

}  // namespace koba::print
