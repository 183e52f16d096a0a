// Test support: a command runner that records what it was asked to run and runs nothing.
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
    return 0;
  }
  int run_program(const std::string& program, const std::vector<std::string>& arguments) override {
    calls.push_back({false, program, arguments});
    return status;
  }
  std::vector<Call> calls;
  int status = 0;  // what programs run directly return
};

}  // namespace koba::platform
