#include "store/folder_copy.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/file_mode.h"
#include "store/open_store.h"

namespace koba::store {

namespace {

// How long the copy waits for a station's commit before it gives up, in ms.
constexpr int kBusyTimeoutMs = 30'000;

struct Connection {
  sqlite3* db = nullptr;
  ~Connection() { sqlite3_close_v2(db); }
  [[nodiscard]] std::string error() const { return db != nullptr ? sqlite3_errmsg(db) : "out of memory"; }
};

// One file of the copy: its name and the schema it is attached under.
struct Part {
  std::string name, schema;
};

// Copies the attached schema of `source` into a new database file at `path`.
std::string copy_part(sqlite3* source, const std::string& schema, const std::string& path) {
  if (!platform::make_empty_file(path)) return path + ": " + std::strerror(errno);
  Connection to;
  if (sqlite3_open_v2(path.c_str(), &to.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return path + ": " + to.error();
  sqlite3_backup* b = sqlite3_backup_init(to.db, "main", source, schema.c_str());
  if (b == nullptr) return path + ": " + to.error();
  const int step = sqlite3_backup_step(b, -1);
  const int finish = sqlite3_backup_finish(b);
  if (step != SQLITE_DONE || finish != SQLITE_OK) return path + ": " + to.error();
  return {};
}

}  // namespace

std::string copy_data_folder(const std::string& folder, const std::string& destination, platform::Progress* progress) {
  namespace fs = std::filesystem;
  std::vector<Part> parts;
  for (int i = 0; i < kFileCount; ++i) {
    const char* name = layout_of(static_cast<FileId>(i)).file;
    parts.push_back({std::string(name) + ".DAT", name});
  }
  const bool has_control = ::access((folder + "/" + kControlFileName).c_str(), F_OK) == 0;
  if (has_control) parts.push_back({kControlFileName, "control_file"});
  for (const Part& part : parts) {
    if (::access((folder + "/" + part.name).c_str(), F_OK) != 0) return folder + "/" + part.name + ": " + std::strerror(errno);
  }
  if (::mkdir(destination.c_str(), 0777) != 0) return destination + ": " + std::strerror(errno);
  const auto fail = [&](std::string why) {
    std::error_code ec;
    fs::remove_all(destination, ec);
    return why;
  };
  if (progress != nullptr) progress->start("Copying the data files", static_cast<long>(parts.size()), "files");
  Connection from;
  if (sqlite3_open_v2(":memory:", &from.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    return fail(from.error());
  }
  sqlite3_busy_timeout(from.db, kBusyTimeoutMs);
  for (const Part& part : parts) {
    // mode=rw: a journal left by a station that stopped mid-commit is played back, as by any
    // station; nothing is ever made.
    char* uri = sqlite3_mprintf("file:%s?mode=rw", (folder + "/" + part.name).c_str());
    char* sql = sqlite3_mprintf("ATTACH DATABASE %Q AS %Q", uri, part.schema.c_str());
    const int rc = sqlite3_exec(from.db, sql, nullptr, nullptr, nullptr);
    sqlite3_free(sql);
    sqlite3_free(uri);
    if (rc != SQLITE_OK) return fail(folder + "/" + part.name + ": " + from.error());
  }
  // One read transaction over every file: reading each takes its shared lock, kept until the end.
  if (sqlite3_exec(from.db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return fail(from.error());
  for (const Part& part : parts) {
    char* sql = sqlite3_mprintf("SELECT count(*) FROM %Q.sqlite_master", part.schema.c_str());
    const int rc = sqlite3_exec(from.db, sql, nullptr, nullptr, nullptr);
    sqlite3_free(sql);
    if (rc != SQLITE_OK) return fail(folder + "/" + part.name + ": " + from.error());
  }
  for (const Part& part : parts) {
    if (progress != nullptr) {
      progress->doing("Copying " + part.name);
      progress->draw();
    }
    if (std::string why = copy_part(from.db, part.schema, destination + "/" + part.name); !why.empty()) return fail(why);
    if (progress != nullptr) progress->advance();
  }
  sqlite3_exec(from.db, "COMMIT", nullptr, nullptr, nullptr);
  if (has_control) {
    // The stations and holds are the running folder's, not the copy's.
    Connection control;
    const std::string path = destination + "/" + kControlFileName;
    if (sqlite3_open_v2(path.c_str(), &control.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(control.db, "DELETE FROM holds; DELETE FROM stations;", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return fail(path + ": " + control.error());
    }
  }
  return {};
}

}  // namespace koba::store
