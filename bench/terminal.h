// The real koba on a pseudo-terminal of 80 x 25, as a VE's terminal runs it: keys go in as the
// bytes an xterm sends, and a key's time runs from its bytes written to the last byte of the
// screen update it caused read back (the update is over once the program has written nothing for
// a little while). Its CPU time is the process's own, from the kernel's accounting.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "measure.h"

namespace koba::bench {

// The keys as an xterm sends them.
namespace keys {
inline constexpr std::string_view kEnter = "\r", kCtrlEnter = "\n", kTab = "\t", kCtrlX = "\x18";
inline constexpr std::string_view kUp = "\x1b[A", kDown = "\x1b[B", kPgDn = "\x1b[6~", kPgUp = "\x1b[5~";
inline constexpr std::string_view kEnd = "\x1b[F", kHome = "\x1b[H", kF7 = "\x1b[18~";
inline constexpr std::string_view kEsc = "\x1b";
}  // namespace keys

class KobaTerminal {
 public:
  using Clock = std::chrono::steady_clock;
  // How long the program must write nothing for its update to count as done.
  static constexpr std::chrono::milliseconds kQuiet{40};

  KobaTerminal(const std::string& koba, const std::string& folder) : started_(Clock::now()) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&fd_, nullptr, nullptr, &size);
    if (pid_ < 0) fail("cannot make a pseudo-terminal");
    if (pid_ == 0) {
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::setenv("TZ", "UTC", 1);
      ::unsetenv("KOBA_DATABASE");
      ::execl(koba.c_str(), "koba", "-C", folder.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~KobaTerminal() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  KobaTerminal(const KobaTerminal&) = delete;
  KobaTerminal& operator=(const KobaTerminal&) = delete;

  // Reads until `marker` has appeared since the last key (any output when empty) and the update
  // is over; returns when the last byte came. Stops the benchmark when nothing like it comes.
  Clock::time_point settle(std::string_view marker = {}) {
    const auto limit = Clock::now() + std::chrono::seconds(60);
    bool seen = false;
    for (;;) {
      seen = seen || (marker.empty() ? !output_.empty() : output_.find(marker) != std::string::npos);
      const auto wait = seen ? kQuiet : std::chrono::milliseconds(200);
      if (!read_some(static_cast<int>(wait.count()))) {
        if (seen) return last_byte_;
        if (Clock::now() > limit) fail(fmt::format("no \"{}\" on the screen", marker));
      }
    }
  }
  // The start: until the marker is drawn; the time from the start to its last byte.
  double started(std::string_view marker) {
    return std::chrono::duration<double>(settle(marker) - started_).count();
  }

  // Writes a key and waits for its update; its wall time (from the write to the last byte of
  // the update) and the program's CPU time meanwhile.
  Cost key(std::string_view bytes, std::string_view marker = {}) {
    drain();
    const double cpu = cpu_seconds();
    const auto start = Clock::now();
    write_all(bytes);
    const auto end = settle(marker);
    return {std::chrono::duration<double>(end - start).count(), cpu_seconds() - cpu};
  }
  // Keys that are not timed, each waited for.
  void keys(std::initializer_list<std::string_view> list, std::string_view marker = {}) {
    std::size_t left = list.size();
    for (auto k : list) {
      drain();
      write_all(k);
      settle(--left == 0 ? marker : std::string_view{});
    }
  }

  // The program's CPU time so far (the kernel's record of its time on a processor).
  [[nodiscard]] double cpu_seconds() const {
    clockid_t clock{};
    timespec t{};
    if (::clock_getcpuclockid(pid_, &clock) != 0 || ::clock_gettime(clock, &t) != 0) fail("cannot read its CPU time");
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  }
  // The program's peak resident memory so far (VmHWM), in MB of 2^20 bytes.
  [[nodiscard]] double peak_mb() const {
    std::ifstream in(fmt::format("/proc/{}/status", pid_));
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
  }

  // Leaves the program from the main menu (Ctrl-X) and waits for its end: its whole CPU time.
  double quit() {
    drain();
    write_all(keys::kCtrlX);
    rusage use{};
    int status = 0;
    for (;;) {
      const pid_t done = ::wait4(pid_, &status, WNOHANG, &use);
      if (done == pid_) break;
      if (!read_some(50) && Clock::now() - last_byte_ > std::chrono::seconds(30)) fail("the program does not end");
    }
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the program did not end well");
    return cpu_of(use);
  }

  // What the program wrote since the last key.
  [[nodiscard]] const std::string& output() const { return output_; }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    // What it wrote, its control sequences shown as "|".
    std::string text;
    for (std::size_t i = 0; i < output_.size(); ++i) {
      if (output_[i] == '\x1b') {
        while (i + 1 < output_.size() && !std::isalpha(static_cast<unsigned char>(output_[i + 1]))) ++i;
        ++i;
        text += '|';
      } else {
        text += output_[i];
      }
    }
    std::fprintf(stderr, "koba on a pseudo-terminal: %s; it wrote last:\n%s\n", why.c_str(),
                 text.substr(text.size() > 3000 ? text.size() - 3000 : 0).c_str());
    std::exit(1);
  }
  // Reads what has come within `ms`; false when nothing came.
  bool read_some(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char buffer[65536];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    last_byte_ = Clock::now();
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  // Takes in what the program wrote on its own (the status line's clock) before a key.
  void drain() {
    while (read_some(0)) {
    }
    output_.clear();
  }
  void write_all(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n <= 0) fail("cannot write to the pseudo-terminal");
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  int fd_ = -1;
  pid_t pid_ = -1;
  Clock::time_point started_, last_byte_;
  std::string output_;
};

}  // namespace koba::bench
