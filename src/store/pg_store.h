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
// Statements travel in round trips: what a step sends before it needs an answer goes at once
// (libpq's pipeline mode): BEGIN with the step's first statement, the writers' lock and the lock
// check with a file's first write, a hold with the read of the held record, the holds given up
// with the COMMIT. The connection never blocks the program: every wait for the server is told
// to StoreOptions::on_waiting about ten times a second, and stopping it abandons the connection.
//
// A lost connection is reported as ConnectionLost; the next operation outside a transaction
// connects again. A commit whose answer was lost is looked up on a new connection by the
// transaction's own id, which the step learned with its first write: done, not done, or still
// open on the old connection's server process, which is then ended so that it cannot commit
// later. While the server cannot be reached the commit stays in doubt (WriteInDoubt): it is
// looked up as soon as a connection stands again, and no step begins before.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/protocol.h"

struct pg_conn;
struct pg_result;

namespace koba::store {

// libpq's or the server's words on a failure in a few words: the first line, without what
// connection failed ("connection to server ... failed: ") and the severity ("FATAL:  ").
[[nodiscard]] std::string reason_in(const std::string& words);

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
  [[nodiscard]] std::string command() const;  // the command's tag ("COMMIT", "ROLLBACK", ...)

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

// One statement of a round trip: a prepared one with its parameters, or a text sent as it is.
struct PgCall {
  PgStatement* statement = nullptr;
  const char* text = nullptr;
  const std::vector<std::string>* params = nullptr;
  PgRows* rows = nullptr;  // its answer, when wanted
};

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
  [[nodiscard]] std::string connection_reason() const override { return reason_in(message_); }
  [[nodiscard]] std::vector<std::string> connection_warning() const override { return warning_; }
  [[nodiscard]] OtherStations other_stations() override;

  [[nodiscard]] bool commit_in_doubt() const override { return doubt_.has_value(); }
  CommitDoubt settle_commit_doubt() override;

  // Runs a statement with text parameters. Retry::IfLost (reads outside a transaction): a
  // connection found lost is made again and the statement run once more.
  Err run(PgStatement& s, const std::vector<std::string>& params, PgRows* out, Retry retry = Retry::No);
  // Runs statements in one round trip (after those queued to go ahead of it): the first
  // failure is returned, and the statements after it are not run.
  Err round_trip(const std::vector<PgCall>& calls, Retry retry = Retry::No);
  void drop_hold(FileId file, RecNo recno) override;
  [[nodiscard]] std::unique_ptr<Prepared> prepare(FileId file, const StatementKind& kind) override;
  // The identifier of a file's table, quoted.
  [[nodiscard]] static std::string table(FileId file);

 private:
  // A statement sent ahead of the next round trip's own, with what to make of its answer once
  // the round trip is back (none: only its failure counts).
  struct Lead {
    PgStatement* statement = nullptr;
    const char* text = nullptr;
    std::vector<std::string> params;
    std::function<Err(const PgRows&)> check;
  };
  struct Doubt {
    std::string xid;        // the transaction whose commit's answer was lost
    int backend = 0;        // the server process of the connection it ran on
  };
  class WaitSpan;

  Err connect() override;
  void disconnect() override;
  Err start_transaction() override;
  Err commit_transaction() override { return lost_ ? Err::ConnectionLost : commit_and_confirm(); }
  void rollback_transaction() override;
  // Holds are stamped on the server's clock, so that stations whose own clocks disagree still
  // agree on them.
  [[nodiscard]] std::int64_t now() const override { return clock_.now_ms() + offset_ms_; }
  void hold_timeout_changed() override { apply_lock_timeout(); }
  Err control_value(const char* name, std::string* value, bool* found) override;
  Err set_control_value(const char* name, const std::string& value) override;
  Err try_hold(FileId file, RecNo recno, const HoldTimes& t, bool* taken) override;
  Err try_hold_then(FileId file, RecNo recno, const HoldTimes& t, bool* taken, Prepared& then) override;
  Err run_together(Prepared& first, Prepared& second) override;
  // Sent with the next round trip, its check with it (see DialectTraits::defer_held_updates).
  Err run_changing(Prepared& s) override;
  Err blockers(FileId file, RecNo recno, const HoldTimes& t, std::vector<std::int64_t>* ids) override;
  Err station_running(std::int64_t id, bool* yes) override;
  Err station_info(std::int64_t id, StationInfo* info) override;
  Err clear_station(std::int64_t id) override;
  Err send_heartbeat(std::int64_t now) override;
  // A file's first write in a transaction sends the writers' shared lock and the lock check
  // ahead of itself.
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

  // On a new connection: the clocks compared, the control tables checked (made when there are
  // none), this station registered.
  Err join_data_set();
  // A new connection in place of any old one; false (libpq's words kept) when none could be made.
  bool new_connection();
  Err reconnect_if_lost();
  Err exec(const std::string& sql);  // statements without parameters or rows, sent as they are
  // Connecting again while the transaction's BEGIN is still to be sent: outside it.
  Err reconnect_before_step();
  // Sends the calls in one pipeline and reads their answers.
  Err exchange(const std::vector<PgCall>& calls);
  // The next answer of the connection (nullptr: the end of a statement's answers), waiting for
  // it; false when the connection broke or the wait was stopped.
  bool next_result(pg_result** r);
  bool flush();
  // Waits for the connection's socket (poll events) a tenth of a second at a time, telling the
  // wait; false when the operator stopped it (the connection is then abandoned).
  bool wait_socket(short events);
  // Pauses between tries, telling the wait; false when the operator stopped it.
  bool pause_waiting(std::int64_t ms);
  bool tell_server_wait();
  void abandon_connection(const char* why);
  PgStatement& take_statement(RecNo recno);
  [[nodiscard]] std::vector<std::string> take_parameters(FileId file, RecNo recno, const HoldTimes& t) const;
  PgStatement& blockers_statement();
  Err control_tables(bool* made);
  Err register_station();
  Err rejoin(bool lock);  // after connecting again (lock) or as a heartbeat: this station's row back
  // The table's columns and keys as create_database_tables makes them; with Upgrade::Yes a table
  // of the layout's first version gains the fields added since (add_new_columns).
  enum class Upgrade : std::uint8_t { Yes, No };
  Err check_layout(FileId file, Upgrade upgrade);
  Err add_new_columns(FileId file);
  Err commit_and_confirm();
  // Looks the commit in doubt up on the connection standing now, for up to `limit_ms` while its
  // transaction is still open on the server: Unresolved when it cannot be told.
  CommitDoubt look_up_doubt(std::int64_t limit_ms);
  // Connects and looks it up until it is told or `limit_ms` of waiting has passed.
  CommitDoubt resolve_doubt(std::int64_t limit_ms);
  Err fail_lost();
  Err failure(const pg_result* r);
  void apply_lock_timeout();
  PgStatement& control(const char* purpose, const std::string& sql);

  pg_conn* conn_ = nullptr;
  int backend_ = 0;      // the connection's server process
  int generation_ = 0;   // raised at every new connection: statements are prepared again
  int prepared_ = 0;     // statement names handed out
  bool lost_ = false;    // the connection broke; made again at the next chance
  std::string message_;
  std::string server_words_;  // what the server said of the last statement it refused
  std::vector<std::string> warning_;  // see connection_warning()
  std::int64_t offset_ms_ = 0;  // the server's clock less this station's, measured at connect
  std::string host_;
  bool unclean_ = false;
  bool station_locked_ = false;  // this connection holds the lock on the station's id
  std::int64_t next_reconnect_ms_ = 0;  // no new try before, after one failed
  std::map<std::string, PgStatement> control_;  // the control tables' statements, by purpose

  bool begin_pending_ = false;  // BEGIN goes with the transaction's first statement
  std::vector<Lead> leads_;     // to go ahead of the next round trip
  Err refused_ = Err::None;     // a write that ran was refused after all: the step may not commit
  std::string xid_;             // the open transaction's id, once it wrote
  std::optional<Doubt> doubt_;
  CommitDoubt told_ = CommitDoubt::None;  // found while connecting again, to be told once

  // The wait going on: how long it has lasted, and whether it was told.
  bool waiting_ = false;
  std::int64_t waited_ms_ = 0;
  bool wait_told_ = false;
  bool stopped_ = false;  // the operator stopped it
};

// The first half of the advisory lock a running station's connection keeps on its id (the
// second half); another program may take it only for a station that has ended.
inline constexpr int kPgStationLockKey = 0x4B4F4201;

// Whether a connection is to be warned of: to a server on another host (not a Unix socket, not
// localhost or a loopback address) without its certificate and name verified (an sslmode other
// than verify-full). `host` and `hostaddr` as the connection has them, `sslmode` as libpq used it.
[[nodiscard]] bool unverified_remote(const std::string& host, const std::string& hostaddr, const std::string& sslmode);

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
