/*
 * Appends single lines to a log file that several processes may share, and names the running
 * process. Each append opens the file, takes an exclusive lock, checks that the path still leads
 * to the locked file, and then either writes or renames a full log and starts again. An empty
 * result means success, other text the reason.
 */
#include "platform/event_log.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace koba::platform {

namespace {

// Closing also releases the lock, on every return and continue.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

std::string reason() { return std::strerror(errno); }

}  // namespace

std::string EventLog::append(std::string_view line) {
  std::string text(line);
  // Line breaks become blanks too, so one call adds one line.
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  text += '\n';
  // A file moved aside by another program between our open and our lock is opened again; a few
  // turns are plenty, since only a full log is moved.
  for (int turn = 0; turn < 4; ++turn) {
    const Descriptor file{::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666)};
    if (file.fd < 0) return reason();
    if (::flock(file.fd, LOCK_EX) != 0) return reason();
    struct stat opened{}, named{};
    if (::fstat(file.fd, &opened) != 0) return reason();
    if (!S_ISREG(opened.st_mode)) return "not a regular file";
    if (::stat(path_.c_str(), &named) != 0 || named.st_ino != opened.st_ino || named.st_dev != opened.st_dev) continue;
    // An empty log is not moved, so a line longer than the limit is still written.
    if (opened.st_size > 0 && static_cast<std::size_t>(opened.st_size) + text.size() > limit_) {
      if (::rename(path_.c_str(), old_path().c_str()) != 0) return reason();
      continue;
    }
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = ::write(file.fd, text.data() + written, text.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return reason();
      written += static_cast<std::size_t>(n);
    }
    return {};
  }
  return "it was moved aside again and again";
}

std::string station_name() {
  std::string user = "?";
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr) user = pw->pw_name;
  // The last byte stays zero, which ends even a cut-off name.
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return user + "@" + (host[0] != '\0' ? host : "?") + ":" + std::to_string(::getpid());
}

}  // namespace koba::platform
