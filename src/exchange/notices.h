// The small windows and notices the export, import and filing procedures show.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/program.h"
#include "screen/screen.h"

namespace koba::exchange {

// A window of 5 rows and `cols` columns showing one line centred in `width` characters; it
// closes when dropped.
[[nodiscard]] std::unique_ptr<screen::Window> progress_window(frame::Program& p, int cols, int width,
                                                              const std::string& text);

// A text of one or more sentences in lines of at most 60 characters.
[[nodiscard]] std::vector<std::string> notice_lines(std::string_view text);

// Shows the text as a notice (nothing for an empty text).
void tell(frame::Program& p, std::string_view text);

}  // namespace koba::exchange
