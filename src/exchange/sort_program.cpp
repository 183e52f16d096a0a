/*
 * Packs a named group of data files from the command line. The entry point turns its one argument
 * into a list of files, and `run_sort` opens the folder's store and packs them one by one,
 * reporting as it goes. Messages about work done go to standard output, errors to standard error.
 */
#include "exchange/sort_program.h"

#include <cstdio>
#include <string>

#include "store/open_store.h"

namespace koba::exchange {

using store::FileId;

// Names must match exactly, in capitals.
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
  // `open_store` hands back a store even when opening failed, so its error must be looked at
  // before any file is packed.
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
    // A failed file does not stop the others; the status stays 1 even if the later ones succeed.
    if (r.error != store::Err::None) {
      std::fprintf(stderr, "kobasort: %s: %s\n", name, std::string(store::error_text(r.error)).c_str());
      status = 1;
    }
  }
  return status;
}

int sort_program_main(int argc, char** argv) {
  // Any number of arguments other than one is treated like an unknown group, and nothing is
  // opened.
  const auto group = argc == 2 ? sort_group(argv[1]) : std::nullopt;
  if (!group) {
    std::fprintf(stderr, "usage: kobasort SORT|ACTIVE|HISTORY   (run in the data folder)\n");
    return 2;
  }
  platform::SystemClock clock;
  return run_sort(".", *group, clock);
}

}  // namespace koba::exchange
