// The progress window every long step shows (the purge, the filing data and the export over
// marked sessions, the import, the sort, the recount, the merge, the backup): its title, what
// is being done, "n of N" and a bar, redrawn from the step as it reports (platform/progress.h),
// at most a few times a second. Drawing never waits for a key, so it may go on inside a write.
//
// When the step is over, summary() turns the same window into what the step did ("Purged
// 1,000 sessions, 50,000 candidates; history packed") and waits for a key; it must be called
// outside any write. The window closes, putting back what it covered, when it is dropped.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/program.h"
#include "platform/progress.h"
#include "screen/screen.h"

namespace koba::frame {

class ProgressWindow final : public platform::ProgressView {
 public:
  ProgressWindow(Program& p, std::string title);
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // The progress the step reports to; shown in this window.
  [[nodiscard]] platform::Progress& progress() { return progress_; }
  void draw(const platform::ProgressState& state) override;
  // Shows what the step did, in lines of at most kTextWidth characters (longer ones are wrapped
  // at blanks; the window grows to show up to kSummaryLines of them), and waits for a key.
  void summary(const std::vector<std::string>& lines);

  static constexpr int kRows = 10;
  static constexpr int kCols = 64;
  static constexpr int kTextWidth = kCols - 6;
  static constexpr int kBarWidth = kCols - 8;
  static constexpr int kSummaryLines = 22 - 5;

 private:
  void open(int rows);
  void put_line(int row, std::string_view text);
  Program& p_;
  std::string title_;
  std::unique_ptr<screen::Window> window_;
  platform::Progress progress_;
};

}  // namespace koba::frame
