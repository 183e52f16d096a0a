// The notices the export, import and filing procedures show.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "frame/program.h"

namespace koba::exchange {

// A text of one or more sentences in lines of at most 60 characters.
[[nodiscard]] std::vector<std::string> notice_lines(std::string_view text);

// Shows the text as a notice (nothing for an empty text).
void tell(frame::Program& p, std::string_view text);

}  // namespace koba::exchange
