// The record store on SQLite: one station's connection to a data folder.
//
// The connection's main database is the control file KOBA.CTL (schema version, running stations
// with their heartbeats, holds and file locks; made afresh when missing). Each of the nine .DAT
// files is an SQLite database with one table named by the file's prefix, attached under the
// file's name, and beside it <prefix>_COUNT keeping its record count (kept by triggers). Record numbers are the table's integer primary key. Rollback journal and
// synchronous=FULL on every file, so that a transaction over several files commits wholly or not
// at all. A station on the same machine is known to run while its process does; one on another
// machine (a folder shared by mistake) while its heartbeat is recent. The program reaches it
// through store::Store (open_store()); tests and tools may name it directly.
#pragma once
#include <array>
#include <string>

#include "store/journals.h"
#include "store/protocol.h"

struct sqlite3;
struct sqlite3_stmt;

namespace koba::store {

class SqliteStore final : public ProtocolStore {
 public:
  // Connects to the data folder: opens (or makes) the control file and registers this station.
  // Check error() afterwards; nothing else works when it is not None.
  SqliteStore(std::string folder, platform::Clock& clock, StoreOptions options = {});
  ~SqliteStore() override;

  [[nodiscard]] bool previous_run_unclean() const override { return unclean_ || control_new_; }
  Err remake_control() override;
  [[nodiscard]] std::string description() const override;
  [[nodiscard]] OtherStations other_stations() override;
  [[nodiscard]] Err check_control() override;
  [[nodiscard]] const std::string& folder() const { return folder_; }
  [[nodiscard]] std::string connection_message() const override { return moved_.message; }
  [[nodiscard]] std::string moved_from() const override { return moved_.error != Err::None ? moved_.old_folder : std::string(); }

  void drop_hold(FileId file, RecNo recno) override;
  [[nodiscard]] std::unique_ptr<Prepared> prepare(FileId file, const StatementKind& kind) override;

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
  [[nodiscard]] bool running(const StationRow& s) const;

  Err connect() override;
  void disconnect() override;
  Err start_transaction() override { return exec("BEGIN IMMEDIATE"); }
  Err commit_transaction() override { return exec("COMMIT"); }
  void rollback_transaction() override { exec("ROLLBACK"); }
  Err reach(FileId file) override;
  void leave(FileId file) override;
  Err check_schema(FileId file) override;
  Err check_records(FileId file) override;
  RebuildResult rebuild_keys(FileId file) override;
  Err counted(FileId file, std::int64_t* kept, std::int64_t* records) override;
  Err keep_count(FileId file, std::int64_t n) override;
  Err vacuum(FileId file) override;
  Err space_free(FileId file, bool* any) override;
  Err read_through(FileId file) override;
  Err try_hold(FileId file, RecNo recno, const HoldTimes& t, bool* taken) override;
  Err blockers(FileId file, RecNo recno, const HoldTimes& t, std::vector<std::int64_t>* ids) override;
  Err station_running(std::int64_t id, bool* yes) override;
  Err station_info(std::int64_t id, StationInfo* info) override;
  Err clear_station(std::int64_t id) override;
  Err send_heartbeat(std::int64_t now) override;
  void hold_timeout_changed() override { set_busy_timeout(); }
  Err control_value(const char* name, std::string* value, bool* found) override;
  Err set_control_value(const char* name, const std::string& value) override;

  // Brings a file written by versions before this one, whose text is Latin-1, to UTF-8: once,
  // marked in the file itself (see the .cpp).
  Err text_in_utf8(FileId file);
  Err make_text_utf8(FileId file);
  Err check_control(bool* fresh);
  Err register_station(bool fresh);
  // The table and keys as create_data_file makes them (check_schema adds what a file of the
  // layout's first version lacks).
  Err check_layout(FileId file);
  Err exec(const char* sql);
  Err exec(const std::string& sql) { return exec(sql.c_str()); }
  void set_busy_timeout();
  // A control-file statement, prepared the first time it is wanted.
  sqlite3_stmt* control(sqlite3_stmt*& slot, const char* sql);
  // Binds what every statement over the holds starts with: the file, the record, this station.
  void bind_hold(sqlite3_stmt* s, FileId file, RecNo recno) const;

  sqlite3* db_ = nullptr;
  std::string host_;
  std::int64_t process_start_ = 0;
  bool unclean_ = false;
  bool control_new_ = false;
  JournalRepair moved_;  // the journals of a step cut off at the folder's old path
  std::array<std::string, kFileCount> table_sql_;  // each table's definition, made once
  // Files found with their text in UTF-8 by this connection: a file, once so, stays so.
  std::array<bool, kFileCount> text_in_utf8_{};
  // The control-file statements of holds, locks and stations, prepared once.
  sqlite3_stmt* take_hold_stmt_ = nullptr;
  sqlite3_stmt* drop_hold_stmt_ = nullptr;
  sqlite3_stmt* blockers_stmt_ = nullptr;
  sqlite3_stmt* station_stmt_ = nullptr;
  sqlite3_stmt* heartbeat_stmt_ = nullptr;
  sqlite3_stmt* control_value_stmt_ = nullptr;
  sqlite3_stmt* set_control_value_stmt_ = nullptr;
};

// Maps an SQLite result code to the store's error code.
[[nodiscard]] Err from_sqlite(int rc);

}  // namespace koba::store
