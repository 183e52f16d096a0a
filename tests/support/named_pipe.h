// Test support: a named pipe (FIFO) where a test expects a file, to show that whatever opens it
// does not wait for a writer. Should something still wait on it, the pipe is opened for writing
// and closed again after a few seconds: the waiting reader then finds it empty and goes on, so
// that the test fails on what it reads instead of hanging.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace koba::testing {

class NamedPipe {
 public:
  explicit NamedPipe(std::string path) : path_(std::move(path)) {
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    release_ = std::jthread([this](std::stop_token stop) {
      std::mutex m;
      std::unique_lock lock(m);
      std::condition_variable_any woken;
      while (!stop.stop_requested()) {
        woken.wait_for(lock, stop, std::chrono::seconds(5), [] { return false; });
        if (stop.stop_requested()) return;
        // Opening without waiting succeeds only while a reader waits; then the reader sees an
        // empty pipe.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
    });
  }
  ~NamedPipe() {
    release_.request_stop();
    release_.join();
    ::unlink(path_.c_str());
  }
  NamedPipe(const NamedPipe&) = delete;
  NamedPipe& operator=(const NamedPipe&) = delete;

  [[nodiscard]] bool made() const { return made_; }

 private:
  std::string path_;
  bool made_ = false;
  std::jthread release_;
};

}  // namespace koba::testing
