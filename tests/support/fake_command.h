// Test support: a command runner that records what it was asked to run and runs nothing; a
// watched program (the spooler and its companions, the sort program, the backup command) answers
// what the test tells it to, its output handed over line by line as the program would write it.
#pragma once
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/command.h"

namespace koba::platform {

class FakeCommandRunner final : public CommandRunner {
 public:
  struct Call {
    bool shell;
    std::string command;
    std::vector<std::string> arguments;
    std::string last_file;  // watched: what the file named by the last argument held (a spooled job)
  };
  int run_shell(const std::string& command, const std::vector<std::string>& arguments) override {
    calls.push_back({true, command, arguments});
    return shell_status;
  }
  int run_program(const std::string& program, const std::vector<std::string>& arguments) override {
    calls.push_back({false, program, arguments});
    return status;
  }
  // A watched program answers as the first answer whose words begin its command line ("lpstat
  // -e" answers `lpstat -e`, "lp" every lp); other programs answer `status` and `output`.
  Watched run_watched(const std::string& program, const std::vector<std::string>& arguments, const Waiting&,
                      const Output& seen) override {
    std::string last_file;
    if (!arguments.empty()) {
      std::ifstream in(arguments.back(), std::ios::binary);
      last_file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    calls.push_back({false, program, arguments, std::move(last_file)});
    std::string line = program;
    for (const auto& a : arguments) line += " " + a;
    for (const auto& [words, answer] : answers) {
      if (line == words || line.rfind(words + " ", 0) == 0) return told(answer, seen);
    }
    return told({status, output, false}, seen);
  }
  // A watched shell command (the backup command) answers `shell_status` and `shell_output`.
  Watched run_shell_watched(const std::string& command, const std::vector<std::string>& arguments, const Waiting&,
                            const Output& seen) override {
    calls.push_back({true, command, arguments});
    return told({shell_status, shell_output, false}, seen);
  }
  // The calls of one program.
  [[nodiscard]] std::vector<Call> runs_of(const std::string& program) const {
    std::vector<Call> runs;
    for (const auto& c : calls) {
      if (c.command == program) runs.push_back(c);
    }
    return runs;
  }
  std::vector<Call> calls;
  std::vector<std::pair<std::string, Watched>> answers;
  int status = 0;        // what programs run directly return
  std::string output;    // and what they write, when watched
  int shell_status = 0;  // what shell commands return
  std::string shell_output;

 private:
  static Watched told(const Watched& answer, const Output& seen) {
    for (std::size_t at = 0; seen && at < answer.output.size();) {
      const std::size_t end = std::min(answer.output.find('\n', at), answer.output.size() - 1) + 1;
      seen(std::string_view(answer.output).substr(at, end - at));
      at = end;
    }
    return answer;
  }
};

}  // namespace koba::platform
