// Running outside commands: the backup command (through /bin/sh, with the values the program
// appends passed as separate words so that no data can change the command) and programs run
// directly (the sort program). Output is discarded; the caller waits until the command ends.
#pragma once
#include <string>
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
};

// Runs commands on the machine, with standard input, output and error on /dev/null, in the
// given working folder (empty: the current one).
class SystemCommandRunner final : public CommandRunner {
 public:
  explicit SystemCommandRunner(std::string working_folder = {}) : folder_(std::move(working_folder)) {}
  int run_shell(const std::string& command, const std::vector<std::string>& arguments) override;
  int run_program(const std::string& program, const std::vector<std::string>& arguments) override;

 private:
  std::string folder_;
};

}  // namespace koba::platform
