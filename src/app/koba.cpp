#include "app/koba.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "app/data_folder.h"
#include "platform/clock.h"
#include "store/sqlite_store.h"

namespace koba::app {

namespace {

// Opens the nine files in their fixed order, rebuilding damaged keys; reports the first file
// that cannot be opened.
int open_data_files(const std::string& folder) {
  platform::SystemClock clock;
  store::SqliteStore db(folder, clock);
  if (db.error() != store::Err::None) {
    std::fprintf(stderr, "%s: %s\n", folder.c_str(), std::string(store::error_text(db.error())).c_str());
    return 1;
  }
  db.set_hold_timeout(60);
  for (int i = 0; i < store::kFileCount; ++i) {
    const auto id = static_cast<store::FileId>(i);
    const char* name = store::layout_of(id).file;
    store::Err e = db.open(id);
    if (e == store::Err::KeyFileMustBeRebuilt) {
      std::fprintf(stderr, "REBUILDING KEY FILES FOR %s\n", name);
      db.rebuild(id);
      e = db.open(id);
    }
    if (e != store::Err::None) {
      std::fprintf(stderr, "%s: %s\n", name, std::string(store::error_text(e)).c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main_entry(int argc, char** argv) {
  CLI::App cli{"Koba: amateur-radio license examination sessions"};
  std::string folder = ".";
  cli.add_option("-C", folder, "run in this data folder");
  std::string init_folder = ".";
  CLI::App* init = cli.add_subcommand("init", "create a data folder with the supplied files");
  init->add_option("DIR", init_folder, "the folder to create (default: the current one)");
  CLI11_PARSE(cli, argc, argv);

  if (init->parsed()) {
    const InitResult r = create_data_folder(init_folder, supplied_folder());
    for (const auto& m : r.messages) std::fprintf(stderr, "koba init: %s\n", m.c_str());
    if (r.ok) std::printf("koba init: data folder %s created\n", init_folder.c_str());
    return r.ok ? 0 : 1;
  }
  return open_data_files(folder);
}

}  // namespace koba::app
