// Test support: a program run with its standard output and error on a terminal (a
// pseudo-terminal), for what a program writes only where a person watches.
#pragma once
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace koba::testing {

struct OnATerminal {
  int code = -1;
  std::string shown;  // standard output and error as the terminal got them
};

// Runs `program` with `arguments` in `folder` (empty: here).
inline OnATerminal run_on_a_terminal(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& folder = {}) {
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  OnATerminal o;
  if (child < 0) return o;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) o.shown.append(buffer, static_cast<std::size_t>(n));
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

}  // namespace koba::testing
