/*
 * Reads the kernel's memory text through a descriptor held for the gauge's lifetime and picks one
 * line from it. A failed open, a failed or empty read, or a line that does not parse falls back to
 * sysinfo, so a caller gets a figure without an error to handle.
 */
#include "platform/memory.h"

#include <fcntl.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace koba::platform {

namespace {

long long from_sysinfo() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return 0;
  // sysinfo counts in units of mem_unit bytes.
  return (static_cast<long long>(info.freeram) + static_cast<long long>(info.bufferram)) * info.mem_unit;
}

long long read_available(int fd) {
  if (fd < 0) return from_sysinfo();
  char buffer[4096];
  // Reading at offset 0 leaves the file position alone, so each call starts at the top again.
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return from_sysinfo();
  const auto bytes = mem_available_bytes(std::string_view(buffer, static_cast<std::size_t>(n)));
  return bytes ? *bytes : from_sysinfo();
}

}  // namespace

std::optional<long long> mem_available_bytes(std::string_view meminfo) {
  constexpr std::string_view kName = "MemAvailable:";
  std::size_t at = 0;
  // The name is compared only at the start of a line.
  while (at < meminfo.size() && meminfo.substr(at, kName.size()) != kName) {
    const std::size_t eol = meminfo.find('\n', at);
    if (eol == std::string_view::npos) return std::nullopt;
    at = eol + 1;
  }
  if (at >= meminfo.size()) return std::nullopt;
  std::size_t i = at + kName.size();
  while (i < meminfo.size() && meminfo[i] == ' ') ++i;
  long long kb = 0;
  bool digits = false;
  for (; i < meminfo.size() && meminfo[i] >= '0' && meminfo[i] <= '9'; ++i) {
    kb = kb * 10 + (meminfo[i] - '0');
    digits = true;
  }
  // Requiring the unit also rejects a number cut off by the end of the buffer.
  if (!digits || meminfo.substr(i, 3) != " kB") return std::nullopt;
  return kb * 1024;
}

MemoryGauge::MemoryGauge(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}

MemoryGauge::~MemoryGauge() {
  if (fd_ >= 0) ::close(fd_);
}

long long MemoryGauge::available() const { return read_available(fd_); }

}  // namespace koba::platform
