// The record store on SQLite: one station's connection to a data folder.
//
// The connection's main database is the control file KOBA.CTL (schema version, running stations
// with their heartbeats, holds and file locks; made afresh when missing). Each of the nine .DAT
// files is an SQLite database with one table named by the file's prefix, attached under the
// file's name. Record numbers are the table's integer primary key. Rollback journal and
// synchronous=FULL on every file, so that a transaction over several files commits wholly or not
// at all. The program reaches it through store::Store (open_store()); tests and tools may name
// it directly.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "store/open_store.h"
#include "store/record_file.h"

struct sqlite3;
struct sqlite3_stmt;

namespace koba::store {

class SqliteRecordFile;

class SqliteStore final : public Store {
 public:
  // Connects to the data folder: opens (or makes) the control file and registers this station.
  // Check error() afterwards; nothing else works when it is not None.
  SqliteStore(std::string folder, platform::Clock& clock, StoreOptions options = {});
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  [[nodiscard]] Err error() const override { return connect_error_; }
  [[nodiscard]] bool previous_run_unclean() const override { return unclean_ || control_new_; }
  Err remake_control() override;
  Err connect_again() override;
  [[nodiscard]] std::string description() const override;
  [[nodiscard]] const std::string& folder() const { return folder_; }

  void bind(FileId file, void* buffer) override;
  using Store::bind;
  Err open(FileId file) override;
  void close(FileId file) override;
  RebuildResult rebuild(FileId file) override;
  [[nodiscard]] RecordFile& file(FileId file) override;
  [[nodiscard]] Err check_fully(FileId file) override;
  [[nodiscard]] PackResult pack(FileId file) override;

  Err begin() override;
  Err commit() override;
  void rollback() override;
  [[nodiscard]] bool in_transaction() const override { return depth_ > 0; }
  void set_hold_timeout(int ticks_times_ten) override;
  [[nodiscard]] Err last_error() const override { return last_error_; }

  [[nodiscard]] OtherStations other_stations() override;
  [[nodiscard]] bool holding() const override;
  void heartbeat() override;

  // --- used by SqliteRecordFile ---
  [[nodiscard]] sqlite3* db() const { return db_; }
  void note(Err e) { last_error_ = e; }
  // Runs fn inside the current transaction, or in its own BEGIN IMMEDIATE ... COMMIT after
  // waiting for another station's lock on `file`; refused with LockedByOther while another
  // running station has the file locked.
  template <class Fn>
  Err write(FileId file, Fn&& fn);
  // Takes or refuses a hold on (file, recno); recno 0 is the file lock.
  Err take_hold(FileId file, RecNo recno, Wait wait);
  void drop_hold(FileId file, RecNo recno);
  // Waits (outside a transaction only) until (file, recno) is not held by another running
  // station; see RecordFile::wait_free.
  Err wait_free(FileId file, RecNo recno);

 private:
  // A row of the stations table.
  struct StationRow {
    std::int64_t id = 0;
    std::string host;
    std::int64_t pid = 0;
    std::int64_t started = 0;
    std::int64_t heartbeat = 0;
    std::int64_t process_start = 0;
  };
  static StationRow read_station(sqlite3_stmt* s);

  Err connect();
  void disconnect();
  Err check_control(bool* fresh);
  Err register_station(bool fresh);
  Err attach(FileId file);
  void detach(FileId file);
  Err check_schema(FileId file);
  Err check_or_upgrade(FileId file);
  RebuildResult rebuild_keys(FileId file);
  Err exec(const char* sql);
  void set_busy_timeout();
  // Clears what ended stations left on (file, recno), then waits while a running station
  // holds it, until the clock reaches wait_until: None when free, else HeldByOther (recno > 0)
  // or LockedByOther.
  Err settle(FileId file, RecNo recno, std::int64_t wait_until);
  // Stations (other than this one) whose live, not stale hold blocks (file, recno).
  Err blockers(FileId file, RecNo recno, std::vector<std::int64_t>* ids);
  [[nodiscard]] bool running(const StationRow& s) const;
  // Whether station `id` still runs; a station without a row has ended.
  Err station_running(std::int64_t id, bool* yes);
  // Removes an ended station's row and every hold and lock it left.
  Err clear_station(std::int64_t id);

  std::string folder_;
  platform::Clock& clock_;
  StoreOptions options_;
  sqlite3* db_ = nullptr;
  Err connect_error_ = Err::None;
  Err last_error_ = Err::None;
  std::int64_t station_ = 0;
  std::int64_t started_ms_ = 0;
  std::string host_;
  std::int64_t process_start_ = 0;
  bool unclean_ = false;
  bool control_new_ = false;
  bool packing_ = false;
  int depth_ = 0;
  unsigned unlocked_ = 0;  // files found not locked by another station in this transaction
  std::int64_t hold_timeout_ms_ = 32'967;  // 60 x 10 ticks at 18.2 per second
  std::int64_t last_heartbeat_ms_ = 0;
  std::array<std::unique_ptr<SqliteRecordFile>, kFileCount> files_;
  std::array<std::string, kFileCount> table_sql_;  // each table's definition, made once
  // The control-file statements of holds and locks, prepared once.
  sqlite3_stmt* take_hold_stmt_ = nullptr;
  sqlite3_stmt* drop_hold_stmt_ = nullptr;
  sqlite3_stmt* blockers_stmt_ = nullptr;
  sqlite3_stmt* station_stmt_ = nullptr;
  sqlite3_stmt* heartbeat_stmt_ = nullptr;
};

// Maps an SQLite result code to the store's error code.
[[nodiscard]] Err from_sqlite(int rc);

}  // namespace koba::store
