#include "app/koba.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/commands.h"
#include "app/data_folder.h"
#include "app/menu_tree.h"
#include "app/status_line.h"
#include "certificates/due_prints.h"
#include "frame/help.h"
#include "frame/messages.h"
#include "frame/startup.h"
#include "platform/clock.h"
#include "platform/program_files.h"
#include "platform/utf8.h"
#include "platform/version.h"
#include "screen/curses_terminal.h"
#include "screen/terminal_type.h"
#include "store/open_store.h"

namespace koba::app {

namespace {

constexpr screen::Attr kTitleAttr{screen::Color::White, screen::Color::Blue};

// Why the program cannot start in `folder`, with what to do instead; empty when it may. A folder
// of its own files must hold at least one of them (one with some missing stops at the first,
// on the screen, with its name).
std::string folder_refusal(const std::string& folder, const store::BackendChoice& backend) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    return "there is no folder " + folder + ". Run `koba init " + folder + "` to make a data folder there, or start " +
           "`koba -C DIR` in an existing one.";
  }
  if (backend.options.backend != store::Backend::Sqlite) return {};
  for (int i = 0; i < store::kFileCount; ++i) {
    if (std::filesystem::exists(store::data_file_path(folder, static_cast<store::FileId>(i)), ec)) return {};
  }
  return folder + ": This folder holds no Koba data. Run `koba init " + folder +
         "` to make one, or start `koba -C DIR` in an existing one.";
}

// The sort program stands beside the program itself.
std::string kobasort_path() {
  const std::string folder = platform::program_folder();
  return folder.empty() ? "kobasort" : (std::filesystem::path(folder) / "kobasort").string();
}

}  // namespace

RunEnd KOBA(frame::Program& p, std::string* end_words) {
  p.status_line = STATUSLINE;
  // Switching automatic printing on prints what is due.
  p.catch_up_610 = certificates::CATCHUP610;
  p.catch_up_csce = certificates::CATCHUPCSCE;
  RunEnd end = RunEnd::Left;
  try {
    p.screen().clear(screen::kNormal);
    {
      screen::Window title(p.screen(), 15, 44, kTitleAttr, screen::Frame::Double);
      title.put_centred(8, "Koba");
      // Which data set this station works on: the folder's files or a database.
      std::string where = p.store.description();
      if (platform::char_count(where) > 40) where = "..." + std::string(platform::last_chars(where, 37));
      title.put_centred(10, where);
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
    const std::string words = std::string(e.what()) + "; the write was not made";
    if (end_words != nullptr) {
      *end_words = words;
    } else {
      std::fprintf(stderr, "koba: %s\n", words.c_str());
    }
  }
  if (p.at_end) p.at_end(p);
  return end;
}

namespace {

// The page cache of each data file while an operator works (open_store.h): a screen of records
// at a time needs a few dozen pages, and a station browsing a history of a million candidates
// stays near 9 MB instead of 11.
constexpr int kStationPageCacheKib = 256;

// What each command's --help says of its exit status.
constexpr const char* kProgramExitCodes =
    "Exit status: 0 when the operator leaves the main menu (or the terminal goes away); 1 when Koba\n"
    "cannot start (no terminal, a terminal that cannot show it, a data folder that cannot be used) or\n"
    "the operator quits at a stop box; 2 for a usage error, or when Koba ends on a fault of its own\n"
    "(it says which on standard error).\n";
constexpr const char* kSetUpExitCodes =
    "Exit status: 0 on success; 1 with the reason on standard error (nothing is overwritten); 2 for\n"
    "a usage error.\n";

// Where a database's password belongs instead of its address, as the help of init and copy says.
constexpr const char* kNoPasswordInAddress =
    "A URL must not carry the database's password: anyone on this machine can read a command line\n"
    "(ps). Koba takes it where libpq looks for it: ~/.pgpass (or the file PGPASSFILE names), the\n"
    "variable PGPASSWORD, or a service file (PGSERVICEFILE).\n";
constexpr const char* kPasswordSeen =
    "warning: %s holds a password, which anyone on this machine can read from the command line; "
    "put it in ~/.pgpass (or the file PGPASSFILE names) and leave it out of the address\n";

// The command line as given, for reading it. A database address in it that holds a password is
// written over in the process's own arguments (what ps and /proc show) by the address without
// it, and named in `with_password`.
std::vector<std::string> arguments_hiding_passwords(int argc, char** argv, std::vector<std::string>* with_password) {
  std::vector<std::string> args(argv, argv + argc);
  for (int i = 1; i < argc; ++i) {
    if (!store::names_database(args[static_cast<std::size_t>(i)])) continue;
    const std::string shown = store::without_password(args[static_cast<std::size_t>(i)]);
    if (shown == args[static_cast<std::size_t>(i)]) continue;
    with_password->push_back(shown);
    const std::size_t room = std::strlen(argv[i]);
    std::memset(argv[i], 0, room);
    if (shown.size() <= room) std::memcpy(argv[i], shown.data(), shown.size());
  }
  return args;
}

int report(const char* command, const InitResult& r, const std::string& done) {
  for (const auto& m : r.messages) std::fprintf(stderr, "koba %s: %s\n", command, m.c_str());
  for (const auto& n : r.notes) std::printf("koba %s: %s\n", command, n.c_str());
  if (r.ok && !done.empty()) std::printf("koba %s: %s\n", command, done.c_str());
  return r.ok ? 0 : 1;
}
}  // namespace

int main_entry(int argc, char** argv) {
  std::vector<std::string> with_password;
  const std::vector<std::string> args = arguments_hiding_passwords(argc, argv, &with_password);
  CLI::App cli{"Koba: amateur-radio license examination sessions", "koba"};
  std::string folder = ".";
  cli.add_option("-C", folder, "run in this data folder (default: the current one)")->type_name("DIR");
  cli.set_version_flag("--version", platform::version_text("koba"), "show the version of Koba and of this build");
  cli.footer(kProgramExitCodes);
  std::string init_folder = ".";
  std::string init_database;
  CLI::App* init = cli.add_subcommand("init", "create a data folder with the supplied files");
  init->add_option("DIR", init_folder, "the folder to create (default: the current one)")->type_name("");
  init->add_option("--database", init_database,
                   "keep the nine files in this PostgreSQL database (postgresql://host/db); the folder gets KOBA.CFG")
      ->type_name("URL");
  init->footer(std::string(kNoPasswordInAddress) + "\n" + kSetUpExitCodes);
  std::string copy_from, copy_to;
  CLI::App* copy = cli.add_subcommand("copy", "copy a whole data set between a data folder and a database");
  copy->add_option("FROM", copy_from, "a data folder, or a database (postgresql://host/db)")->required()->type_name("");
  copy->add_option("TO", copy_to, "a data folder, or a database, that holds none of the nine files")
      ->required()
      ->type_name("");
  copy->footer(std::string(kNoPasswordInAddress) + "\n" + kSetUpExitCodes);
  ExchangeCommands exchange_commands(cli);
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);  // CLI11 reads them from the back
    cli.parse(reversed);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return cli.exit(e);  // --help
    // A usage error in one line, as the commands report theirs, with the usage exit code.
    std::string who = "koba";
    for (const CLI::App* sub : cli.get_subcommands()) who += " " + sub->get_name();
    std::fprintf(stderr, "%s: %s (%s --help tells more)\n", who.c_str(), e.what(), who.c_str());
    return 2;
  }
  for (const std::string& address : with_password) {
    std::fprintf(stderr, "koba%s: ", init->parsed() ? " init" : copy->parsed() ? " copy" : "");
    std::fprintf(stderr, kPasswordSeen, address.c_str());
  }
  if (const int code = exchange_commands.run(folder); code >= 0) return code;

  if (init->parsed()) {
    if (!init_database.empty()) {
      const InitResult r = create_database_data_set(init_folder, supplied_folder(), init_database);
      return report("init", r, "folder " + init_folder + " made; its data set is in " + store::without_password(init_database));
    }
    return report("init", create_data_folder(init_folder, supplied_folder()), "data folder " + init_folder + " created");
  }
  if (copy->parsed()) {
    platform::SystemClock clock;
    CommandProgress shown("copy", clock);
    const InitResult r = copy_data_set(copy_from, copy_to, &shown.progress());
    shown.clear();
    return report("copy", r, "");
  }

  const store::BackendChoice backend = store::choose_backend(folder);
  if (!backend.error.empty()) {
    std::fprintf(stderr, "koba: %s/%s\n", folder.c_str(), backend.error.c_str());
    return 1;
  }
  if (const std::string why = folder_refusal(folder, backend); !why.empty()) {
    std::fprintf(stderr, "koba: %s\n", why.c_str());
    return 1;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "koba: needs a terminal\n");
    return 1;
  }
  if (const std::string why = screen::terminal_refusal(std::getenv("TERM")); !why.empty()) {
    std::fprintf(stderr, "koba: %s\n", why.c_str());
    return 1;
  }
  RunEnd end = RunEnd::Left;
  std::string server_words, end_words;
  {
    platform::SystemClock clock;
    platform::SystemCommandRunner runner(folder);
    screen::CursesTerminal terminal;
    store::StoreOptions options = backend.options;
    options.page_cache_kib = kStationPageCacheKib;
    frame::Program p({clock, terminal, runner, folder, kobasort_path(), nullptr, options});
    const char* set_clock = std::getenv("KOBA_SET_SYSTEM_CLOCK");
    p.may_set_system_clock = set_clock != nullptr && std::string(set_clock) == "1";
    end = KOBA(p, &end_words);
    if (p.store.error() != store::Err::None) server_words = p.store.connection_message();
  }
  // The server's own words on why no connection could be made, once the terminal is given back
  // (written while the full screen stands, they would vanish with it).
  if (!end_words.empty()) std::fprintf(stderr, "koba: %s\n", end_words.c_str());
  while (!server_words.empty() && server_words.back() == '\n') server_words.pop_back();
  if (!server_words.empty() && backend.options.database.empty()) {
    std::fprintf(stderr, "koba: %s\n", server_words.c_str());
  } else if (!server_words.empty()) {
    std::fprintf(stderr, "koba: %s: %s\n", store::without_password(backend.options.database).c_str(), server_words.c_str());
  }
  switch (end) {
    case RunEnd::Left: return 0;
    case RunEnd::QuitAtStopBox: return 1;
    case RunEnd::Broken: return 2;
  }
  return 2;
}

}  // namespace koba::app
