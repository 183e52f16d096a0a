#include "exchange/sort_program.h"

#include <cstdio>
#include <string>

#include "store/sqlite_store.h"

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
  store::SqliteStore db(folder, clock);
  if (db.error() != store::Err::None) {
    std::fprintf(stderr, "kobasort: %s\n", std::string(store::error_text(db.error())).c_str());
    return 1;
  }
  int status = 0;
  for (FileId id : files) {
    const char* name = store::layout_of(id).file;
    // Damaged keys are rebuilt first; the full check afterwards proves the result.
    store::Err e = db.check_fully(id);
    if (e == store::Err::KeyFileMustBeRebuilt) e = db.rebuild(id).error;
    if (e == store::Err::None) e = db.sort_and_pack(id);
    if (e == store::Err::None) e = db.check_fully(id);
    if (e != store::Err::None) {
      std::fprintf(stderr, "kobasort: %s: %s\n", name, std::string(store::error_text(e)).c_str());
      status = 1;
    }
  }
  return status;
}

int sort_program_main(int argc, char** argv) {
  const auto group = argc == 2 ? sort_group(argv[1]) : std::nullopt;
  if (!group) {
    std::fprintf(stderr, "usage: kobasort SORT|ACTIVE|HISTORY   (run in the data folder)\n");
    return 2;
  }
  platform::SystemClock clock;
  return run_sort(".", *group, clock);
}

}  // namespace koba::exchange
