/*
 * Runs outside programs through fork and exec and reports how they ended. The public methods only
 * build an argument list, with or without a shell, and hand it to one of two paths: spawn() blocks
 * until the program ends and drops its output, while watch() polls the program, collects its
 * output through a pipe and lets the caller end the wait. In both, the child enters the working
 * folder before the exec, so a relative program path is resolved from there.
 */
#include "platform/command.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

namespace koba::platform {

namespace {
// Gives -1 when the fork fails or a signal ended the program. 126 (folder not entered) and 127
// (program not executed) are set by the child itself and arrive as ordinary exit statuses.
int spawn(const std::vector<std::string>& argv, const std::string& folder) {
  std::vector<char*> raw;
  raw.reserve(argv.size() + 1);
  // The pointers borrow the strings of argv, which must stay unchanged until the exec; execvp()
  // finds the end of the list by the null pointer.
  for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      // When the parent runs with 0, 1 or 2 closed, open() may return that very number, and
      // closing it would undo the redirection.
      if (null_fd > 2) close(null_fd);
    }
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
    execvp(raw[0], raw.data());
    // _exit() skips the exit handlers and buffered output copied from the parent, which would
    // otherwise run or be written twice.
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

constexpr std::size_t kKeptOutput = 4096;

// Ends a program and its process group: SIGTERM, then SIGKILL when it has not ended within a
// second. Returns once it has been reaped.
void end_program(pid_t pid) {
  ::kill(-pid, SIGTERM);
  // 20 turns of 50 ms make the second of grace.
  for (int i = 0; i < 20; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    ::usleep(50'000);
  }
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The arguments of the shell that runs an operator's command: the command is shell text, the
// appended values positional parameters, handed over as "$@" so that they can never become
// shell syntax.
std::vector<std::string> shell_argv(const std::string& command, const std::vector<std::string>& arguments) {
  // The word "sh" fills $0; without it the first value would land there and be missing from "$@".
  // With the command "cp -t /b" and the value "a b", the shell runs cp -t /b "$@" and cp gets "a
  // b" as one word.
  std::vector<std::string> argv = {"/bin/sh", "-c", command + " \"$@\"", "sh"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

std::vector<std::string> program_argv(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

}  // namespace

CommandRunner::Watched SystemCommandRunner::run_watched(const std::string& program,
                                                        const std::vector<std::string>& arguments,
                                                        const Waiting& waiting, const Output& output) {
  return watch(program_argv(program, arguments), waiting, output);
}

CommandRunner::Watched SystemCommandRunner::run_shell_watched(const std::string& command,
                                                              const std::vector<std::string>& arguments,
                                                              const Waiting& waiting, const Output& output) {
  return watch(shell_argv(command, arguments), waiting, output);
}

CommandRunner::Watched SystemCommandRunner::watch(const std::vector<std::string>& argv, const Waiting& waiting,
                                                  const Output& output) {
  Watched result;
  const std::string& program = argv[0];
  std::vector<char*> raw;
  for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  const std::string cannot_run = program + ": ";  // made before the fork: the child only writes it
  int out[2];
  // Close-on-exec keeps the pipe's own descriptors out of the program; the copies dup2() makes on
  // 1 and 2 lack the flag and stay open.
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return result;
  }
  if (pid == 0) {
    ::setpgid(0, 0);  // a group of its own, so that stopping the wait ends what it started
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd >= 0) ::dup2(null_fd, 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    if (!folder_.empty() && ::chdir(folder_.c_str()) != 0) _exit(126);
    ::execvp(raw[0], raw.data());
    // Fetched before the writes, which may change errno. The text goes down the pipe, so the
    // caller finds the cause in the output beside status 127.
    const char* why = std::strerror(errno);
    (void)!::write(2, cannot_run.data(), cannot_run.size());
    (void)!::write(2, why, std::strlen(why));
    _exit(127);
  }
  ::setpgid(pid, pid);
  ::close(out[1]);
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  // Reads until the pipe is empty for now. This relies on O_NONBLOCK: a blocking read would hold
  // up the loop and with it the calls to `waiting`.
  auto keep = [&] {
    char buffer[1024];
    for (;;) {
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) return n == 0 || errno != EAGAIN;  // true: the program closed its output
      if (output) output(std::string_view(buffer, static_cast<std::size_t>(n)));
      // With 4000 bytes kept and 1000 arriving, room is 96: 96 are added and the rest dropped.
      // Reading goes on past the limit, or the program would block on a full pipe.
      const std::size_t room = kKeptOutput - std::min(kKeptOutput, result.output.size());
      result.output.append(buffer, std::min(static_cast<std::size_t>(n), room));
    }
  };
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto last_call = start;
  bool open = true;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (done < 0 && errno != EINTR) break;
    if (open) {
      pollfd fd{out[0], POLLIN, 0};
      // Once the output is closed, poll() would return at once each time, so the loop sleeps
      // instead.
      if (::poll(&fd, 1, 100) > 0 && keep()) open = false;  // it may still run
    } else {
      ::usleep(100'000);
    }
    const auto now = Clock::now();
    // Output makes poll() return early; this keeps a talkative program from causing a call to
    // `waiting` for each piece.
    if (now - last_call < std::chrono::milliseconds(100)) continue;
    last_call = now;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
    // end_program() has reaped the child, so the loop must not wait for it again; status stays -1.
    if (waiting && !waiting(waited)) {
      end_program(pid);
      result.stopped = true;
      break;
    }
  }
  // The child may have written between the last read and its end. A descendant that holds the pipe
  // open but is silent causes no wait here.
  if (open) (void)keep();  // what it wrote just before it ended
  ::close(out[0]);
  return result;
}

int SystemCommandRunner::run_shell(const std::string& command,
                                   const std::vector<std::string>& arguments) {
  return spawn(shell_argv(command, arguments), folder_);
}

int SystemCommandRunner::run_program(const std::string& program,
                                     const std::vector<std::string>& arguments) {
  return spawn(program_argv(program, arguments), folder_);
}

}  // namespace koba::platform
