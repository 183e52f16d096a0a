// Test support: a command runner that records what it was asked to run and runs nothing. A
// watched run answers with the status and output the test set, the output handed over as the
// program would write it.
#pragma once
#include <string>
#include <vector>

#include "platform/command.h"

namespace koba::platform {

class FakeCommandRunner final : public CommandRunner {
 public:
  struct Call {
    bool shell;
    std::string command;
    std::vector<std::string> arguments;
  };
  int run_shell(const std::string& command, const std::vector<std::string>& arguments) override {
    calls.push_back({true, command, arguments});
    return shell_status;
  }
  int run_program(const std::string& program, const std::vector<std::string>& arguments) override {
    calls.push_back({false, program, arguments});
    return status;
  }
  Watched run_watched(const std::string& program, const std::vector<std::string>& arguments, const Waiting&,
                      const Output& seen) override {
    calls.push_back({false, program, arguments});
    return answer(status, output, seen);
  }
  Watched run_shell_watched(const std::string& command, const std::vector<std::string>& arguments, const Waiting&,
                            const Output& seen) override {
    calls.push_back({true, command, arguments});
    return answer(shell_status, shell_output, seen);
  }
  std::vector<Call> calls;
  int status = 0;        // what programs run directly return
  std::string output;    // and what they write
  int shell_status = 0;  // what shell commands return
  std::string shell_output;

 private:
  static Watched answer(int code, const std::string& text, const Output& seen) {
    // Line by line, as a program writes them.
    for (std::size_t at = 0; seen && at < text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
      seen(std::string_view(text).substr(at, end - at));
      at = end;
    }
    return {code, text, false};
  }
};

}  // namespace koba::platform
