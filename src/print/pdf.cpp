#include "print/pdf.h"

#include <fmt/format.h>

#include <charconv>
#include <optional>

#include "platform/module.h"
#include "print/encoding.h"
#include "print/pdf_renderer.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps a few patterns it made for cairo until the process ends, which the leak
// checker of a sanitizer build would report. Told by the program itself: the checker reads its
// suppressions when the program starts, before the PDF module is loaded.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace koba::print {

namespace {

// What needs the PDF module, as its absence is told.
constexpr std::string_view kPdfNeed = "PDF output";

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

// The page file's first line; the first form had no offsets on its pages (the default ones).
constexpr std::string_view kPageFileHead = "KOBA PDF PAGES 2";
constexpr std::string_view kFirstPageFileHead = "KOBA PDF PAGES 1";

}  // namespace

CellCorner cell_corner(const Sheet& sheet, int line, int column) {
  return {sheet.offsets.left + (column - 1) * kPointsPerInch / sheet.chars_per_inch,
          sheet.offsets.top + (line - 1) * kPointsPerInch / sheet.lines_per_inch};
}

std::string pdf_unavailable() {
  const platform::ModuleEntry found = platform::find_module_entry(kPdfModuleFile, kPdfModuleEntry);
  return found.entry == nullptr ? platform::module_failure(kPdfNeed, found) : std::string();
}

std::optional<std::string> render_pdf(const std::vector<SheetPage>& pages, std::string_view title, std::string* why) {
  const platform::ModuleEntry found = platform::find_module_entry(kPdfModuleFile, kPdfModuleEntry);
  if (found.entry == nullptr) {
    if (why != nullptr) *why = platform::module_failure(kPdfNeed, found);
    return std::nullopt;
  }
  std::string out;
  if (!reinterpret_cast<RenderPdfEntry>(found.entry)(pages, title, out)) {
    if (why != nullptr) *why = "the PDF library failed.";
    return std::nullopt;
  }
  return out;
}

std::string page_file_text(const std::vector<SheetPage>& pages, std::string_view pdf) {
  std::string out = std::string(kPageFileHead) + "\n" + pdf_line(pdf) + "\n";
  for (const SheetPage& p : pages) {
    out += fmt::format("PAGE {} {} {} {} {} {}\n", p.sheet.orientation == Sheet::Orientation::Portrait ? 'P' : 'L',
                       p.sheet.chars_per_inch, p.sheet.lines_per_inch, p.sheet.offsets.top, p.sheet.offsets.left,
                       p.lines.size());
    for (const auto& l : p.lines) out += encode(l, Charset::Utf8) + "\n";
  }
  return out;
}

std::optional<std::vector<SheetPage>> read_page_file(std::string_view text, std::string_view pdf) {
  auto next_line = [&text]() -> std::optional<std::string_view> {
    const auto nl = text.find('\n');
    if (nl == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    return line;
  };
  const auto head_line = next_line();
  const bool with_offsets = head_line == kPageFileHead;
  if ((!with_offsets && head_line != kFirstPageFileHead) || next_line() != pdf_line(pdf)) return std::nullopt;
  std::vector<SheetPage> pages;
  while (!text.empty()) {
    const auto head = next_line();
    if (!head || head->size() < 7 || head->substr(0, 5) != "PAGE ") return std::nullopt;
    SheetPage page;
    const char orientation = (*head)[5];
    if (orientation != 'P' && orientation != 'L') return std::nullopt;
    page.sheet.orientation = orientation == 'P' ? Sheet::Orientation::Portrait : Sheet::Orientation::Landscape;
    const char* p = head->data() + 6;
    const char* end = head->data() + head->size();
    auto number = [&](auto& n) {
      while (p < end && *p == ' ') ++p;
      const auto r = std::from_chars(p, end, n);
      p = r.ptr;
      return r.ec == std::errc();
    };
    int lines = 0;
    if (!number(page.sheet.chars_per_inch) || !number(page.sheet.lines_per_inch)) return std::nullopt;
    if (with_offsets && (!number(page.sheet.offsets.top) || !number(page.sheet.offsets.left))) return std::nullopt;
    if (!number(lines) || p != end || page.sheet.chars_per_inch <= 0 || page.sheet.lines_per_inch <= 0 || lines < 0) {
      return std::nullopt;
    }
    for (int i = 0; i < lines; ++i) {
      const auto line = next_line();
      if (!line) return std::nullopt;
      page.lines.push_back(decode_text(*line));
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace koba::print
