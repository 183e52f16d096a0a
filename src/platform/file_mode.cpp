#include "platform/file_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace koba::platform {

mode_t new_file_mode() {
  // The kernel tells the umask in the process's status (Linux 4.7 and later); changing it to
  // read it back is the fallback.
  mode_t mask = 0;
  bool known = false;
  if (std::FILE* f = std::fopen("/proc/self/status", "re"); f != nullptr) {
    char line[256];
    unsigned value = 0;
    while (!known && std::fgets(line, sizeof line, f) != nullptr) {
      known = std::sscanf(line, "Umask: %o", &value) == 1;
    }
    std::fclose(f);
    mask = static_cast<mode_t>(value);
  }
  if (!known) {
    mask = ::umask(0);
    ::umask(mask);
  }
  return 0666 & ~mask;
}

bool make_empty_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace koba::platform
