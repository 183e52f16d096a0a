// The PDF renderer's module (platform/module.h): cairo draws the pages, so that only a print to
// a PDF maps cairo with its fonts, pixman and X11. pdf.h's render_pdf() loads it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "print/stream.h"

namespace koba::print {

inline constexpr const char* kPdfModuleFile = "koba-pdf.so";
inline constexpr const char* kPdfModuleEntry = "koba_render_pdf";
// The entry point: the PDF of the pages into `out` (empty for no pages); false when the PDF
// library failed.
using RenderPdfEntry = bool (*)(const std::vector<SheetPage>& pages, std::string_view title, std::string& out);

}  // namespace koba::print
