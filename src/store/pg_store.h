// The record store on PostgreSQL: one station's connection to a data set kept in a database,
// for teams whose stations are on several machines.
//
// Each of the nine files is a table named by the file ("session", "victimg", ...), with the
// record number as an identity column (recno), one column per field (arrays as name_1..name_n,
// the memo in a column of its own) and one index per key, UNIQUE where the key is unique. Text
// is stored without its trailing blanks in the "C" collation (byte order, as SQLite compares);
// keys over names and cities compare without regard to case through an index on lower(column).
// The tables live in the connection's current schema (search_path), so one database can hold
// several data sets, one per schema.
//
// koba_counts keeps each table's record count, changed in the same transaction as every add and
// delete. Three control tables hold what running stations share: koba_control (schema version),
// koba_stations (each running station, with its heartbeat) and koba_holds (record holds, and
// file locks as the row for record 0), with the same stale rule as the SQLite store. A station
// keeps a session-level advisory lock on its own id for as long as its connection lives, so a
// station whose connection ended (a killed process, a machine switched off once the server
// notices) is known to have ended at once, and what it held is free. Holds and locks are rows
// rather than advisory locks so that they follow the same stale rule as every other hold, stay
// across a reconnect of their station, and can be read with any SQL tool; a writer takes a
// shared advisory transaction lock on its file and a station taking the file lock an exclusive
// one, so that no write slips past a lock being taken.
//
// A lost connection is reported as ConnectionLost; the next operation outside a transaction
// connects again. A commit whose answer was lost is looked up after connecting again: it is
// reported as done, as not done (ConnectionLost), or, only when that cannot be found out, as
// WriteInDoubt.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/protocol.h"

struct pg_conn;
struct pg_result;

namespace koba::store {

// One result of a statement (owns the libpq result).
class PgRows {
 public:
  PgRows() = default;
  explicit PgRows(pg_result* r) : r_(r) {}
  PgRows(PgRows&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  PgRows& operator=(PgRows&& o) noexcept;
  PgRows(const PgRows&) = delete;
  PgRows& operator=(const PgRows&) = delete;
  ~PgRows();
  [[nodiscard]] int rows() const;
  [[nodiscard]] const char* text(int row, int col) const;
  [[nodiscard]] int length(int row, int col) const;
  [[nodiscard]] bool null(int row, int col) const;
  [[nodiscard]] std::int64_t integer(int row, int col) const;
  [[nodiscard]] long affected() const;  // rows changed by an INSERT, UPDATE or DELETE

 private:
  pg_result* r_ = nullptr;
};

// A statement prepared on the connection the first time it runs (and again after a reconnect).
struct PgStatement {
  std::string sql;
  std::string name;
  int generation = -1;  // the connection it was prepared on
};

enum class Retry : std::uint8_t { No, IfLost };

class PgStore final : public ProtocolStore {
 public:
  // Connects to the database named by options.database and registers this station; folder is
  // the local data folder (help, printer control files, outputs). Check error() afterwards.
  PgStore(std::string folder, platform::Clock& clock, StoreOptions options);
  ~PgStore() override;

  [[nodiscard]] bool previous_run_unclean() const override { return unclean_; }
  Err remake_control() override;
  [[nodiscard]] std::string description() const override;
  // libpq's own words when the connection could not be made or was lost (for the command line).
  [[nodiscard]] std::string connection_message() const override { return message_; }
  [[nodiscard]] OtherStations other_stations() override;

  // Runs a statement with text parameters. Retry::IfLost (reads outside a transaction): a
  // connection found lost is made again and the statement run once more.
  Err run(PgStatement& s, const std::vector<std::string>& params, PgRows* out, Retry retry = Retry::No);
  void drop_hold(FileId file, RecNo recno) override;
  [[nodiscard]] std::unique_ptr<Prepared> prepare(FileId file, const StatementKind& kind) override;
  // The identifier of a file's table, quoted.
  [[nodiscard]] static std::string table(FileId file);

 private:
  Err connect() override;
  void disconnect() override;
  Err start_transaction() override;
  Err commit_transaction() override { return lost_ ? Err::ConnectionLost : commit_and_confirm(); }
  void rollback_transaction() override {
    if (!lost_) exec("ROLLBACK");
  }
  // Holds are stamped on the server's clock, so that stations whose own clocks disagree still
  // agree on them.
  [[nodiscard]] std::int64_t now() const override { return clock_.now_ms() + offset_ms_; }
  void hold_timeout_changed() override { apply_lock_timeout(); }
  Err control_value(const char* name, std::string* value, bool* found) override;
  Err set_control_value(const char* name, const std::string& value) override;
  Err try_hold(FileId file, RecNo recno, const HoldTimes& t, bool* taken) override;
  Err blockers(FileId file, RecNo recno, const HoldTimes& t, std::vector<std::int64_t>* ids) override;
  Err station_running(std::int64_t id, bool* yes) override;
  Err clear_station(std::int64_t id) override;
  Err send_heartbeat(std::int64_t now) override;
  // A write takes the writers' shared lock of its file first.
  Err writable(FileId file) override;
  // A file is reached through the connection alone; its check is the catalog's.
  Err reach(FileId file) override;
  Err check_schema(FileId file) override;
  RebuildResult rebuild_keys(FileId file) override;
  Err counted(FileId file, std::int64_t* kept, std::int64_t* records) override;
  Err keep_count(FileId file, std::int64_t n) override;
  Err vacuum(FileId file) override;
  Err space_free(FileId, bool* any) override {
    *any = true;  // the server's own vacuum is cheap, and always run
    return Err::None;
  }
  Err read_through(FileId file) override { return vacuum(file); }

  // A new connection in place of any old one; false (libpq's words kept) when none could be made.
  bool new_connection();
  Err reconnect_if_lost();
  Err exec(const std::string& sql);  // a statement without parameters or rows
  Err control_tables(bool* made);
  Err register_station();
  Err rejoin(bool lock);  // after connecting again (lock) or as a heartbeat: this station's row back
  // The table's columns and keys as create_database_tables makes them; with Upgrade::Yes a table
  // of the layout's first version gains the fields added since (add_new_columns).
  enum class Upgrade : std::uint8_t { Yes, No };
  Err check_layout(FileId file, Upgrade upgrade);
  Err add_new_columns(FileId file);
  Err commit_and_confirm();
  Err fail_lost();
  Err failure(const pg_result* r);
  void apply_lock_timeout();
  PgStatement& control(const char* purpose, const std::string& sql);

  pg_conn* conn_ = nullptr;
  int generation_ = 0;   // raised at every new connection: statements are prepared again
  int prepared_ = 0;     // statement names handed out
  bool lost_ = false;    // the connection broke; made again at the next chance
  std::string message_;
  std::int64_t offset_ms_ = 0;  // the server's clock less this station's, measured at connect
  std::string host_;
  bool unclean_ = false;
  std::int64_t next_reconnect_ms_ = 0;  // no new try before, after one failed
  std::map<std::string, PgStatement> control_;  // the control tables' statements, by purpose
};

// The first half of the advisory lock a running station's connection keeps on its id (the
// second half); another program may take it only for a station that has ended.
inline constexpr int kPgStationLockKey = 0x4B4F4201;

// Maps a PostgreSQL SQLSTATE to the store's error code.
[[nodiscard]] Err from_sqlstate(const char* state);

// Makes the nine tables with their keys and the control tables in the database, all in one
// transaction. Refuses (AccessDenied, nothing made) when any of the nine exists already;
// `message` then names them, or gives the server's words for any other failure.
Err create_database_tables(const std::string& database, std::string* message);

// How many of the nine tables the database holds; -1 (with the reason in `message`) when that
// cannot be found out.
int count_database_tables(const std::string& database, std::string* message);

// Runs plain SQL (any number of statements) on the database: None, or the error with the
// server's words in `message`.
Err run_database_sql(const std::string& database, const std::string& sql, std::string* message);

}  // namespace koba::store
