#include "store/sqlite_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "platform/file_mode.h"
#include "platform/processes.h"
#include "platform/utf8.h"
#include "store/backend_module.h"

namespace koba::store {

// The mask drops the extended part of a code, which connect() switches on: 2067 (a unique
// constraint) & 0xFF is 19, SQLITE_CONSTRAINT. ROW and DONE both become None, so a caller that
// needs to know whether a row came must look at rc itself.
Err from_sqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return Err::None;
    case SQLITE_CONSTRAINT: return Err::DuplicateKey;
    case SQLITE_FULL: return Err::DiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return Err::AccessDenied;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Err::Busy;
    case SQLITE_NOTADB: return Err::NotADataFile;
    case SQLITE_CORRUPT: return Err::Damaged;
    case SQLITE_IOERR: return Err::IoError;
    case SQLITE_CANTOPEN: return Err::FileNotFound;
    default: return Err::StoreError;
  }
}

// For folder data and FileId::Session this gives data/SESSION.DAT.
std::string data_file_path(const std::string& folder, FileId file) {
  return folder + "/" + layout_of(file).file + ".DAT";
}

namespace {

// ---- small RAII helpers over the C API ----

class Statement {
 public:
  Statement() = default;
  // A failed prepare leaves stmt_ null and the reason in rc_; nothing is thrown, so callers test
  // ok() before use. The persistent flag tells SQLite that the statement will be kept for a long
  // time.
  Statement(sqlite3* db, const std::string& sql) {
    rc_ = sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  // The source gives up its pointer, so the statement is finalized once. Statements are moved when
  // they go into the map of a record file.
  Statement(Statement&& o) noexcept : stmt_(o.stmt_), rc_(o.rc_) { o.stmt_ = nullptr; }
  // Finalizes the statement held so far before taking over the other; the self-assignment test
  // keeps it from finalizing the one it is about to keep.
  Statement& operator=(Statement&& o) noexcept {
    if (this != &o) {
      sqlite3_finalize(stmt_);
      stmt_ = o.stmt_;
      rc_ = o.rc_;
      o.stmt_ = nullptr;
    }
    return *this;
  }
  // Finalizing a null pointer does nothing, so moved-from and failed objects need no test.
  ~Statement() { sqlite3_finalize(stmt_); }
  // Both tests are needed: SQL without a statement in it prepares with SQLITE_OK and yet gives a
  // null pointer.
  [[nodiscard]] bool ok() const { return stmt_ != nullptr && rc_ == SQLITE_OK; }
  [[nodiscard]] int prepare_rc() const { return rc_; }
  [[nodiscard]] sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

// Several field names, such as Call, State and Date, are ordinary words; in double quotes SQLite
// reads them as identifiers.
std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// Byte, Short, Long and Phone share the INTEGER type; their widths exist in the record buffer
// alone. The wording is part of the table definition that check_schema() compares letter by
// letter, so even a changed space here makes existing files fail with WrongLayout.
const char* column_type(const FieldDesc& f) {
  switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::Memo:
      return f.collation == Collation::NoCase ? "TEXT NOT NULL DEFAULT '' COLLATE NOCASE"
                                              : "TEXT NOT NULL DEFAULT ''";
    case FieldKind::Real: return "REAL NOT NULL DEFAULT 0";
    default: return "INTEGER NOT NULL DEFAULT 0";
  }
}

// Keys count from 1: key 2 of LOCATION is LOC_KEY2.
std::string index_name(const Layout& l, int key) { return fmt::format("{}_KEY{}", l.prefix, key); }

// The table beside the file's own that keeps its record count, in one row, and the triggers that
// change it in the statement that adds or deletes a record, whatever program writes the file:
// counting never reads the records.
std::string count_table(const Layout& l) { return std::string(l.prefix) + "_COUNT"; }
constexpr const char* kCountTriggers[] = {"ADDED", "DELETED"};
std::string count_trigger(const Layout& l, int which) { return std::string(l.prefix) + "_" + kCountTriggers[which]; }
std::string create_count_sql(const Layout& l, const std::string& schema) {
  const std::string s = quoted(schema), table = quoted(l.prefix), counts = quoted(count_table(l));
  return fmt::format(
      "CREATE TABLE IF NOT EXISTS {0}.{2} (records INTEGER NOT NULL) STRICT;"
      "CREATE TRIGGER IF NOT EXISTS {0}.{3} AFTER INSERT ON {1} BEGIN UPDATE {2} SET records = records + 1; END;"
      "CREATE TRIGGER IF NOT EXISTS {0}.{4} AFTER DELETE ON {1} BEGIN UPDATE {2} SET records = records - 1; END;",
      s, table, counts, quoted(count_trigger(l, 0)), quoted(count_trigger(l, 1)));
}

// Besides making tables, this text is the yardstick for check_schema(), so its exact form belongs
// to the file format. AUTOINCREMENT keeps SQLite from giving a deleted record's number to a new
// one, so a remembered number cannot come to mean another record that way.
std::string create_table_sql(const Layout& l, const std::string& schema) {
  std::string sql = fmt::format("CREATE TABLE {}.{} (recno INTEGER PRIMARY KEY AUTOINCREMENT",
                                quoted(schema), quoted(l.prefix));
  // Saves repeated growth of a long string; the estimate has no effect on the result.
  sql.reserve(sql.size() + 64 * l.fields.size() + 16);
  for (std::size_t f = 0; f < l.fields.size(); ++f) {
    const char* type = column_type(l.fields[f]);
    for (int e = 0; e < l.fields[f].count; ++e) {
      sql.append(", \"").append(l.column(static_cast<int>(f), e)).append("\" ").append(type);
    }
  }
  // In a STRICT table SQLite refuses a value that cannot be converted to the column's type,
  // instead of storing it as it came.
  return sql.append(") STRICT");
}

// For key 1 of SESSION in schema main: CREATE UNIQUE INDEX "main"."SES_KEY1" ON "SES" ("Date",
// "Letter"). The table name stands without a schema, as SQLite requires, and the index takes over
// each column's collation.
std::string create_index_sql(const Layout& l, const std::string& schema, int key) {
  const KeyDesc& k = l.keys[static_cast<std::size_t>(key - 1)];
  std::string cols;
  for (int f : k.fields) {
    if (!cols.empty()) cols += ", ";
    cols += quoted(l.fields[static_cast<std::size_t>(f)].name);
  }
  return fmt::format("CREATE {}INDEX {}.{} ON {} ({})",
                     k.uniqueness == Uniqueness::Unique ? "UNIQUE " : "", quoted(schema),
                     quoted(index_name(l, key)), quoted(l.prefix), cols);
}

// A column into the record image; false when its value does not fit the field.
bool store_column(const FieldDesc& f, unsigned char* p, sqlite3_stmt* s, int col) {
  switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::Memo: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
      const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(s, col));
      return TextEntry::assign(p, f.width, text != nullptr ? std::string_view(text, bytes) : std::string_view());
    }
    case FieldKind::Byte: *p = static_cast<std::uint8_t>(sqlite3_column_int64(s, col)); break;
    case FieldKind::Short: {
      const auto v = static_cast<std::int16_t>(sqlite3_column_int64(s, col));
      std::memcpy(p, &v, sizeof v);
      break;
    }
    case FieldKind::Long: {
      const auto v = static_cast<std::int32_t>(sqlite3_column_int64(s, col));
      std::memcpy(p, &v, sizeof v);
      break;
    }
    case FieldKind::Real: {
      const double v = sqlite3_column_double(s, col);
      std::memcpy(p, &v, sizeof v);
      break;
    }
    case FieldKind::Phone: {
      const std::int64_t v = sqlite3_column_int64(s, col);
      std::memcpy(p, &v, sizeof v);
      break;
    }
  }
  return f.kind == FieldKind::Real || number_fits(f.kind, sqlite3_column_int64(s, col));
}
// ---- the record files' statements ----

// A statement of a record file over the C API: values bound in order, rows stepped one at a time.
class SqlitePrepared final : public Prepared {
 public:
  SqlitePrepared(sqlite3* db, const std::string& sql) : db_(db), statement_(db, sql) {}

  [[nodiscard]] Err ready() const override {
    if (statement_.prepare_rc() != SQLITE_OK) return from_sqlite(statement_.prepare_rc());
    return statement_.ok() ? Err::None : Err::StoreError;
  }
  void bind(std::int64_t v) override { sqlite3_bind_int64(s(), ++bound_, v); }
  void bind(const Value& v) override {
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
      bind(*i);
    } else if (const auto* d = std::get_if<double>(&v)) {
      sqlite3_bind_double(s(), ++bound_, *d);
    } else {
      const auto& t = std::get<std::string>(v);
      sqlite3_bind_text(s(), ++bound_, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
  }
  // Text goes without its trailing blanks, straight from the record, which stays as it is until
  // the statement has run (and its values are cleared when it is reset): it is not copied.
  void bind_record(const Layout& l, const void* record) override {
    for_each_entry(l, record, [&](const FieldDesc& f, int, const unsigned char* p) {
      if (f.kind != FieldKind::Text && f.kind != FieldKind::Memo) return bind(field_value(f, p));
      const std::string_view text = TextEntry::text(p);
      sqlite3_bind_text(s(), ++bound_, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    });
  }
  [[nodiscard]] Err run() override {
    const int rc = sqlite3_step(s());
    row_ = rc == SQLITE_ROW;
    return row_ || rc == SQLITE_DONE ? Err::None : from_sqlite(rc);
  }
  [[nodiscard]] bool row() const override { return row_; }
  void next_row() override { row_ = sqlite3_step(s()) == SQLITE_ROW; }
  [[nodiscard]] std::int64_t integer(int column) const override { return sqlite3_column_int64(s(), column); }
  [[nodiscard]] Value value(int column) const override {
    switch (sqlite3_column_type(s(), column)) {
      case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(s(), column));
      case SQLITE_FLOAT: return sqlite3_column_double(s(), column);
      default:
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s(), column)),
                           static_cast<std::size_t>(sqlite3_column_bytes(s(), column)));
    }
  }
  void read_record(const Layout& l, void* record, std::vector<Misfit>& misfits) const override {
    int col = 1;
    for_each_entry(l, record, [&](const FieldDesc& f, int e, const unsigned char* p) {
      if (!store_column(f, const_cast<unsigned char*>(p), s(), col)) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s(), col));
        misfits.push_back(misfit(f, e, text != nullptr ? text : ""));
      }
      ++col;
    });
  }
  [[nodiscard]] long changed() const override { return sqlite3_changes(db_); }
  [[nodiscard]] RecNo inserted() const override { return sqlite3_last_insert_rowid(db_); }
  void reset() override {
    if (s() != nullptr) {
      sqlite3_reset(s());
      sqlite3_clear_bindings(s());
    }
    bound_ = 0;
    row_ = false;
  }

 private:
  [[nodiscard]] sqlite3_stmt* s() const { return statement_.get(); }
  sqlite3* db_;
  Statement statement_;
  int bound_ = 0;
  bool row_ = false;
};

// The SQL of each statement kind of a file's table.
class StatementText {
 public:
  explicit StatementText(FileId file)
      : l_(layout_of(file)),
        table_(quoted(l_.file) + "." + quoted(l_.prefix)),
        counts_(quoted(l_.file) + "." + quoted(count_table(l_))) {}

  [[nodiscard]] std::string of(const StatementKind& k) const {
    switch (k.op) {
      case Op::Step: return sequence(k, select_list(), "LIMIT 2");
      case Op::StepAhead: return sequence(k, select_list(), "LIMIT ?");
      case Op::More: return sequence(k, "1", "LIMIT 1");
      case Op::Skip: return sequence(k, key_columns(k.key), "LIMIT 1 OFFSET ?");
      case Op::Get: return fmt::format("SELECT {} FROM {} WHERE {} ORDER BY recno LIMIT 1", select_list(), table_, key_equals(k.key, " AND "));
      case Op::GetRecno: return fmt::format("SELECT {} FROM {} WHERE recno = ?", select_list(), table_);
      case Op::Count: return fmt::format("SELECT count(*) FROM {}", table_);
      case Op::Insert: return insert(false);
      case Op::InsertAs: return insert(true);
      case Op::Update: {
        std::string sets;
        for_each_column([&](const std::string& c) { sets += (sets.empty() ? "" : ", ") + quoted(c) + " = ?"; });
        return fmt::format("UPDATE {} SET {} WHERE recno = ?", table_, sets);
      }
      case Op::Delete: return fmt::format("DELETE FROM {} WHERE recno = ?", table_);
      case Op::DeleteAll: return fmt::format("DELETE FROM {}", table_);
      case Op::Duplicate:
        return fmt::format("SELECT 1 FROM {} WHERE {} AND recno <> ? LIMIT 1", table_, key_equals(k.key, " AND "));
      case Op::KeptCount: return fmt::format("SELECT records FROM {} LIMIT 1", counts_);
      case Op::AddToCount: return {};  // the triggers keep the count
      case Op::HoldKey: break;  // holds by key are taken the ordinary way here (no hold_by_key)
    }
    return {};
  }

 private:
  template <class Fn>
  void for_each_column(Fn&& fn) const {
    for (std::size_t f = 0; f < l_.fields.size(); ++f) {
      for (int e = 0; e < l_.fields[f].count; ++e) fn(l_.column(static_cast<int>(f), e));
    }
  }
  [[nodiscard]] const std::vector<int>& key_fields(int key) const { return l_.keys[static_cast<std::size_t>(key - 1)].fields; }
  [[nodiscard]] std::string field_name(int f) const { return quoted(l_.fields[static_cast<std::size_t>(f)].name); }
  [[nodiscard]] std::string select_list() const {
    std::string cols = "recno";
    for_each_column([&](const std::string& c) { cols += ", " + quoted(c); });
    return cols;
  }
  [[nodiscard]] std::string key_columns(int key) const {
    std::string cols;
    if (key > 0) {
      for (int f : key_fields(key)) cols += field_name(f) + ", ";
    }
    return cols + "recno";
  }
  [[nodiscard]] std::string key_equals(int key, const char* separator) const {
    std::string where;
    for (int f : key_fields(key)) where += (where.empty() ? "" : separator) + field_name(f) + " = ?";
    return where;
  }
  [[nodiscard]] std::string insert(bool numbered) const {
    std::string cols = numbered ? "recno" : "", marks = numbered ? "?" : "";
    for_each_column([&](const std::string& c) {
      cols += (cols.empty() ? "" : ", ") + quoted(c);
      marks += marks.empty() ? "?" : ", ?";
    });
    return fmt::format("INSERT INTO {} ({}) VALUES ({})", table_, cols, marks);
  }
  [[nodiscard]] std::string sequence(const StatementKind& k, const std::string& what, const char* limit) const {
    const bool back = k.direction == keyset::Direction::Back;
    std::string order, marks;
    if (k.key > 0) {
      for (int f : key_fields(k.key)) {
        order += field_name(f) + (back ? " DESC, " : ", ");
        marks += "?, ";
      }
    }
    order += back ? "recno DESC" : "recno";
    if (k.edge) return fmt::format("SELECT {} FROM {} ORDER BY {} {}", what, table_, order, limit);
    return fmt::format("SELECT {} FROM {} WHERE ({}) {} ({}?) ORDER BY {} {}", what, table_, key_columns(k.key),
                       back ? "<" : ">", marks, order, limit);
  }

  const Layout& l_;
  std::string table_;
  std::string counts_;
};

// The control file's tables. Schema 2 added the stations' heartbeat and process start; a
// schema 1 file gains them.
constexpr int kControlSchema = 2;
constexpr const char* kControlTables =
    "CREATE TABLE IF NOT EXISTS main.control (name TEXT PRIMARY KEY, value ANY) STRICT;"
    "CREATE TABLE IF NOT EXISTS main.stations (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " host TEXT NOT NULL, pid INTEGER NOT NULL, started INTEGER NOT NULL,"
    " heartbeat INTEGER NOT NULL DEFAULT 0, process_start INTEGER NOT NULL DEFAULT 0) STRICT;"
    "CREATE TABLE IF NOT EXISTS main.holds (file TEXT NOT NULL, recno INTEGER NOT NULL,"
    " station INTEGER NOT NULL, taken INTEGER NOT NULL, PRIMARY KEY (file, recno)) STRICT;"
    "INSERT OR IGNORE INTO main.control VALUES ('schema', 2);";
// A data file's user_version once its text is UTF-8 (see text_in_utf8).
constexpr int kTextInUtf8 = 1;
// The columns of a station, in the order read_station reads them.
constexpr const char* kStationColumns = "id, host, pid, started, heartbeat, process_start";

// Errors reading the control file that mean it is not one (damaged, or another kind of file).
Err control_error(int rc) {
  // SQLITE_ERROR here comes from preparing a statement over a missing table or column, so such a
  // file counts as not ours. The other codes, such as busy, say nothing about its content.
  switch (rc & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_ERROR:  // a statement over tables it lacks
      return Err::NotAControlFile;
    default: return from_sqlite(rc);
  }
}

// For failures of the system calls, which report through errno and not through SQLite.
Err access_error(int error_number) {
  switch (error_number) {
    case EACCES:
    case EPERM:
    case EROFS: return Err::AccessDenied;
    case ENOENT: return Err::FileNotFound;
    default: return Err::IoError;
  }
}

}  // namespace


SqliteStore::SqliteStore(std::string folder, platform::Clock& clock, StoreOptions options)
    : ProtocolStore(std::move(folder), clock, std::move(options),
                    DialectTraits{.read_again_after_hold = false,
                                  .statements_end_with_file = true,
                                  .future_slack_ms = 0,
                                  .counts_follow_writes = true,
                                  .transactions_keep_others_out = true}),
      host_(platform::host_name()),
      process_start_(platform::process_start(platform::own_process())) {
  connect_error_ = connect();
}

SqliteStore::~SqliteStore() {
  if (db_ == nullptr) return;
  // The files are closed without detaching them one by one: closing the connection does that.
  end_files();
  if (station_ != 0) {
    // A deferred transaction whose first statement writes the control file takes the control
    // file's write lock alone; BEGIN IMMEDIATE would lock every attached file as well.
    const std::string sql = fmt::format(
        "BEGIN; DELETE FROM main.holds WHERE station = {0}; DELETE FROM main.stations WHERE id = {0}; COMMIT;",
        station_);
    if (exec(sql.c_str()) != Err::None) exec("ROLLBACK");
  }
  disconnect();
}

std::unique_ptr<Prepared> SqliteStore::prepare(FileId file, const StatementKind& kind) {
  return std::make_unique<SqlitePrepared>(db_, StatementText(file).of(kind));
}

sqlite3_stmt* SqliteStore::control(sqlite3_stmt*& slot, const char* sql) {
  if (slot == nullptr && db_ != nullptr) sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr);
  return slot;
}

// sqlite3_exec stops at the first statement that fails. A text with BEGIN in it can thus leave a
// transaction open, and callers follow a failure with ROLLBACK.
Err SqliteStore::exec(const char* sql) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  return from_sqlite(rc);
}

// How long SQLite itself retries when another connection has a file locked. A positive option
// wins; otherwise it follows the hold time-out and is set again whenever that changes.
void SqliteStore::set_busy_timeout() {
  if (db_ == nullptr) return;
  const std::int64_t ms = options_.busy_timeout_ms > 0 ? options_.busy_timeout_ms : hold_timeout_ms_;
  sqlite3_busy_timeout(db_, static_cast<int>(ms));
}

void SqliteStore::disconnect() {
  for (sqlite3_stmt** s : {&take_hold_stmt_, &drop_hold_stmt_, &blockers_stmt_, &station_stmt_, &heartbeat_stmt_,
                          &control_value_stmt_, &set_control_value_stmt_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  sqlite3_close_v2(db_);
  db_ = nullptr;
  station_ = 0;
}

Err SqliteStore::connect() {
  unclean_ = control_new_ = false;
  struct stat st{};
  if (::stat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Err::FileNotFound;
  // Every journal is made beside its file: a folder that cannot be written makes every write
  // fail, so it is refused now.
  if (::access(folder_.c_str(), W_OK) != 0) return access_error(errno);
  // Before SQLite reads any file: it would take a step cut off at the folder's old path for
  // committed.
  moved_ = repoint_moved_journals(folder_);
  if (moved_.error != Err::None) return moved_.error;
  const std::string path = folder_ + "/" + kControlFileName;
  const bool existed = ::access(path.c_str(), F_OK) == 0;
  if (existed && ::access(path.c_str(), W_OK) != 0) return access_error(errno);
  // Made here rather than by SQLite, which would give it 0644 whatever the umask (its journal
  // takes the file's permissions).
  if (!existed) (void)platform::make_empty_file(path);
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, options_.vfs.empty() ? nullptr : options_.vfs.c_str());
  Err e = rc == SQLITE_OK ? Err::None : existed ? Err::NotAControlFile : from_sqlite(rc);
  if (e == Err::None && sqlite3_db_readonly(db_, "main") == 1) e = Err::AccessDenied;
  bool fresh = false;
  if (e == Err::None) {
    sqlite3_extended_result_codes(db_, 1);
    set_busy_timeout();
    e = check_control(&fresh);
  }
  if (e == Err::None) {
    // The control file holds only what running stations share, all of it void once the machine
    // stops, and is made afresh when damaged: it is not synced to disk (the data files are; a
    // transaction over several files stays atomic through their own journals). Its journal is
    // kept between commits and only its header cleared, as a file's size changed at every hold
    // taken and dropped costs more than the write. Locking mode NORMAL without a schema name
    // holds for every file attached later too.
    rc = sqlite3_exec(db_, "PRAGMA locking_mode=NORMAL; PRAGMA main.journal_mode=PERSIST; PRAGMA main.synchronous=OFF;",
                      nullptr, nullptr, nullptr);
    e = control_error(rc);
  }
  if (e == Err::None) e = register_station(fresh);
  if (e != Err::None) {
    disconnect();
    return e;
  }
  control_new_ = fresh || !existed;
  return Err::None;
}

// A control file is ours when it holds our tables and nothing else, or nothing at all (then it
// is made afresh). Their columns are checked as the first statements over them are prepared.
Err SqliteStore::check_control(bool* fresh) {
  Statement s(db_, "SELECT name FROM main.sqlite_master WHERE type = 'table'");
  if (!s.ok()) return control_error(s.prepare_rc());
  // sqlite_sequence is counted on neither side: SQLite makes it itself for AUTOINCREMENT.
  int ours = 0, others = 0;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    const std::string_view name = text != nullptr ? text : "";
    if (name == "control" || name == "stations" || name == "holds") {
      ++ours;
    } else if (name != "sqlite_sequence") {
      ++others;
    }
  }
  if (rc != SQLITE_DONE) return control_error(rc);
  *fresh = ours == 0 && others == 0;
  // One or two of the three tables do not pass, with or without strangers beside them.
  return *fresh || (ours == 3 && others == 0) ? Err::None : Err::NotAControlFile;
}

// Copies the text out of the statement, so the row stays good after the statement is stepped or
// reset.
SqliteStore::StationRow SqliteStore::read_station(sqlite3_stmt* s) {
  StationRow row;
  row.id = sqlite3_column_int64(s, 0);
  const char* host = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
  row.host = host != nullptr ? host : "";
  row.pid = sqlite3_column_int64(s, 2);
  row.started = sqlite3_column_int64(s, 3);
  row.heartbeat = sqlite3_column_int64(s, 4);
  row.process_start = sqlite3_column_int64(s, 5);
  return row;
}

bool SqliteStore::running(const StationRow& s) const {
  if (s.host == host_) {
    return platform::process_alive(s.pid) &&
           (s.process_start == 0 || platform::process_start(s.pid) == s.process_start);
  }
  // A station on another machine: alive while its heartbeat is recent.
  return clock_.now_ms() - std::max(s.heartbeat, s.started) <= hold_timeout_ms_;
}

// One transaction: the tables made or brought up to date, stations that ended without closing
// cleared with their holds, and this station added.
Err SqliteStore::register_station(bool fresh) {
  if (const Err e = exec("BEGIN IMMEDIATE"); e != Err::None) return e;
  auto fail = [&](Err e) {
    exec("ROLLBACK");
    return e;
  };
  // (Another station starting at the same moment may have made them meanwhile.)
  if (fresh) {
    if (const int rc = sqlite3_exec(db_, kControlTables, nullptr, nullptr, nullptr); rc != SQLITE_OK) {
      return fail(control_error(rc));
    }
  }
  std::int64_t schema = 0;
  {
    Statement s(db_, "SELECT value FROM main.control WHERE name = 'schema'");
    if (!s.ok() || sqlite3_step(s.get()) != SQLITE_ROW) return fail(Err::NotAControlFile);
    schema = sqlite3_column_int64(s.get(), 0);
  }
  if (schema == 1) {
    const Err e = exec(
        "ALTER TABLE main.stations ADD COLUMN heartbeat INTEGER NOT NULL DEFAULT 0;"
        "ALTER TABLE main.stations ADD COLUMN process_start INTEGER NOT NULL DEFAULT 0;"
        "UPDATE main.control SET value = 2 WHERE name = 'schema';");
    if (e != Err::None) return fail(e);
  } else if (schema != kControlSchema) {
    return fail(Err::NotAControlFile);
  }
  {
    Statement holds(db_, "SELECT file, recno, station, taken FROM main.holds LIMIT 0");
    if (!holds.ok()) return fail(control_error(holds.prepare_rc()));
  }
  std::vector<std::int64_t> ended;
  int others = 0;
  {
    Statement s(db_, fmt::format("SELECT {} FROM main.stations", kStationColumns));
    if (!s.ok()) return fail(control_error(s.prepare_rc()));
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
      if (const StationRow row = read_station(s.get()); !running(row)) {
        ended.push_back(row.id);
      } else {
        ++others;
      }
    }
    if (rc != SQLITE_DONE) return fail(control_error(rc));
  }
  if (!ended.empty()) {
    // The machine may have stopped: the control file, never synced, is checked before it is
    // trusted again.
    Statement check(db_, "PRAGMA main.quick_check");
    const int rc = check.ok() ? sqlite3_step(check.get()) : check.prepare_rc();
    const char* line = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0)) : nullptr;
    if (line == nullptr || std::strcmp(line, "ok") != 0) return fail(Err::NotAControlFile);
  }
  for (std::int64_t id : ended) {
    if (const Err e = clear_station(id); e != Err::None) return fail(e);
    unclean_ = true;
  }
  // Alone, and holding the control file so that no station starts meanwhile: what killed
  // stations left beside the files is no one's.
  if (others == 0) (void)remove_leftover_journals(folder_, kControlFileName);
  started_ms_ = clock_.now_ms();
  {
    Statement reg(db_, "INSERT INTO main.stations (host, pid, started, heartbeat, process_start) VALUES (?1, ?2, ?3, ?3, ?4)");
    if (!reg.ok()) return fail(control_error(reg.prepare_rc()));
    sqlite3_bind_text(reg.get(), 1, host_.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(reg.get(), 2, platform::own_process());
    sqlite3_bind_int64(reg.get(), 3, started_ms_);
    sqlite3_bind_int64(reg.get(), 4, process_start_);
    if (const int rc = sqlite3_step(reg.get()); rc != SQLITE_DONE) return fail(from_sqlite(rc));
  }
  const std::int64_t id = sqlite3_last_insert_rowid(db_);
  if (const Err e = exec("COMMIT"); e != Err::None) return fail(e);
  station_ = id;
  last_heartbeat_ms_ = started_ms_;
  return Err::None;
}

// Puts a control file that was refused out of the way and connects afresh. Any other state gives
// StoreError, so a control file that works is not replaced.
Err SqliteStore::remake_control() {
  if (connect_error_ != Err::NotAControlFile) return Err::StoreError;
  disconnect();
  const std::string path = folder_ + "/" + kControlFileName;
  // Set aside under the first free name, never over an earlier one.
  std::string aside;
  // Tries the endings .BAD, .BAD2 and so on up to .BAD99. A name counts as free when neither it
  // nor its journal exists, since both are about to be renamed.
  for (int n = 1; n < 100 && aside.empty(); ++n) {
    const std::string name = path + ".BAD" + (n == 1 ? "" : std::to_string(n));
    if (::access(name.c_str(), F_OK) != 0 && ::access((name + "-journal").c_str(), F_OK) != 0) aside = name;
  }
  if (aside.empty()) return connect_error_ = Err::AccessDenied;
  // A file already gone is no error here; the aim was to have the name free.
  if (::rename(path.c_str(), aside.c_str()) != 0 && errno != ENOENT) return connect_error_ = access_error(errno);
  // Its journal goes with it: left beside the new control file it would be played back into it.
  const std::string journal = path + "-journal";
  if (::rename(journal.c_str(), (aside + "-journal").c_str()) != 0 && errno != ENOENT) {
    return connect_error_ = access_error(errno);
  }
  connect_error_ = connect();
  return connect_error_;
}

// For showing to the user; when the absolute path cannot be found the folder is named as it was
// given.
std::string SqliteStore::description() const {
  std::error_code ec;
  const auto where = std::filesystem::absolute(folder_, ec).lexically_normal();
  return "files in " + (ec ? folder_ : where.string());
}

Err SqliteStore::reach(FileId file) {
  if (db_ == nullptr) return connect_error_ == Err::None ? Err::StoreError : connect_error_;
  const std::string path = data_file_path(folder_, file);
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return Err::FileNotFound;
  if (!S_ISREG(st.st_mode)) return Err::NotADataFile;
  const char* name = layout_of(file).file;
  // mode=rw: opening never creates a data file.
  char* uri = sqlite3_mprintf("file:%s?mode=rw", path.c_str());
  char* sql = sqlite3_mprintf("ATTACH DATABASE %Q AS %Q", uri, name);
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  sqlite3_free(sql);
  sqlite3_free(uri);
  if (rc != SQLITE_OK) return from_sqlite(rc);
  // A file that cannot be written is found now, not at the first save. (A file that is not a
  // database fails the pragmas, which write nothing to it.)
  Err e = Err::None;
  if (sqlite3_db_readonly(db_, name) == 1 || ::access(path.c_str(), W_OK) != 0) e = Err::AccessDenied;
  if (e == Err::None) {
    std::string pragmas = fmt::format("PRAGMA {0}.journal_mode=DELETE; PRAGMA {0}.synchronous=FULL;", quoted(name));
    if (options_.page_cache_kib > 0) pragmas += fmt::format(" PRAGMA {}.cache_size=-{};", quoted(name), options_.page_cache_kib);
    e = exec(pragmas.c_str());
  }
  if (e != Err::None) leave(file);
  return e;
}

void SqliteStore::leave(FileId file) {
  char* sql = sqlite3_mprintf("DETACH DATABASE %Q", layout_of(file).file);
  sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  sqlite3_free(sql);
}

// The table and every key must stand as create_data_file defined them. SQLite keeps each
// definition as it was written, without the schema name; one read of the file's schema table
// compares them all. Other tables (records set aside by a rebuild) may stand beside them.
Err SqliteStore::check_layout(FileId file) {
  const Layout& l = layout_of(file);
  auto unqualified = [](std::string sql) {
    sql.erase(sql.find("\"x\"."), 4);
    return sql;
  };
  std::string& table_sql = table_sql_[static_cast<std::size_t>(file)];
  if (table_sql.empty()) table_sql = unqualified(create_table_sql(l, "x"));
  Statement s(db_, fmt::format("SELECT type, name, sql FROM {}.sqlite_master WHERE tbl_name = ?", quoted(l.file)));
  if (!s.ok()) return from_sqlite(s.prepare_rc());
  sqlite3_bind_text(s.get(), 1, l.prefix, -1, SQLITE_STATIC);
  bool table = false;
  std::size_t keys = 0;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    const auto text = [&](int col) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), col));
      return std::string(t != nullptr ? t : "");
    };
    const std::string type = text(0), name = text(1), sql = text(2);
    if (type == "table") {
      if (sql != table_sql) return Err::WrongLayout;
      table = true;
    } else if (type == "index") {
      for (int k = 1; k <= static_cast<int>(l.keys.size()); ++k) {
        if (name != index_name(l, k)) continue;
        if (sql != unqualified(create_index_sql(l, "x", k))) return Err::KeyFileMustBeRebuilt;
        ++keys;
      }
    }
  }
  if (rc != SQLITE_DONE) {
    const Err e = from_sqlite(rc);
    return e == Err::None ? Err::StoreError : e;
  }
  if (!table) return Err::WrongLayout;
  if (keys != l.keys.size()) return Err::KeyFileMustBeRebuilt;
  return text_in_utf8(file);
}

// Text is UTF-8 in every file this version makes, which says so in the file's user_version.
// Versions before it kept text as Latin-1, a byte a character, and left user_version 0: such a
// file has every text value that is not UTF-8 read as Latin-1 and written back as UTF-8, in one
// transaction with the mark, the first time a station opens it (or kobasort packs it), so that
// keys, lookups and other tools see the same text the program does. Nothing is lost: each
// Latin-1 byte becomes its own character. A value whose new form a unique key already holds
// stays as it was (it still reads as its Latin-1 characters).
Err SqliteStore::text_in_utf8(FileId file) {
  bool& known = text_in_utf8_[static_cast<std::size_t>(file)];
  if (known) return Err::None;
  const Err done = make_text_utf8(file);
  known = done == Err::None;
  return done;
}

Err SqliteStore::make_text_utf8(FileId file) {
  const Layout& l = layout_of(file);
  const std::string schema = quoted(l.file);
  const auto version = [&](std::int64_t* v) {
    Statement s(db_, fmt::format("PRAGMA {}.user_version", schema));
    if (!s.ok()) return from_sqlite(s.prepare_rc());
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) return from_sqlite(rc);
    *v = sqlite3_column_int64(s.get(), 0);
    return Err::None;
  };
  std::int64_t v = 0;
  if (const Err e = version(&v); e != Err::None || v >= kTextInUtf8) return e;
  const bool own = sqlite3_get_autocommit(db_) != 0;
  if (own) {
    if (const Err e = exec("BEGIN IMMEDIATE"); e != Err::None) return e;
  }
  const auto end = [&](Err e) {
    if (own) exec(e == Err::None ? "COMMIT" : "ROLLBACK");
    return e;
  };
  // Another station may have done it meanwhile.
  if (const Err e = version(&v); e != Err::None || v >= kTextInUtf8) return end(e);
  std::vector<std::string> columns;
  for (std::size_t f = 0; f < l.fields.size(); ++f) {
    if (l.fields[f].kind != FieldKind::Text && l.fields[f].kind != FieldKind::Memo) continue;
    for (int e = 0; e < l.fields[f].count; ++e) columns.push_back(quoted(l.column(static_cast<int>(f), e)));
  }
  std::string list, sets;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    list += ", " + columns[i];
    sets += fmt::format("{}{} = ?{}", i == 0 ? "" : ", ", columns[i], i + 2);
  }
  Statement read(db_, fmt::format("SELECT recno{} FROM {}.{}", list, schema, quoted(l.prefix)));
  Statement write(db_, fmt::format("UPDATE OR IGNORE {}.{} SET {} WHERE recno = ?1", schema, quoted(l.prefix), sets));
  if (!read.ok()) return end(from_sqlite(read.prepare_rc()));
  if (!write.ok()) return end(from_sqlite(write.prepare_rc()));
  int rc;
  while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
    bool latin1 = false;
    std::vector<std::string> values(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(read.get(), static_cast<int>(i) + 1));
      const std::string_view text(t != nullptr ? t : "",
                                  static_cast<std::size_t>(sqlite3_column_bytes(read.get(), static_cast<int>(i) + 1)));
      values[i] = platform::as_utf8(text);
      latin1 = latin1 || values[i].size() != text.size();
    }
    if (!latin1) continue;
    sqlite3_bind_int64(write.get(), 1, sqlite3_column_int64(read.get(), 0));
    for (std::size_t i = 0; i < values.size(); ++i) {
      sqlite3_bind_text(write.get(), static_cast<int>(i) + 2, values[i].data(), static_cast<int>(values[i].size()),
                        SQLITE_TRANSIENT);
    }
    const int w = sqlite3_step(write.get());
    sqlite3_reset(write.get());
    if (w != SQLITE_DONE) return end(from_sqlite(w));
  }
  if (rc != SQLITE_DONE) return end(from_sqlite(rc));
  return end(exec(fmt::format("PRAGMA {}.user_version = {}", schema, kTextInUtf8)));
}

// A file of the layout's first version gains the fields added since: their columns are
// appended in one transaction, blank or zero in every record, and the table then stands as
// create_data_file makes it today (SQLite appends each column's definition to the table's).
// A station of an older program reads and writes the columns it knows by name, but would copy
// records between the candidate files without the new ones: the upgrade is made only while no
// other station runs (UpgradeWaits). Any other table is WrongLayout.
Err SqliteStore::check_schema(FileId file) {
  const Err e = check_layout(file);
  const Layout& l = layout_of(file);
  if (e != Err::WrongLayout || !l.has_added_fields()) return e;
  {
    Statement s(db_, fmt::format("SELECT sql FROM {}.sqlite_master WHERE type = 'table' AND name = ?", quoted(l.file)));
    if (!s.ok()) return from_sqlite(s.prepare_rc());
    sqlite3_bind_text(s.get(), 1, l.prefix, -1, SQLITE_STATIC);
    if (sqlite3_step(s.get()) != SQLITE_ROW) return e;
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    std::string first = create_table_sql(l.first_layout(), "x");
    first.erase(first.find("\"x\"."), 4);
    if (t == nullptr || first != t) return e;
  }
  if (const Err b = exec("BEGIN IMMEDIATE"); b != Err::None) return b;
  auto fail = [&](Err f) {
    exec("ROLLBACK");
    return f;
  };
  const OtherStations others = other_stations();
  if (others.error != Err::None) return fail(others.error);
  if (!others.stations.empty()) return fail(Err::UpgradeWaits);
  for (std::size_t f = l.first_fields; f < l.fields.size(); ++f) {
    for (int k = 0; k < l.fields[f].count; ++k) {
      const std::string sql = fmt::format("ALTER TABLE {}.{} ADD COLUMN {} {}", quoted(l.file), quoted(l.prefix),
                                          quoted(l.column(static_cast<int>(f), k)), column_type(l.fields[f]));
      if (const Err a = exec(sql.c_str()); a != Err::None) return fail(a);
    }
  }
  if (const Err c = exec("COMMIT"); c != Err::None) return fail(c);
  return check_layout(file);
}

namespace {
// Runs an integrity pragma on a schema; None when it reports ok.
Err run_check(sqlite3* db, const std::string& schema, const char* pragma) {
  Statement s(db, fmt::format("PRAGMA {}.{}", schema, pragma));
  if (!s.ok()) return from_sqlite(s.prepare_rc());
  bool index_problem = false, other_problem = false;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    const char* line = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    if (line == nullptr || std::strcmp(line, "ok") == 0) continue;
    // SQLite reports a key fault in words such as row 3 missing from index SES_KEY1, so the word
    // index tells key faults from damage to the records.
    if (std::strstr(line, "index") != nullptr) {
      index_problem = true;
    } else {
      other_problem = true;
    }
  }
  if (rc != SQLITE_DONE) return from_sqlite(rc);
  // Damage to the records outranks a key fault, because keys rebuilt from damaged records would
  // not help.
  if (other_problem) return Err::Damaged;
  return index_problem ? Err::KeyFileMustBeRebuilt : Err::None;
}
}  // namespace


Err SqliteStore::check_records(FileId file) { return run_check(db_, quoted(layout_of(file).file), "integrity_check"); }

Err SqliteStore::counted(FileId file, std::int64_t* kept, std::int64_t* records) {
  const Layout& l = layout_of(file);
  const std::string schema = quoted(l.file);
  *kept = -1;
  {
    // The table and both its triggers.
    Statement s(db_, fmt::format("SELECT count(*) FROM {}.sqlite_master WHERE (type = 'table' AND name = ?1) OR "
                                 "(type = 'trigger' AND name IN (?2, ?3) AND tbl_name = ?4)",
                                 schema));
    if (!s.ok()) return from_sqlite(s.prepare_rc());
    const std::string name = count_table(l), added = count_trigger(l, 0), deleted = count_trigger(l, 1);
    sqlite3_bind_text(s.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 2, added.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 3, deleted.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 4, l.prefix, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) return from_sqlite(rc);
    if (sqlite3_column_int(s.get(), 0) == 3) {
      Statement k(db_, fmt::format("SELECT records FROM {}.{}", schema, quoted(name)));
      if (!k.ok()) return from_sqlite(k.prepare_rc());
      const int krc = sqlite3_step(k.get());
      if (krc == SQLITE_ROW) {
        *kept = sqlite3_column_int64(k.get(), 0);
        // More than one row keeps no count that can be trusted.
        if (sqlite3_step(k.get()) == SQLITE_ROW) *kept = -2;
      } else if (krc != SQLITE_DONE) {
        return from_sqlite(krc);
      }
    }
  }
  Statement n(db_, fmt::format("SELECT count(*) FROM {}.{}", schema, quoted(l.prefix)));
  if (!n.ok()) return from_sqlite(n.prepare_rc());
  if (const int rc = sqlite3_step(n.get()); rc != SQLITE_ROW) return from_sqlite(rc);
  *records = sqlite3_column_int64(n.get(), 0);
  return Err::None;
}

Err SqliteStore::keep_count(FileId file, std::int64_t n) {
  const Layout& l = layout_of(file);
  const std::string table = quoted(l.file) + "." + quoted(count_table(l));
  return exec(fmt::format("{} DELETE FROM {}; INSERT INTO {} VALUES ({});", create_count_sql(l, l.file), table, table, n));
}

Err SqliteStore::check_control() {
  if (db_ == nullptr) return connect_error_ == Err::None ? Err::StoreError : connect_error_;
  const Err e = run_check(db_, "main", "integrity_check");
  return e == Err::Damaged || e == Err::KeyFileMustBeRebuilt ? Err::NotAControlFile : e;
}

// Expects the file to be attached but not open, and no transaction to be under way. Everything
// from dropping the keys to moving duplicates is one transaction, so the file ends with all its
// new keys or exactly as it was.
RebuildResult SqliteStore::rebuild_keys(FileId file) {
  RebuildResult r;
  const Layout& l = layout_of(file);
  const std::string schema = quoted(l.file);
  auto fail = [&](Err e) {
    exec("ROLLBACK");
    return RebuildResult{e, 0};  // rolled back: nothing was set aside
  };
  if (const Err e = exec("BEGIN IMMEDIATE"); e != Err::None) return RebuildResult{e, 0};
  // Drop every key of the table, whatever shape it has now, and build each one afresh from
  // the records.
  std::vector<std::string> indexes;
  {
    // An index without SQL text is one SQLite made for itself, which cannot be dropped.
    Statement s(db_, fmt::format("SELECT name FROM {}.sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                 "AND tbl_name = '{}'",
                                 schema, l.prefix));
    if (!s.ok()) return fail(from_sqlite(s.prepare_rc()));
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
      indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
    }
    if (rc != SQLITE_DONE) return fail(from_sqlite(rc));
  }
  for (const auto& name : indexes) {
    if (const Err e = exec(fmt::format("DROP INDEX {}.{}", schema, quoted(name)).c_str()); e != Err::None) {
      return fail(e);
    }
  }
  const std::string table = schema + "." + quoted(l.prefix);
  for (int k = 1; k <= static_cast<int>(l.keys.size()); ++k) {
    const KeyDesc& key = l.keys[static_cast<std::size_t>(k - 1)];
    if (key.uniqueness == Uniqueness::Unique) {
      // Records that repeat a unique key's values are set aside, not lost: all but the lowest
      // record number of each value go to <prefix>_DUPLICATES in the same file.
      std::string cols;
      for (int f : key.fields) cols += (cols.empty() ? "" : ", ") + quoted(l.fields[static_cast<std::size_t>(f)].name);
      const std::string dup_table = schema + "." + quoted(std::string(l.prefix) + "_DUPLICATES");
      // Numbers the records within each key value by record number and picks those after the
      // first. If records 3, 8 and 12 share a value they get 1, 2 and 3, so 8 and 12 are moved and
      // 3 stays.
      const std::string pick = fmt::format(
          "SELECT recno FROM (SELECT recno, row_number() OVER (PARTITION BY {} ORDER BY recno) AS n FROM {}) WHERE n > 1",
          cols, table);
      long dups = 0;
      {
        Statement count(db_, "SELECT count(*) FROM (" + pick + ")");
        if (!count.ok()) return fail(from_sqlite(count.prepare_rc()));
        if (const int rc = sqlite3_step(count.get()); rc != SQLITE_ROW) return fail(from_sqlite(rc));
        dups = static_cast<long>(sqlite3_column_int64(count.get(), 0));
      }
      if (dups > 0) {
        // WHERE 0 copies the columns and no rows, and a table from an earlier rebuild is added to.
        // The pick is evaluated twice, but inserting into the other table does not change it, so
        // the records deleted are those just copied.
        const std::string move = fmt::format(
            "CREATE TABLE IF NOT EXISTS {0} AS SELECT * FROM {1} WHERE 0;"
            "INSERT INTO {0} SELECT * FROM {1} WHERE recno IN ({2});"
            "DELETE FROM {1} WHERE recno IN ({2});",
            dup_table, table, pick);
        if (const Err e = exec(move.c_str()); e != Err::None) return fail(e);
        r.duplicates_set_aside += dups;
      }
    }
    // Comes after the duplicates are gone, since a unique index cannot be built over repeated
    // values.
    if (const Err e = exec(create_index_sql(l, l.file, k).c_str()); e != Err::None) return fail(e);
  }
  if (const Err e = exec("COMMIT"); e != Err::None) return fail(e);
  return r;
}


// The pack runs on a connection of its own to the one file: packing changes the file's schema
// stamp, and on this station's connection every attached file's schema would be read again
// (and every prepared statement made again) after each pack. The journal and syncing are as on
// the station's connection; the copy a pack makes of a small file (the working files, the lists)
// is kept in memory, that of a large one (the history) in a temporary file.
constexpr std::int64_t kPackInMemoryBytes = 8 << 20;

Err SqliteStore::vacuum(FileId file) {
  const std::string path = data_file_path(folder_, file);
  struct stat st{};
  const bool in_memory = ::stat(path.c_str(), &st) == 0 && st.st_size < kPackInMemoryBytes;
  sqlite3* own = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                           options_.vfs.empty() ? nullptr : options_.vfs.c_str());
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(own, 1);
    sqlite3_busy_timeout(own, static_cast<int>(options_.busy_timeout_ms > 0 ? options_.busy_timeout_ms : hold_timeout_ms_));
    rc = sqlite3_exec(own, in_memory ? "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA temp_store=MEMORY; VACUUM"
                                     : "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; VACUUM",
                      nullptr, nullptr, nullptr);
  }
  sqlite3_close_v2(own);
  return from_sqlite(rc);
}

Err SqliteStore::space_free(FileId file, bool* any) {
  *any = true;
  Statement s(db_, fmt::format("PRAGMA {}.freelist_count", quoted(layout_of(file).file)));
  if (!s.ok()) return from_sqlite(s.prepare_rc());
  const int rc = sqlite3_step(s.get());
  if (rc != SQLITE_ROW) return from_sqlite(rc);
  *any = sqlite3_column_int64(s.get(), 0) > 0;
  return Err::None;
}

// Every page of every table and key, without comparing the keys with the records (a full check
// does that).
Err SqliteStore::read_through(FileId file) { return run_check(db_, quoted(layout_of(file).file), "quick_check"); }

// Lists the stations that still run, without this one. Rows of ended stations are left out but not
// deleted here. If reading breaks off, the error is set and the list may be incomplete, so look at
// the error first.
OtherStations SqliteStore::other_stations() {
  OtherStations out;
  if (db_ == nullptr) {
    out.error = connect_error_ == Err::None ? Err::StoreError : connect_error_;
    return out;
  }
  Statement s(db_, fmt::format("SELECT {} FROM main.stations WHERE id <> ? ORDER BY id", kStationColumns));
  if (!s.ok()) {
    out.error = from_sqlite(s.prepare_rc());
    return out;
  }
  sqlite3_bind_int64(s.get(), 1, station_);
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    const StationRow row = read_station(s.get());
    if (running(row)) out.stations.push_back(StationInfo{row.host, row.pid, row.started});
  }
  if (rc != SQLITE_DONE) out.error = from_sqlite(rc);
  return out;
}


Err SqliteStore::send_heartbeat(std::int64_t now) {
  // The row comes back when another station took this one for ended and cleared it.
  sqlite3_stmt* s = control(heartbeat_stmt_,
                            "INSERT INTO main.stations (id, host, pid, started, heartbeat, process_start) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
                            "ON CONFLICT (id) DO UPDATE SET heartbeat = excluded.heartbeat");
  if (s == nullptr) return Err::StoreError;
  sqlite3_bind_int64(s, 1, station_);
  sqlite3_bind_text(s, 2, host_.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(s, 3, platform::own_process());
  sqlite3_bind_int64(s, 4, started_ms_);
  sqlite3_bind_int64(s, 5, now);
  sqlite3_bind_int64(s, 6, process_start_);
  // Never waits: while another station writes, the heartbeat is left for the next call.
  sqlite3_busy_timeout(db_, 0);
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  set_busy_timeout();
  return rc == SQLITE_DONE ? Err::None : from_sqlite(rc);
}

Err SqliteStore::control_value(const char* name, std::string* value, bool* found) {
  *found = false;
  if (db_ == nullptr) return connect_error_ == Err::None ? Err::StoreError : connect_error_;
  sqlite3_stmt* s = control(control_value_stmt_, "SELECT CAST(value AS TEXT) FROM main.control WHERE name = ?");
  if (s == nullptr) return Err::StoreError;
  sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    *value = text != nullptr ? text : "";
    *found = true;
  }
  sqlite3_reset(s);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? Err::None : from_sqlite(rc);
}

Err SqliteStore::set_control_value(const char* name, const std::string& value) {
  if (db_ == nullptr) return connect_error_ == Err::None ? Err::StoreError : connect_error_;
  sqlite3_stmt* s = control(set_control_value_stmt_,
                            "INSERT INTO main.control (name, value) VALUES (?1, ?2) "
                            "ON CONFLICT (name) DO UPDATE SET value = excluded.value");
  if (s == nullptr) return Err::StoreError;
  sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
  sqlite3_bind_text(s, 2, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  return rc == SQLITE_DONE ? Err::None : from_sqlite(rc);
}

void SqliteStore::bind_hold(sqlite3_stmt* s, FileId file, RecNo recno) const {
  sqlite3_bind_text(s, 1, layout_of(file).file, -1, SQLITE_STATIC);
  sqlite3_bind_int64(s, 2, recno);
  sqlite3_bind_int64(s, 3, station_);
}

Err SqliteStore::try_hold(FileId file, RecNo recno, const HoldTimes& t, bool* taken) {
  // Free, ours, older than the time-out, or stamped in the future: ours now. A record hold is
  // refused too while another station has the file locked.
  sqlite3_stmt* s = control(take_hold_stmt_,
                            "INSERT INTO main.holds (file, recno, station, taken) "
                            "SELECT ?1, ?2, ?3, ?4 WHERE ?2 = 0 OR NOT EXISTS (SELECT 1 FROM main.holds WHERE file = ?1 "
                            "AND recno = 0 AND station <> ?3 AND taken >= ?5 AND taken <= ?6) "
                            "ON CONFLICT (file, recno) DO UPDATE SET station = excluded.station, taken = excluded.taken "
                            "WHERE holds.station = excluded.station OR holds.taken < ?5 OR holds.taken > ?6");
  if (s == nullptr) return Err::StoreError;
  bind_hold(s, file, recno);
  sqlite3_bind_int64(s, 4, t.now);
  sqlite3_bind_int64(s, 5, t.oldest);
  sqlite3_bind_int64(s, 6, t.newest);
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) return from_sqlite(rc);
  *taken = sqlite3_changes(db_) > 0;
  return Err::None;
}

void SqliteStore::drop_hold(FileId file, RecNo recno) {
  sqlite3_stmt* s = control(drop_hold_stmt_, "DELETE FROM main.holds WHERE file = ? AND recno = ? AND station = ?");
  if (s == nullptr) return;
  bind_hold(s, file, recno);
  sqlite3_step(s);
  sqlite3_reset(s);
}

Err SqliteStore::blockers(FileId file, RecNo recno, const HoldTimes& t, std::vector<std::int64_t>* ids) {
  ids->clear();
  sqlite3_stmt* s = control(blockers_stmt_,
                            "SELECT station FROM main.holds WHERE file = ?1 AND recno IN (?2, 0) AND station <> ?3 "
                            "AND taken >= ?4 AND taken <= ?5");
  if (s == nullptr) return Err::StoreError;
  bind_hold(s, file, recno);
  sqlite3_bind_int64(s, 4, t.oldest);
  sqlite3_bind_int64(s, 5, t.newest);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) ids->push_back(sqlite3_column_int64(s, 0));
  sqlite3_reset(s);
  return rc == SQLITE_DONE ? Err::None : from_sqlite(rc);
}

namespace {
// A station's row by its id, as read_station() reads it.
constexpr const char* kStationRow = "SELECT id, host, pid, started, heartbeat, process_start FROM main.stations WHERE id = ?";
}  // namespace

Err SqliteStore::station_running(std::int64_t id, bool* yes) {
  sqlite3_stmt* s = control(station_stmt_, kStationRow);
  if (s == nullptr) return Err::StoreError;
  sqlite3_bind_int64(s, 1, id);
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    *yes = running(read_station(s));
  } else {
    *yes = false;  // a hold without its station: left by one that ended
  }
  sqlite3_reset(s);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? Err::None : from_sqlite(rc);
}

Err SqliteStore::station_info(std::int64_t id, StationInfo* info) {
  sqlite3_stmt* s = control(station_stmt_, kStationRow);
  if (s == nullptr) return Err::StoreError;
  sqlite3_bind_int64(s, 1, id);
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    const StationRow row = read_station(s);
    *info = StationInfo{row.host, row.pid, row.started};
  }
  sqlite3_reset(s);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? Err::None : from_sqlite(rc);
}

// Deletes the holds together with the station, in one transaction. Autocommit being off means one
// is already open; a second BEGIN would fail.
Err SqliteStore::clear_station(std::int64_t id) {
  const std::string sql =
      fmt::format("DELETE FROM main.holds WHERE station = {0}; DELETE FROM main.stations WHERE id = {0};", id);
  if (sqlite3_get_autocommit(db_) == 0) return exec(sql.c_str());  // joins the open transaction
  const Err e = exec(("BEGIN IMMEDIATE; " + sql + " COMMIT;").c_str());
  if (e != Err::None) exec("ROLLBACK");
  return e;
}

Err create_data_file(const std::string& folder, FileId file) {
  const std::string path = data_file_path(folder, file);
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) return Err::AccessDenied;
  // With the umask's permissions, so that a team's group may write it too (see connect()).
  if (!platform::make_empty_file(path)) return access_error(errno);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    return from_sqlite(rc);
  }
  const Layout& l = layout_of(file);
  std::string sql = fmt::format("PRAGMA journal_mode=DELETE; PRAGMA user_version = {}; BEGIN; ", kTextInUtf8) +
                    create_table_sql(l, "main") + ";";
  for (int k = 1; k <= static_cast<int>(l.keys.size()); ++k) sql += create_index_sql(l, "main", k) + ";";
  sql += create_count_sql(l, "main") + " INSERT INTO main." + quoted(count_table(l)) + " VALUES (0); COMMIT;";
  rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close_v2(db);
  return from_sqlite(rc);
}

namespace {

bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

class SqliteModule final : public BackendModule {
 public:
  [[nodiscard]] std::unique_ptr<Store> connect(std::string folder, platform::Clock& clock,
                                               StoreOptions options) const override {
    return std::make_unique<SqliteStore>(std::move(folder), clock, std::move(options));
  }

  Err create(const std::string& folder, const StoreOptions&, std::string* message) const override {
    std::string names;
    for (int i = 0; i < kFileCount; ++i) {
      const std::string path = data_file_path(folder, static_cast<FileId>(i));
      if (exists(path)) names += (names.empty() ? "" : ", ") + path;
    }
    if (!names.empty()) {
      if (message != nullptr) *message = "already exist, not overwritten: " + names;
      return Err::AccessDenied;
    }
    for (int i = 0; i < kFileCount; ++i) {
      const auto id = static_cast<FileId>(i);
      if (const Err e = create_data_file(folder, id); e != Err::None) {
        if (message != nullptr) *message = data_file_path(folder, id) + ": " + std::string(error_text(e));
        remove(folder, {}, ControlFile::Keep);
        return e;
      }
    }
    return Err::None;
  }

  [[nodiscard]] int count(const std::string& folder, const StoreOptions&, std::string*) const override {
    int n = 0;
    for (int i = 0; i < kFileCount; ++i) n += exists(data_file_path(folder, static_cast<FileId>(i))) ? 1 : 0;
    return n;
  }

  void remove(const std::string& folder, const StoreOptions&, ControlFile control) const override {
    for (int i = 0; i < kFileCount; ++i) ::unlink(data_file_path(folder, static_cast<FileId>(i)).c_str());
    if (control == ControlFile::Remove) {
      const std::string path = folder + "/" + kControlFileName;
      ::unlink(path.c_str());
      ::unlink((path + "-journal").c_str());
    }
  }

  [[nodiscard]] std::string table(FileId file) const override { return layout_of(file).prefix; }
};

}  // namespace

const BackendModule& sqlite_module() {
  static const SqliteModule module;
  return module;
}

}  // namespace koba::store
