// An append-only log of one line per event, for the coordinator to read with any text viewer,
// kept to a bounded size: a line that would take the file past its limit first moves the file
// aside as NAME.OLD (in place of an older one) and starts it afresh, so at most about twice the
// limit is ever kept. Several programs may append to one log at once: each line is one write,
// made under an exclusive lock of the file that the move aside holds too, so lines never mix and
// none is lost to a move.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace koba::platform {

// The data set's log, in the data folder, and the older part it keeps.
inline constexpr const char* kLogFileName = "KOBA.LOG";
inline constexpr const char* kOldLogFileName = "KOBA.LOG.OLD";
inline constexpr std::size_t kLogLimitBytes = 256 * 1024;

class EventLog {
 public:
  explicit EventLog(std::string path, std::size_t limit = kLogLimitBytes) : path_(std::move(path)), limit_(limit) {}
  // Appends the line (control characters, a line break among them, become blanks) and a line
  // break. Empty when it was written, otherwise why not (the system's reason).
  [[nodiscard]] std::string append(std::string_view line);
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string old_path() const { return path_ + ".OLD"; }

 private:
  std::string path_;
  std::size_t limit_;
};

// Who this program is, for the log's lines: user@host:pid.
[[nodiscard]] std::string station_name();

}  // namespace koba::platform
