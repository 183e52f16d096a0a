#include "app/koba.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

#include "app/commands.h"
#include "app/data_folder.h"
#include "app/menu_tree.h"
#include "app/status_line.h"
#include "frame/help.h"
#include "frame/messages.h"
#include "frame/startup.h"
#include "platform/clock.h"
#include "screen/curses_terminal.h"

namespace koba::app {

namespace {

constexpr screen::Attr kTitleAttr{screen::Color::White, screen::Color::Blue};

// The sort program stands beside the program itself.
std::string kobasort_path() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "kobasort";
  return (self.parent_path() / "kobasort").string();
}

}  // namespace

RunEnd KOBA(frame::Program& p) {
  p.status_line = STATUSLINE;
  RunEnd end = RunEnd::Left;
  try {
    p.screen().clear(screen::kNormal);
    {
      screen::Window title(p.screen(), 15, 44, kTitleAttr, screen::Frame::Double);
      title.put_centred(8, "Koba");
      p.help_file = "KOBA.HLP";
      p.console.set_help([&p] { frame::show_help(p, p.help_topic); });
      p.store.set_hold_timeout(60);
      frame::G_OPENFILES(p);
    }
    p.screen().clear(screen::kNormal);
    MAIN(p);
  } catch (const frame::ProgramExit&) {
    // The operator chose to quit at a stop box.
    end = RunEnd::QuitAtStopBox;
  } catch (const screen::TerminalGone&) {
    // The terminal went away: the program ends as if the operator had left it.
  } catch (const frame::KeyWaitInsideWrite& e) {
    // Ending is better than freezing every other station; the write was rolled back.
    end = RunEnd::Broken;
    std::fprintf(stderr, "koba: %s; the write was not made\n", e.what());
  }
  if (p.at_end) p.at_end(p);
  return end;
}

int main_entry(int argc, char** argv) {
  CLI::App cli{"Koba: amateur-radio license examination sessions"};
  std::string folder = ".";
  cli.add_option("-C", folder, "run in this data folder");
  std::string init_folder = ".";
  CLI::App* init = cli.add_subcommand("init", "create a data folder with the supplied files");
  init->add_option("DIR", init_folder, "the folder to create (default: the current one)");
  ExchangeCommands exchange_commands(cli);
  CLI11_PARSE(cli, argc, argv);
  if (const int code = exchange_commands.run(folder); code >= 0) return code;

  if (init->parsed()) {
    const InitResult r = create_data_folder(init_folder, supplied_folder());
    for (const auto& m : r.messages) std::fprintf(stderr, "koba init: %s\n", m.c_str());
    if (r.ok) std::printf("koba init: data folder %s created\n", init_folder.c_str());
    return r.ok ? 0 : 1;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "koba: needs a terminal\n");
    return 1;
  }
  platform::SystemClock clock;
  platform::SystemCommandRunner runner(folder);
  screen::CursesTerminal terminal;
  frame::Program p({clock, terminal, runner, folder, kobasort_path(), nullptr});
  const char* set_clock = std::getenv("KOBA_SET_SYSTEM_CLOCK");
  p.may_set_system_clock = set_clock != nullptr && std::string(set_clock) == "1";
  switch (KOBA(p)) {
    case RunEnd::Left: return 0;
    case RunEnd::QuitAtStopBox: return 1;
    case RunEnd::Broken: return 2;
  }
  return 2;
}

}  // namespace koba::app
