// The record store on SQLite: one station's connection to a data folder.
//
// The connection's main database is the control file KOBA.CTL (schema version, running stations,
// holds and file locks; made afresh when missing). Each of the nine .DAT files is an SQLite
// database with one table named by the file's prefix, attached under the file's name. Record
// numbers are the table's integer primary key. Rollback journal and synchronous=FULL on every
// file, so that a transaction over several files commits wholly or not at all.
#pragma once
#include <array>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "store/record_file.h"

struct sqlite3;
struct sqlite3_stmt;

namespace koba::store {

inline constexpr const char* kControlFileName = "KOBA.CTL";

struct StoreOptions {
  std::string vfs;                  // SQLite VFS name; empty = the default (tests inject faults)
  int busy_timeout_ms = 10'000;     // how long a write waits for another station's commit
};

class SqliteRecordFile;

class SqliteStore final : public Store {
 public:
  // Connects to the data folder: opens (or makes) the control file and registers this station.
  // Check error() afterwards; nothing else works when it is not None.
  SqliteStore(std::string folder, platform::Clock& clock, StoreOptions options = {});
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  [[nodiscard]] Err error() const { return connect_error_; }
  [[nodiscard]] const std::string& folder() const { return folder_; }
  // True when a station that used this folder ended without closing (its holds were cleared);
  // opening then checks every index fully.
  [[nodiscard]] bool previous_run_unclean() const { return unclean_; }

  void bind(FileId file, void* buffer) override;
  using Store::bind;
  Err open(FileId file) override;
  void close(FileId file) override;
  RebuildResult rebuild(FileId file) override;
  [[nodiscard]] RecordFile& file(FileId file) override;

  Err begin() override;
  Err commit() override;
  void rollback() override;
  [[nodiscard]] bool in_transaction() const override { return depth_ > 0; }
  void set_hold_timeout(int ticks_times_ten) override;
  [[nodiscard]] Err last_error() const override { return last_error_; }

  // Puts a closed file back into KEY1 order (record numbers renumbered 1..n in that order),
  // rebuilds its keys and packs it; records, memos and keys are kept. Runs under the file lock
  // in one transaction, so an interrupted sort leaves the file as it was.
  Err sort_and_pack(FileId file);
  // Full check of a closed file's records and keys: None, KeyFileMustBeRebuilt or Damaged.
  Err check_fully(FileId file);

  // --- used by SqliteRecordFile ---
  [[nodiscard]] sqlite3* db() const { return db_; }
  [[nodiscard]] platform::Clock& clock() const { return clock_; }
  void note(Err e) { last_error_ = e; }
  // Runs fn inside the current transaction, or in its own BEGIN IMMEDIATE ... COMMIT.
  template <class Fn>
  Err write(Fn&& fn);
  // Takes or refuses a hold on (file, recno); recno 0 is the file lock.
  Err take_hold(FileId file, RecNo recno, Wait wait);
  void drop_hold(FileId file, RecNo recno);
  // Waits while another station has the file locked (up to the hold time-out).
  Err wait_unlocked(FileId file);

 private:
  Err connect();
  Err attach(FileId file);
  void detach(FileId file);
  Err check_schema(FileId file);
  Err exec(const char* sql);
  [[nodiscard]] std::int64_t stale_before() const;

  std::string folder_;
  platform::Clock& clock_;
  StoreOptions options_;
  sqlite3* db_ = nullptr;
  Err connect_error_ = Err::None;
  Err last_error_ = Err::None;
  std::int64_t station_ = 0;
  bool unclean_ = false;
  int depth_ = 0;
  std::int64_t hold_timeout_ms_ = 32'967;  // 60 x 10 ticks at 18.2 per second
  std::array<std::unique_ptr<SqliteRecordFile>, kFileCount> files_;
  // The control-file statements of holds and locks, prepared once.
  sqlite3_stmt* take_hold_stmt_ = nullptr;
  sqlite3_stmt* drop_hold_stmt_ = nullptr;
  sqlite3_stmt* locked_stmt_ = nullptr;
};

// Makes a new, empty data file in folder. Refuses (AccessDenied) to touch an existing file.
Err create_data_file(const std::string& folder, FileId file);
// Path of a data file: folder/SESSION.DAT.
[[nodiscard]] std::string data_file_path(const std::string& folder, FileId file);
// Maps an SQLite result code to the store's error code.
[[nodiscard]] Err from_sqlite(int rc);

}  // namespace koba::store
