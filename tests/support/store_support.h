// Test support for the store's tests: plain SQL on a file behind the store's back, and a
// station in a child process.
#pragma once
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace koba::store {

// Runs sql on the database at path with a plain connection; returns SQLite's message, empty
// when it ran.
inline std::string run_sql(const std::string& path, const char* sql) {
  sqlite3* raw = nullptr;
  std::string message;
  if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) {
    message = "cannot open " + path;
  } else {
    char* msg = nullptr;
    if (sqlite3_exec(raw, sql, nullptr, nullptr, &msg) != SQLITE_OK) message = msg != nullptr ? msg : "error";
    sqlite3_free(msg);
  }
  sqlite3_close(raw);
  return message;
}

// The first column of the first row of a query, as text ("" when there is none).
inline std::string query_text(const std::string& path, const char* sql) {
  sqlite3* raw = nullptr;
  std::string out;
  if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(raw, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
        sqlite3_column_text(s, 0) != nullptr) {
      out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(raw);
  return out;
}

// The free pages of the database at path (space a pack would give back); -1 when unreadable.
inline long free_pages(const std::string& path) {
  const std::string n = query_text(path, "PRAGMA freelist_count");
  return n.empty() ? -1 : std::stol(n);
}

// Damages a data file behind the store's back: every page after the first (the schema) gets a
// page type no b-tree has, so that the file still opens but any read of its records, and so
// packing, finds it damaged.
inline void damage_data_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (f == nullptr) return;
  unsigned char size[2] = {};
  std::fseek(f, 16, SEEK_SET);
  if (std::fread(size, 1, 2, f) == 2) {
    const long page = size[0] == 0 && size[1] == 1 ? 65536L : (size[0] << 8 | size[1]);
    std::fseek(f, 0, SEEK_END);
    const long pages = std::ftell(f) / page;
    for (long n = 1; n < pages; ++n) {
      std::fseek(f, n * page, SEEK_SET);
      std::fputc(0xFF, f);
    }
  }
  std::fclose(f);
}

// Runs fn in a child process, which ends with fn's result and without running any destructor
// (so a store it made ends as a killed station's would). Returns that exit code, or -1 when
// the child did not exit normally.
inline int in_child(const std::function<int()>& fn) {
  const pid_t child = fork();
  if (child == 0) _exit(fn());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace koba::store
