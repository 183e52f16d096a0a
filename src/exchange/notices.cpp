/*
 * Wraps message text into lines and shows them through the frame's notices.
 */
#include "exchange/notices.h"

#include "frame/messages.h"

namespace koba::exchange {

namespace {
// Holds for tell() too, which wraps through notice_lines().
constexpr std::size_t kNoticeWidth = 60;
}

std::vector<std::string> notice_lines(std::string_view text) { return frame::wrap_text(text, kNoticeWidth); }

void tell(frame::Program& p, std::string_view text) {
  if (!text.empty()) frame::show_notice(p, notice_lines(text));
}

}  // namespace koba::exchange
