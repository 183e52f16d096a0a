#include "exchange/sort_program.h"

#include <cstdio>
#include <string>

#include "platform/version.h"
#include "store/open_store.h"

namespace koba::exchange {

using store::FileId;

std::optional<std::vector<FileId>> sort_group(std::string_view name) {
  if (name == "SORT") {
    return std::vector<FileId>{FileId::Victims, FileId::Victimg, FileId::AttVe,    FileId::Session,
                               FileId::Defaults, FileId::VeInfo, FileId::Location, FileId::VecList,
                               FileId::ElemStat};
  }
  if (name == "ACTIVE") return std::vector<FileId>{FileId::Victims, FileId::AttVe};
  if (name == "HISTORY") return std::vector<FileId>{FileId::Victimg};
  return std::nullopt;
}

int run_sort(const std::string& folder, const std::vector<FileId>& files, platform::Clock& clock) {
  // The folder's own files, or the database its settings name.
  const store::BackendChoice backend = store::choose_backend(folder);
  if (!backend.error.empty()) {
    std::fprintf(stderr, "kobasort: %s\n", backend.error.c_str());
    return 1;
  }
  const std::unique_ptr<store::Store> db = store::open_store(folder, clock, backend.options);
  if (db->error() != store::Err::None) {
    std::fprintf(stderr, "kobasort: %s\n", store::connection_failure(*db).c_str());
    return 1;
  }
  int status = 0;
  for (FileId id : files) {
    const char* name = store::layout_of(id).file;
    const store::PackResult r = db->pack(id);
    if (r.keys_rebuilt) std::printf("kobasort: %s: keys rebuilt\n", name);
    if (r.duplicates_set_aside > 0) {
      std::printf("kobasort: %s: %ld records that repeat a unique key set aside in %s_DUPLICATES\n", name,
                  r.duplicates_set_aside, store::layout_of(id).prefix);
    }
    if (r.error != store::Err::None) {
      // Why, in the database's words where they say more (a table this login may not pack).
      const std::string why = r.why.empty() ? std::string(store::error_text(r.error)) : "not packed: " + r.why;
      std::fprintf(stderr, "kobasort: %s: %s\n", name, why.c_str());
      status = 1;
    }
  }
  return status;
}

namespace {

constexpr const char* kHelp =
    "Usage: kobasort SORT|ACTIVE|HISTORY\n"
    "Checks the data files of a group in the data folder (the current folder), rebuilds keys that are\n"
    "damaged and packs each file; every record keeps its record number, and stations running meanwhile\n"
    "go on working.\n"
    "\n"
    "  SORT        all nine data files\n"
    "  ACTIVE      the working files VICTIMS.DAT and ATTVE.DAT\n"
    "  HISTORY     the candidate history VICTIMG.DAT\n"
    "  -h, --help  show this help\n"
    "  --version   show the version of Koba and of this build\n"
    "\n"
    "Exit status: 0 when every file was done; 1 when a file could not be done (it is named on standard\n"
    "error and left as it was); 2 for a usage error.\n";

}  // namespace

int sort_program_main(int argc, char** argv) {
  const std::string_view word = argc == 2 ? argv[1] : "";
  if (word == "--help" || word == "-h") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (word == "--version") {
    std::puts(platform::version_text("kobasort").c_str());
    return 0;
  }
  const auto group = argc == 2 ? sort_group(word) : std::nullopt;
  if (!group) {
    std::fprintf(stderr, "kobasort: give one of SORT, ACTIVE and HISTORY, in the data folder (kobasort --help tells more)\n");
    return 2;
  }
  platform::SystemClock clock;
  return run_sort(".", *group, clock);
}

}  // namespace koba::exchange
