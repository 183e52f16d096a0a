// The commands for scripts, run in the data folder (koba -C DIR ...):
//
//   koba export DATE LETTER      the session file yymmddL.KOB of one session
//   koba export --marked         the session files of the marked sessions (each unmarked once written)
//   koba import FILE [--letter L]  a session file (relative to the data folder) into the data files
//   koba filing DATE LETTER      the filing data yymmddL.FCC of one session
//   koba filing --marked         the filing data yymmdd.FCC of the marked sessions (unmarked once written)
//   koba register FILE [--session DATE LETTER] [--names NAMES]
//                                a CSV file of pre-registered candidates into the current session (or
//                                the one named), with its report FILE-report.txt beside it
//   koba export-csv DATE LETTER | --history [--output FILE]
//                                a session's candidates (yymmddL.CSV), or the history's (HISTORY.CSV), as CSV
//
// DATE is mm/dd/yy (or mm/dd/yyyy) or yyyy-mm-dd, LETTER the session's letter as stored (A-Z,
// 0-9). They do what the menu items do, through the same functions, without a screen: a command
// is a station like any other while it runs (it takes holds, waits for other stations' holds and
// leaves alone the working files another station works in), and it asks nothing: where the menu
// would ask, it stops with the reason (an import whose session date and letter are taken needs
// --letter). Exit code 0 on success; 1 with a one-line reason on standard error; 2 for a usage
// error.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/progress.h"

namespace koba::app {

class ExchangeCommands {
 public:
  // Adds the three subcommands to the command line.
  explicit ExchangeCommands(CLI::App& cli);
  // Runs the subcommand that was given in the data folder; -1 when none of them was given.
  [[nodiscard]] int run(const std::string& folder) const;

 private:
  CLI::App* export_ = nullptr;
  CLI::App* import_ = nullptr;
  CLI::App* filing_ = nullptr;
  CLI::App* register_ = nullptr;
  CLI::App* export_csv_ = nullptr;
  std::string date_, letter_, file_, import_letter_, names_, output_;
  std::vector<std::string> session_;
  bool marked_ = false, history_ = false;
};

// A command's progress line on standard error while that is a terminal (nothing otherwise).
class CommandProgress {
 public:
  CommandProgress(const char* command, platform::Clock& clock)
      : line_(platform::progress_line_on_stderr(std::string("koba ") + command)), progress_(clock, line_.get()) {}
  platform::Progress& progress() { return progress_; }
  // Takes the line away before something is written on standard output.
  void clear() {
    if (line_) line_->clear();
  }

 private:
  std::unique_ptr<platform::TerminalLine> line_;
  platform::Progress progress_;
};

// The commands themselves (exit codes as above), for the tests.
[[nodiscard]] int export_command(const std::string& folder, const std::string& date, const std::string& letter,
                                 bool marked);
[[nodiscard]] int import_command(const std::string& folder, const std::string& file, const std::string& letter);
[[nodiscard]] int filing_command(const std::string& folder, const std::string& date, const std::string& letter,
                                 bool marked);
// `session` is empty (the current session) or DATE and LETTER.
[[nodiscard]] int register_command(const std::string& folder, const std::string& file,
                                   const std::vector<std::string>& session, const std::string& names);
// DATE and LETTER empty with `history`; `output` empty for the default name.
[[nodiscard]] int export_csv_command(const std::string& folder, const std::string& date, const std::string& letter,
                                     bool history, const std::string& output);

}  // namespace koba::app
