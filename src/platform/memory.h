// Free memory for the status line: the memory the kernel reckons is available for starting new
// programs without swapping (MemAvailable of /proc/meminfo), which counts the page cache it can
// drop; the "free" figure of sysinfo(2) does not, and on a machine that has run a while it shows
// a fraction of what is really there. A MemoryGauge keeps /proc/meminfo open and reads it with
// one pread (a few microseconds, most of it the kernel writing the text); where the file cannot
// be read or lacks the line (kernels before 3.14), sysinfo's free and buffer memory stand in.
#pragma once
#include <optional>
#include <string_view>

namespace koba::platform {

class MemoryGauge {
 public:
  // `path` is the file to read: /proc/meminfo but in tests.
  explicit MemoryGauge(const char* path = "/proc/meminfo");
  ~MemoryGauge();
  MemoryGauge(const MemoryGauge&) = delete;
  MemoryGauge& operator=(const MemoryGauge&) = delete;

  // Available memory in bytes.
  [[nodiscard]] long long available() const;

 private:
  int fd_ = -1;
};

// The MemAvailable line of /proc/meminfo's text, in bytes; nothing when it is not there.
[[nodiscard]] std::optional<long long> mem_available_bytes(std::string_view meminfo);

}  // namespace koba::platform
