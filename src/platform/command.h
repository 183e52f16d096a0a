// Running outside commands: the backup command (through /bin/sh, with the values the program
// appends passed as separate words so that no data can change the command) and programs run
// directly (the sort program, the print spooler). Output is discarded, except where a program
// is watched: then its output is kept for the caller to show (and handed over as it comes, for a
// program that reports its progress), and the caller may stop waiting.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace koba::platform {

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs `command` (operator-configured, interpreted by /bin/sh) with `arguments` appended as
  // separate, quoted words. Returns the exit status, or -1 when it could not be started.
  virtual int run_shell(const std::string& command, const std::vector<std::string>& arguments) = 0;
  // Runs a program directly (no shell), arguments as given. Returns the exit status or -1.
  virtual int run_program(const std::string& program, const std::vector<std::string>& arguments) = 0;

  struct Watched {
    int status = -1;     // the exit status; -1 when it could not be started or was stopped
    std::string output;  // what it wrote to its standard output and error (the first 4 KB)
    bool stopped = false;
  };
  // Called about every 100 ms while the program runs, with the time waited so far; false
  // ends the wait (the program is ended).
  using Waiting = std::function<bool(std::int64_t waited_ms)>;
  // Called with each piece of the program's output as it arrives, all of it (not only the part
  // Watched keeps).
  using Output = std::function<void(std::string_view piece)>;
  // Runs a program directly, as run_program(), keeping its output; `waiting` may end the wait.
  // A runner that cannot watch runs the program with run_program().
  virtual Watched run_watched(const std::string& program, const std::vector<std::string>& arguments,
                              const Waiting& waiting, const Output& output = {}) {
    (void)waiting;
    (void)output;
    return {run_program(program, arguments), {}, false};
  }
  // Runs a shell command as run_shell() does, watched as run_watched() watches a program.
  virtual Watched run_shell_watched(const std::string& command, const std::vector<std::string>& arguments,
                                    const Waiting& waiting, const Output& output = {}) {
    (void)waiting;
    (void)output;
    return {run_shell(command, arguments), {}, false};
  }
};

// Runs commands on the machine, with standard input, output and error on /dev/null, in the
// given working folder (empty: the current one).
class SystemCommandRunner final : public CommandRunner {
 public:
  explicit SystemCommandRunner(std::string working_folder = {}) : folder_(std::move(working_folder)) {}
  int run_shell(const std::string& command, const std::vector<std::string>& arguments) override;
  int run_program(const std::string& program, const std::vector<std::string>& arguments) override;
  Watched run_watched(const std::string& program, const std::vector<std::string>& arguments,
                      const Waiting& waiting, const Output& output = {}) override;
  Watched run_shell_watched(const std::string& command, const std::vector<std::string>& arguments,
                            const Waiting& waiting, const Output& output = {}) override;

 private:
  Watched watch(const std::vector<std::string>& argv, const Waiting& waiting, const Output& output);
  std::string folder_;
};

}  // namespace koba::platform
