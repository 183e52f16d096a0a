// Running a whole program as a script or a terminal would, for the benchmarks: its wall time and
// the CPU time the kernel accounts to it when it ends.
#pragma once
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "measure.h"

namespace koba::bench {

// Runs the program (found on PATH when the name has no "/") in the folder `cwd`, its standard
// input from the file `input` (none: /dev/null), its output to the file `log`. A program that
// does not end well stops the benchmark, its output shown.
inline Cost run_process(const std::vector<std::string>& argv, const std::string& cwd, const std::string& log,
                        const std::string& input = {}) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    const int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  rusage use{};
  int status = 0;
  if (pid < 0 || ::wait4(pid, &status, 0, &use) != pid) {
    std::fprintf(stderr, "cannot run %s\n", argv[0].c_str());
    std::exit(1);
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream in(log);
    std::fprintf(stderr, "%s did not end well (status %d):\n%s\n", argv[0].c_str(), status,
                 std::string(std::istreambuf_iterator<char>(in), {}).c_str());
    std::exit(1);
  }
  return {wall, cpu_of(use)};
}

// A file of lines, for a program's standard input.
inline std::string write_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path);
  for (const auto& l : lines) out << l << "\n";
  return path;
}

}  // namespace koba::bench
