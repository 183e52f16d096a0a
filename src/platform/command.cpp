#include "platform/command.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace koba::platform {

namespace {
int spawn(const std::vector<std::string>& argv, const std::string& folder) {
  std::vector<char*> raw;
  raw.reserve(argv.size() + 1);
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
      if (null_fd > 2) close(null_fd);
    }
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
    execvp(raw[0], raw.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}
}  // namespace

int SystemCommandRunner::run_shell(const std::string& command,
                                   const std::vector<std::string>& arguments) {
  // The configured command is shell text; the appended values are positional parameters,
  // handed over as "$@" so that they can never become shell syntax.
  std::vector<std::string> argv = {"/bin/sh", "-c", command + " \"$@\"", "sh"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return spawn(argv, folder_);
}

int SystemCommandRunner::run_program(const std::string& program,
                                     const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return spawn(argv, folder_);
}

}  // namespace koba::platform
