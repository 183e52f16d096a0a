#include "exchange/notices.h"

#include "frame/messages.h"

namespace koba::exchange {

namespace {
constexpr std::size_t kNoticeWidth = 60;
}

std::unique_ptr<screen::Window> progress_window(frame::Program& p, int cols, int width, const std::string& text) {
  auto w = std::make_unique<screen::Window>(p.screen(), 5, cols, screen::kMenuAttr, screen::Frame::Double);
  const int col = (cols - width) / 2 + 1;
  p.screen().put_centred(w->screen_row(3), w->screen_col(col), width, text, screen::kMenuAttr);
  p.console.show();
  return w;
}

std::vector<std::string> notice_lines(std::string_view text) { return frame::wrap_text(text, kNoticeWidth); }

void tell(frame::Program& p, std::string_view text) {
  if (!text.empty()) frame::show_notice(p, notice_lines(text));
}

}  // namespace koba::exchange
