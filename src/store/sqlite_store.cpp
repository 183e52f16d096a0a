#include "store/sqlite_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <variant>
#include <vector>

#include <fmt/format.h>

namespace koba::store {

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

std::string data_file_path(const std::string& folder, FileId file) {
  return folder + "/" + layout_of(file).file + ".DAT";
}

namespace {

// ---- small RAII helpers over the C API ----

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, const std::string& sql) {
    rc_ = sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& o) noexcept : stmt_(o.stmt_), rc_(o.rc_) { o.stmt_ = nullptr; }
  Statement& operator=(Statement&& o) noexcept {
    if (this != &o) {
      sqlite3_finalize(stmt_);
      stmt_ = o.stmt_;
      rc_ = o.rc_;
      o.stmt_ = nullptr;
    }
    return *this;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  [[nodiscard]] bool ok() const { return stmt_ != nullptr && rc_ == SQLITE_OK; }
  [[nodiscard]] int prepare_rc() const { return rc_; }
  [[nodiscard]] sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

// Resets a statement and clears its bindings when it goes out of scope, so that no read stays
// open while the program waits for a key.
class Use {
 public:
  explicit Use(const Statement& s) : s_(s.get()) {}
  ~Use() {
    if (s_ != nullptr) {
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  [[nodiscard]] sqlite3_stmt* get() const { return s_; }

 private:
  sqlite3_stmt* s_;
};

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

using Value = std::variant<std::int64_t, double, std::string>;

void bind_value(sqlite3_stmt* s, int index, const Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) {
    sqlite3_bind_int64(s, index, *i);
  } else if (const auto* d = std::get_if<double>(&v)) {
    sqlite3_bind_double(s, index, *d);
  } else {
    const auto& t = std::get<std::string>(v);
    sqlite3_bind_text(s, index, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  }
}

std::string column_type(const FieldDesc& f) {
  switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::Memo:
      return f.collation == Collation::NoCase ? "TEXT NOT NULL DEFAULT '' COLLATE NOCASE"
                                              : "TEXT NOT NULL DEFAULT ''";
    case FieldKind::Real: return "REAL NOT NULL DEFAULT 0";
    default: return "INTEGER NOT NULL DEFAULT 0";
  }
}

std::string index_name(const Layout& l, int key) { return fmt::format("{}_KEY{}", l.prefix, key); }

std::string create_table_sql(const Layout& l, const std::string& schema) {
  std::string sql = fmt::format("CREATE TABLE {}.{} (recno INTEGER PRIMARY KEY AUTOINCREMENT",
                                quoted(schema), quoted(l.prefix));
  for (std::size_t f = 0; f < l.fields.size(); ++f) {
    for (int e = 0; e < l.fields[f].count; ++e) {
      sql += ", " + quoted(l.column(static_cast<int>(f), e)) + " " + column_type(l.fields[f]);
    }
  }
  return sql + ") STRICT";
}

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

bool pid_alive(std::int64_t pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string host_name() {
  char buf[256] = {0};
  if (gethostname(buf, sizeof buf - 1) != 0) return "?";
  return buf;
}

}  // namespace

template <class Fn>
Err SqliteStore::write(Fn&& fn) {
  if (depth_ > 0) {
    return fn();
  }
  if (const Err b = exec("BEGIN IMMEDIATE"); b != Err::None) return b;
  const Err e = fn();
  if (e != Err::None) {
    exec("ROLLBACK");
    return e;
  }
  const Err c = exec("COMMIT");
  if (c != Err::None) exec("ROLLBACK");
  return c;
}

// ============================================================================================
// One data file of one station.

class SqliteRecordFile final : public RecordFile {
 public:
  SqliteRecordFile(SqliteStore& store, FileId id) : store_(store), id_(id), layout_(layout_of(id)) {}

  [[nodiscard]] FileId id() const override { return id_; }
  [[nodiscard]] const Layout& layout() const override { return layout_; }
  [[nodiscard]] void* buffer() const override { return buffer_; }
  [[nodiscard]] bool is_open() const override { return open_; }
  void set_buffer(void* b) { buffer_ = b; }

  void opened() {
    open_ = true;
    current_ = 0;
    set_physical();
  }
  void closed() {
    drop_ahead();
    release();
    unlock();
    statements_.clear();
    open_ = false;
    current_ = 0;
  }

  bool get(int key) override;
  bool get_recno(RecNo n) override;
  [[nodiscard]] RecNo recno() const override { return current_; }
  void set(int key) override;
  void set(int key, RecNo at) override;
  void set_physical() override;
  bool next() override { return step(Direction::Forward); }
  bool previous() override { return step(Direction::Back); }
  [[nodiscard]] bool eof() override { return !more(Direction::Forward); }
  [[nodiscard]] bool bof() override { return !more(Direction::Back); }
  void skip(long n) override;
  [[nodiscard]] long count() override;
  bool add() override;
  bool put() override;
  bool erase() override;
  bool erase_all() override;
  void hold(Wait wait) override {
    drop_ahead();
    hold_next_ = true;
    hold_wait_ = wait;
  }
  void release() override;
  bool lock(Wait wait) override;
  void unlock() override;
  [[nodiscard]] bool duplicate(int key, RecNo self) override;
  [[nodiscard]] bool duplicate_any(RecNo self) override;
  [[nodiscard]] Err error() const override { return error_; }

 private:
  enum class Direction { Forward, Back };

  // A place in the current sequence: reads forward return entries after `forward_after`, reads
  // back entries before `back_before` (key values and record number compared as one row).
  enum class Edge { None, Start, End };
  struct Cursor {
    int key = 0;  // 0 = physical order
    Edge edge = Edge::None;  // before the first or after the last entry
    std::vector<Value> values;
    RecNo forward_after = 0;
    RecNo back_before = std::numeric_limits<RecNo>::max();
    // Whether a record lies beyond the position in each direction, when known (-1 unknown).
    int more_forward = -1;
    int more_back = -1;
  };

  bool fail(Err e) {
    error_ = e;
    store_.note(e);
    return false;
  }
  bool succeed() {
    error_ = Err::None;
    store_.note(Err::None);
    return true;
  }
  bool fail_sqlite(int rc) { return fail(from_sqlite(rc)); }

  [[nodiscard]] std::string table() const {
    return quoted(layout_.file) + "." + quoted(layout_.prefix);
  }
  // Prepared statements are kept per file, under a code naming the operation, key and
  // direction; the SQL is built only the first time. Codes: sequences op * 1000 + key * 10 +
  // direction and edge (ops 1 step, 2 more, 3 skip, 20 step with read-ahead); 4000 + key get;
  // 5000 get by number; 6000 count; 7000 insert; 8000 update; 9000, 9001 delete; 10000 + key
  // duplicate test.
  template <class Build>
  const Statement& statement(int code, Build&& build);
  [[nodiscard]] int sequence_code(int op, Direction d) const {
    return op * 1000 + cursor_.key * 10 + (d == Direction::Back ? 1 : 0) +
           (cursor_.edge != Edge::None ? 5 : 0);
  }
  // Whether a read in direction d can find anything at all from the position.
  [[nodiscard]] bool blocked(Direction d) const {
    return (cursor_.edge == Edge::Start && d == Direction::Back) ||
           (cursor_.edge == Edge::End && d == Direction::Forward);
  }
  int bind_cursor(sqlite3_stmt* s, Direction d) const;
  [[nodiscard]] std::string select_list() const;
  [[nodiscard]] std::string key_columns(int key) const;
  [[nodiscard]] std::vector<Value> key_values(int key) const;
  void read_row(sqlite3_stmt* s);
  void read_row_into(sqlite3_stmt* s, void* record) const;
  int bind_record(sqlite3_stmt* s) const;
  bool step(Direction d);
  bool more(Direction d);
  // Reads into the buffer the row at `s` (already stepped), taking a hold first when asked.
  bool accept_row(sqlite3_stmt* s);
  std::string sequence_sql(Direction d, const char* what, const char* limit) const;
  void position_on(int key, std::vector<Value> values, RecNo r);

  SqliteStore& store_;
  FileId id_;
  const Layout& layout_;
  void* buffer_ = nullptr;
  bool open_ = false;
  RecNo current_ = 0;
  RecNo held_ = 0;
  bool locked_ = false;
  bool hold_next_ = false;
  Wait hold_wait_ = Wait::Yes;
  Err error_ = Err::None;
  Cursor cursor_;
  // Rows read ahead by the last forward or backward step, served by the next steps in the same
  // direction; anything else that moves the position or writes drops them.
  struct AheadRow {
    RecNo recno;
    std::vector<unsigned char> image;
  };
  static constexpr std::size_t kReadAhead = 15;
  std::deque<AheadRow> ahead_;
  Direction ahead_direction_ = Direction::Forward;
  bool ahead_ends_ = false;  // the rows read ahead are the last ones in that direction
  void drop_ahead() { ahead_.clear(); }
  std::map<int, Statement> statements_;
};

template <class Build>
const Statement& SqliteRecordFile::statement(int code, Build&& build) {
  auto it = statements_.find(code);
  if (it == statements_.end()) it = statements_.emplace(code, Statement(store_.db(), build())).first;
  return it->second;
}

int SqliteRecordFile::bind_cursor(sqlite3_stmt* s, Direction d) const {
  int i = 1;
  if (cursor_.edge != Edge::None) return i;
  for (const auto& v : cursor_.values) bind_value(s, i++, v);
  sqlite3_bind_int64(s, i++, d == Direction::Forward ? cursor_.forward_after : cursor_.back_before);
  return i;
}

std::string SqliteRecordFile::select_list() const {
  std::string cols = "recno";
  for (std::size_t f = 0; f < layout_.fields.size(); ++f) {
    for (int e = 0; e < layout_.fields[f].count; ++e) {
      cols += ", " + quoted(layout_.column(static_cast<int>(f), e));
    }
  }
  return cols;
}

std::string SqliteRecordFile::key_columns(int key) const {
  std::string cols;
  if (key > 0) {
    for (int f : layout_.keys[static_cast<std::size_t>(key - 1)].fields) {
      cols += quoted(layout_.fields[static_cast<std::size_t>(f)].name) + ", ";
    }
  }
  return cols + "recno";
}

namespace {
Value field_value(const FieldDesc& f, const unsigned char* p) {
  switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::Memo: {
      std::size_t n = f.width;
      while (n > 0 && p[n - 1] == ' ') --n;
      return std::string(reinterpret_cast<const char*>(p), n);
    }
    case FieldKind::Byte: return static_cast<std::int64_t>(*p);
    case FieldKind::Short: {
      std::int16_t v;
      std::memcpy(&v, p, sizeof v);
      return static_cast<std::int64_t>(v);
    }
    case FieldKind::Long: {
      std::int32_t v;
      std::memcpy(&v, p, sizeof v);
      return static_cast<std::int64_t>(v);
    }
    case FieldKind::Real: {
      double v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case FieldKind::Phone: {
      std::int64_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
  }
  return std::int64_t{0};
}

std::size_t entry_size(const FieldDesc& f) {
  switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::Memo: return f.width;
    case FieldKind::Byte: return 1;
    case FieldKind::Short: return 2;
    case FieldKind::Long: return 4;
    case FieldKind::Real: return 8;
    case FieldKind::Phone: return 8;
  }
  return 0;
}

void store_column(const FieldDesc& f, unsigned char* p, sqlite3_stmt* s, int col) {
  switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::Memo: {
      const auto* text = sqlite3_column_text(s, col);
      const auto n = std::min<std::size_t>(static_cast<std::size_t>(sqlite3_column_bytes(s, col)),
                                           f.width);
      std::memset(p, ' ', f.width);
      if (text != nullptr) std::memcpy(p, text, n);
      break;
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
}
}  // namespace

std::vector<Value> SqliteRecordFile::key_values(int key) const {
  std::vector<Value> values;
  if (key <= 0) return values;
  const auto* base = static_cast<const unsigned char*>(buffer_);
  for (int f : layout_.keys[static_cast<std::size_t>(key - 1)].fields) {
    const FieldDesc& fd = layout_.fields[static_cast<std::size_t>(f)];
    values.push_back(field_value(fd, base + fd.offset));
  }
  return values;
}

void SqliteRecordFile::read_row(sqlite3_stmt* s) {
  read_row_into(s, buffer_);
  current_ = sqlite3_column_int64(s, 0);
}

void SqliteRecordFile::read_row_into(sqlite3_stmt* s, void* record) const {
  auto* base = static_cast<unsigned char*>(record);
  int col = 1;
  for (const auto& f : layout_.fields) {
    for (int e = 0; e < f.count; ++e) {
      store_column(f, base + f.offset + entry_size(f) * static_cast<std::size_t>(e), s, col++);
    }
  }
}

int SqliteRecordFile::bind_record(sqlite3_stmt* s) const {
  const auto* base = static_cast<const unsigned char*>(buffer_);
  int index = 1;
  for (const auto& f : layout_.fields) {
    for (int e = 0; e < f.count; ++e) {
      bind_value(s, index++, field_value(f, base + f.offset + entry_size(f) * static_cast<std::size_t>(e)));
    }
  }
  return index;
}

std::string SqliteRecordFile::sequence_sql(Direction d, const char* what, const char* limit) const {
  const int key = cursor_.key;
  std::string lhs = "(" + key_columns(key) + ")";
  std::string rhs = "(";
  for (std::size_t i = 0; i < cursor_.values.size(); ++i) rhs += "?, ";
  rhs += "?)";
  std::string order;
  if (key > 0) {
    for (int f : layout_.keys[static_cast<std::size_t>(key - 1)].fields) {
      order += quoted(layout_.fields[static_cast<std::size_t>(f)].name) +
               (d == Direction::Back ? " DESC, " : ", ");
    }
  }
  order += d == Direction::Back ? "recno DESC" : "recno";
  if (cursor_.edge != Edge::None) {
    return fmt::format("SELECT {} FROM {} ORDER BY {} {}", what, table(), order, limit);
  }
  return fmt::format("SELECT {} FROM {} WHERE {} {} {} ORDER BY {} {}", what, table(), lhs,
                     d == Direction::Forward ? ">" : "<", rhs, order, limit);
}

void SqliteRecordFile::position_on(int key, std::vector<Value> values, RecNo r) {
  cursor_.key = key;
  cursor_.edge = Edge::None;
  cursor_.values = std::move(values);
  cursor_.forward_after = r;
  cursor_.back_before = r;
  cursor_.more_forward = -1;
  cursor_.more_back = -1;
}

void SqliteRecordFile::set(int key) {
  drop_ahead();
  cursor_.key = key;
  cursor_.edge = Edge::None;
  cursor_.values = key_values(key);
  cursor_.forward_after = std::numeric_limits<RecNo>::min();
  cursor_.back_before = std::numeric_limits<RecNo>::max();
  cursor_.more_forward = cursor_.more_back = -1;
  succeed();
}

void SqliteRecordFile::set(int key, RecNo at) {
  set(key);
  cursor_.forward_after = at - 1;
  cursor_.back_before = at + 1;
}

void SqliteRecordFile::set_physical() {
  drop_ahead();
  cursor_ = Cursor{};
  cursor_.forward_after = std::numeric_limits<RecNo>::min();
  succeed();
}

bool SqliteRecordFile::accept_row(sqlite3_stmt* s) {
  const RecNo r = sqlite3_column_int64(s, 0);
  if (hold_next_) {
    hold_next_ = false;
    if (held_ != 0 && held_ != r) release();
    const Err e = store_.take_hold(id_, r, hold_wait_);
    if (e != Err::None) return fail(e);
    held_ = r;
  }
  read_row(s);
  return succeed();
}

bool SqliteRecordFile::step(Direction d) {
  if (!open_) return fail(Err::FileNotOpen);
  if (blocked(d)) {
    hold_next_ = false;
    return fail(Err::NotAvailable);
  }
  int& more = d == Direction::Forward ? cursor_.more_forward : cursor_.more_back;
  if (more == 0) {  // the last read found nothing beyond this position
    hold_next_ = false;
    return fail(Err::NotAvailable);
  }
  if (!hold_next_ && ahead_direction_ == d && !ahead_.empty()) {
    const AheadRow& row = ahead_.front();
    std::memcpy(buffer_, row.image.data(), row.image.size());
    current_ = row.recno;
    ahead_.pop_front();
    position_on(cursor_.key, key_values(cursor_.key), current_);
    more = !ahead_.empty() ? 1 : ahead_ends_ ? 0 : -1;
    return succeed();
  }
  drop_ahead();
  // A step that holds reads just its record; others read a few rows ahead.
  const bool ahead = !hold_next_;
  const Statement& st = statement(sequence_code(ahead ? 20 : 1, d), [&] {
    return sequence_sql(d, select_list().c_str(), ahead ? "LIMIT 16" : "LIMIT 2");
  });
  if (!st.ok()) return fail_sqlite(st.prepare_rc());
  Use use(st);
  bind_cursor(use.get(), d);
  int rc = sqlite3_step(use.get());
  if (rc == SQLITE_DONE) {
    more = 0;
    hold_next_ = false;
    return fail(Err::NotAvailable);
  }
  if (rc != SQLITE_ROW) return fail_sqlite(rc);
  if (!accept_row(use.get())) return false;
  const RecNo r = current_;
  const std::size_t size = layout_.struct_size;
  bool further = false;
  if (ahead) {
    while (ahead_.size() < kReadAhead && (rc = sqlite3_step(use.get())) == SQLITE_ROW) {
      AheadRow row{sqlite3_column_int64(use.get(), 0), std::vector<unsigned char>(size)};
      std::memcpy(row.image.data(), buffer_, size);
      read_row_into(use.get(), row.image.data());
      ahead_.push_back(std::move(row));
    }
    ahead_direction_ = d;
    ahead_ends_ = ahead_.size() < kReadAhead;
    further = !ahead_.empty();
  } else {
    further = sqlite3_step(use.get()) == SQLITE_ROW;
  }
  position_on(cursor_.key, key_values(cursor_.key), r);
  more = further ? 1 : (ahead && !ahead_ends_ ? -1 : 0);
  return true;
}

bool SqliteRecordFile::more(Direction d) {
  int& known = d == Direction::Forward ? cursor_.more_forward : cursor_.more_back;
  if (known >= 0) return known == 1;
  if (!open_ || blocked(d)) return false;
  const Statement& st = statement(sequence_code(2, d), [&] { return sequence_sql(d, "1", "LIMIT 1"); });
  if (!st.ok()) return false;
  Use use(st);
  bind_cursor(use.get(), d);
  known = sqlite3_step(use.get()) == SQLITE_ROW ? 1 : 0;
  return known == 1;
}

void SqliteRecordFile::skip(long n) {
  drop_ahead();
  if (!open_ || n == 0) return;
  const Direction d = n > 0 ? Direction::Forward : Direction::Back;
  const long steps = n > 0 ? n : -n;
  const Edge past = d == Direction::Forward ? Edge::End : Edge::Start;
  if (blocked(d)) return;
  // Find the n-th entry in the direction of travel; the position moves onto it.
  const std::string what = key_columns(cursor_.key);
  const Statement& st = statement(sequence_code(3, d), [&] { return sequence_sql(d, what.c_str(), "LIMIT 1 OFFSET ?"); });
  if (!st.ok()) {
    fail_sqlite(st.prepare_rc());
    return;
  }
  Use use(st);
  const int next = bind_cursor(use.get(), d);
  sqlite3_bind_int64(use.get(), next, steps - 1);
  if (sqlite3_step(use.get()) == SQLITE_ROW) {
    sqlite3_stmt* row = use.get();
    const int nkeys = static_cast<int>(cursor_.values.size());
    std::vector<Value> values;
    for (int c = 0; c < nkeys; ++c) {
      switch (sqlite3_column_type(row, c)) {
        case SQLITE_INTEGER: values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(row, c))); break;
        case SQLITE_FLOAT: values.emplace_back(sqlite3_column_double(row, c)); break;
        default:
          values.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(row, c)),
                                          static_cast<std::size_t>(sqlite3_column_bytes(row, c))));
      }
    }
    position_on(cursor_.key, std::move(values), sqlite3_column_int64(row, nkeys));
  } else {
    // Fewer entries than asked: to the end in that direction.
    cursor_.edge = past;
    cursor_.more_forward = cursor_.more_back = -1;
  }
  succeed();
}

bool SqliteRecordFile::get(int key) {
  drop_ahead();
  if (!open_) return fail(Err::FileNotOpen);
  if (key < 1 || key > static_cast<int>(layout_.keys.size())) return fail(Err::StoreError);
  const Statement& st = statement(4000 + key, [&] {
    std::string where;
    for (int f : layout_.keys[static_cast<std::size_t>(key - 1)].fields) {
      if (!where.empty()) where += " AND ";
      where += quoted(layout_.fields[static_cast<std::size_t>(f)].name) + " = ?";
    }
    return fmt::format("SELECT {} FROM {} WHERE {} ORDER BY recno LIMIT 1", select_list(), table(), where);
  });
  if (!st.ok()) return fail_sqlite(st.prepare_rc());
  Use use(st);
  int i = 1;
  for (const auto& v : key_values(key)) bind_value(use.get(), i++, v);
  const int rc = sqlite3_step(use.get());
  if (rc == SQLITE_DONE) {
    hold_next_ = false;
    return fail(Err::RecordNotFound);
  }
  if (rc != SQLITE_ROW) return fail_sqlite(rc);
  if (!accept_row(use.get())) return false;
  position_on(key, key_values(key), current_);
  return true;
}

bool SqliteRecordFile::get_recno(RecNo n) {
  drop_ahead();
  if (!open_) return fail(Err::FileNotOpen);
  const Statement& st = statement(5000, [&] {
    return fmt::format("SELECT {} FROM {} WHERE recno = ?", select_list(), table());
  });
  if (!st.ok()) return fail_sqlite(st.prepare_rc());
  Use use(st);
  sqlite3_bind_int64(use.get(), 1, n);
  const int rc = sqlite3_step(use.get());
  if (rc == SQLITE_DONE) {
    hold_next_ = false;
    return fail(Err::RecordNotFound);
  }
  if (rc != SQLITE_ROW) return fail_sqlite(rc);
  if (!accept_row(use.get())) return false;
  position_on(0, {}, current_);
  return true;
}

long SqliteRecordFile::count() {
  if (!open_) {
    fail(Err::FileNotOpen);
    return 0;
  }
  const Statement& st = statement(6000, [&] { return fmt::format("SELECT count(*) FROM {}", table()); });
  if (!st.ok()) {
    fail_sqlite(st.prepare_rc());
    return 0;
  }
  Use use(st);
  const int rc = sqlite3_step(use.get());
  if (rc != SQLITE_ROW) {
    fail_sqlite(rc);
    return 0;
  }
  succeed();
  return static_cast<long>(sqlite3_column_int64(use.get(), 0));
}

bool SqliteRecordFile::add() {
  drop_ahead();
  if (!open_) return fail(Err::FileNotOpen);
  const Statement& st = statement(7000, [&] {
    std::string cols, marks;
    for (std::size_t f = 0; f < layout_.fields.size(); ++f) {
      for (int e = 0; e < layout_.fields[f].count; ++e) {
        if (!cols.empty()) cols += ", ", marks += ", ";
        cols += quoted(layout_.column(static_cast<int>(f), e));
        marks += "?";
      }
    }
    return fmt::format("INSERT INTO {} ({}) VALUES ({})", table(), cols, marks);
  });
  if (!st.ok()) return fail_sqlite(st.prepare_rc());
  RecNo added = 0;
  const Err e = store_.write([&]() -> Err {
    if (const Err w = store_.wait_unlocked(id_); w != Err::None) return w;
    Use use(st);
    bind_record(use.get());
    const int rc = sqlite3_step(use.get());
    if (rc != SQLITE_DONE) return from_sqlite(rc);
    added = sqlite3_last_insert_rowid(store_.db());
    return Err::None;
  });
  if (e != Err::None) return fail(e);
  current_ = added;
  position_on(cursor_.key, key_values(cursor_.key), current_);
  return succeed();
}

bool SqliteRecordFile::put() {
  drop_ahead();
  if (!open_) return fail(Err::FileNotOpen);
  if (current_ == 0) return fail(Err::NotAvailable);
  const Statement& st = statement(8000, [&] {
    std::string sets;
    for (std::size_t f = 0; f < layout_.fields.size(); ++f) {
      for (int e = 0; e < layout_.fields[f].count; ++e) {
        if (!sets.empty()) sets += ", ";
        sets += quoted(layout_.column(static_cast<int>(f), e)) + " = ?";
      }
    }
    return fmt::format("UPDATE {} SET {} WHERE recno = ?", table(), sets);
  });
  if (!st.ok()) return fail_sqlite(st.prepare_rc());
  const Err e = store_.write([&]() -> Err {
    if (const Err w = store_.wait_unlocked(id_); w != Err::None) return w;
    Use use(st);
    const int next = bind_record(use.get());
    sqlite3_bind_int64(use.get(), next, current_);
    const int rc = sqlite3_step(use.get());
    if (rc != SQLITE_DONE) return from_sqlite(rc);
    if (sqlite3_changes(store_.db()) == 0) return Err::NotAvailable;
    return Err::None;
  });
  if (e != Err::None) return fail(e);
  if (held_ == current_) release();
  position_on(cursor_.key, key_values(cursor_.key), current_);
  return succeed();
}

bool SqliteRecordFile::erase() {
  drop_ahead();
  if (!open_) return fail(Err::FileNotOpen);
  if (current_ == 0) return fail(Err::NotAvailable);
  const Statement& st = statement(9000, [&] { return fmt::format("DELETE FROM {} WHERE recno = ?", table()); });
  if (!st.ok()) return fail_sqlite(st.prepare_rc());
  const Err e = store_.write([&]() -> Err {
    if (const Err w = store_.wait_unlocked(id_); w != Err::None) return w;
    Use use(st);
    sqlite3_bind_int64(use.get(), 1, current_);
    const int rc = sqlite3_step(use.get());
    if (rc != SQLITE_DONE) return from_sqlite(rc);
    if (sqlite3_changes(store_.db()) == 0) return Err::NotAvailable;
    return Err::None;
  });
  if (e != Err::None) return fail(e);
  if (held_ == current_) release();
  return succeed();
}

bool SqliteRecordFile::erase_all() {
  drop_ahead();
  if (!open_) return fail(Err::FileNotOpen);
  const Statement& st = statement(9001, [&] { return fmt::format("DELETE FROM {}", table()); });
  if (!st.ok()) return fail_sqlite(st.prepare_rc());
  const Err e = store_.write([&]() -> Err {
    if (const Err w = store_.wait_unlocked(id_); w != Err::None) return w;
    Use use(st);
    return from_sqlite(sqlite3_step(use.get()));
  });
  if (e != Err::None) return fail(e);
  current_ = 0;
  set_physical();
  return succeed();
}

void SqliteRecordFile::release() {
  if (held_ != 0) {
    store_.drop_hold(id_, held_);
    held_ = 0;
  }
  hold_next_ = false;
}

bool SqliteRecordFile::lock(Wait wait) {
  if (!open_) return fail(Err::FileNotOpen);
  const Err e = store_.take_hold(id_, 0, wait);
  if (e != Err::None) return fail(e == Err::HeldByOther ? Err::LockedByOther : e);
  locked_ = true;
  return succeed();
}

void SqliteRecordFile::unlock() {
  if (locked_) {
    store_.drop_hold(id_, 0);
    locked_ = false;
  }
}

bool SqliteRecordFile::duplicate(int key, RecNo self) {
  if (!open_ || key < 1 || key > static_cast<int>(layout_.keys.size())) return false;
  if (layout_.keys[static_cast<std::size_t>(key - 1)].uniqueness != Uniqueness::Unique) return false;
  const Statement& st = statement(10000 + key, [&] {
    std::string where;
    for (int f : layout_.keys[static_cast<std::size_t>(key - 1)].fields) {
      where += quoted(layout_.fields[static_cast<std::size_t>(f)].name) + " = ? AND ";
    }
    return fmt::format("SELECT 1 FROM {} WHERE {}recno <> ? LIMIT 1", table(), where);
  });
  if (!st.ok()) return false;
  Use use(st);
  int i = 1;
  for (const auto& v : key_values(key)) bind_value(use.get(), i++, v);
  sqlite3_bind_int64(use.get(), i, self);
  return sqlite3_step(use.get()) == SQLITE_ROW;
}

bool SqliteRecordFile::duplicate_any(RecNo self) {
  for (int k = 1; k <= static_cast<int>(layout_.keys.size()); ++k) {
    if (duplicate(k, self)) return true;
  }
  return false;
}

// ============================================================================================
// The station's connection.

SqliteStore::SqliteStore(std::string folder, platform::Clock& clock, StoreOptions options)
    : folder_(std::move(folder)), clock_(clock), options_(std::move(options)) {
  for (int i = 0; i < kFileCount; ++i) {
    files_[static_cast<std::size_t>(i)] = std::make_unique<SqliteRecordFile>(*this, static_cast<FileId>(i));
  }
  connect_error_ = connect();
}

SqliteStore::~SqliteStore() {
  if (db_ == nullptr) return;
  if (depth_ > 0) exec("ROLLBACK");
  depth_ = 0;
  for (auto& f : files_) {
    if (f->is_open()) close(f->id());
  }
  for (sqlite3_stmt* s : {take_hold_stmt_, drop_hold_stmt_, locked_stmt_}) sqlite3_finalize(s);
  if (station_ != 0) {
    const std::string sql = fmt::format(
        "DELETE FROM main.holds WHERE station = {0}; DELETE FROM main.stations WHERE id = {0};", station_);
    sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_close_v2(db_);
}

Err SqliteStore::exec(const char* sql) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  return from_sqlite(rc);
}

Err SqliteStore::connect() {
  struct stat st{};
  if (::stat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Err::FileNotFound;
  const std::string path = folder_ + "/" + kControlFileName;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, options_.vfs.empty() ? nullptr : options_.vfs.c_str());
  if (rc != SQLITE_OK) return from_sqlite(rc);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, options_.busy_timeout_ms);
  rc = sqlite3_exec(db_,
                    "PRAGMA main.journal_mode=DELETE; PRAGMA main.synchronous=FULL;"
                    "PRAGMA main.locking_mode=NORMAL;"
                    "CREATE TABLE IF NOT EXISTS main.control (name TEXT PRIMARY KEY, value ANY) STRICT;"
                    "INSERT OR IGNORE INTO main.control VALUES ('schema', 1);"
                    "CREATE TABLE IF NOT EXISTS main.stations (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                    " host TEXT NOT NULL, pid INTEGER NOT NULL, started INTEGER NOT NULL) STRICT;"
                    "CREATE TABLE IF NOT EXISTS main.holds (file TEXT NOT NULL, recno INTEGER NOT NULL,"
                    " station INTEGER NOT NULL, taken INTEGER NOT NULL, PRIMARY KEY (file, recno)) STRICT;",
                    nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return from_sqlite(rc);

  // Stations of this machine whose process is gone ended without closing: clear their holds.
  const std::string host = host_name();
  std::vector<std::int64_t> dead;
  {
    Statement s(db_, "SELECT id, pid FROM main.stations WHERE host = ?");
    if (!s.ok()) return from_sqlite(s.prepare_rc());
    Use use(s);
    sqlite3_bind_text(use.get(), 1, host.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(use.get()) == SQLITE_ROW) {
      if (!pid_alive(sqlite3_column_int64(use.get(), 1))) dead.push_back(sqlite3_column_int64(use.get(), 0));
    }
  }
  for (std::int64_t id : dead) {
    const std::string sql = fmt::format(
        "DELETE FROM main.holds WHERE station = {0}; DELETE FROM main.stations WHERE id = {0};", id);
    if (const Err e = exec(sql.c_str()); e != Err::None) return e;
    unclean_ = true;
  }
  Statement reg(db_, "INSERT INTO main.stations (host, pid, started) VALUES (?, ?, ?)");
  if (!reg.ok()) return from_sqlite(reg.prepare_rc());
  Use use(reg);
  sqlite3_bind_text(use.get(), 1, host.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(use.get(), 2, ::getpid());
  sqlite3_bind_int64(use.get(), 3, clock_.now_ms());
  rc = sqlite3_step(use.get());
  if (rc != SQLITE_DONE) return from_sqlite(rc);
  station_ = sqlite3_last_insert_rowid(db_);
  return Err::None;
}

void SqliteStore::bind(FileId file, void* buffer) {
  files_[static_cast<std::size_t>(file)]->set_buffer(buffer);
}

RecordFile& SqliteStore::file(FileId file) { return *files_[static_cast<std::size_t>(file)]; }

Err SqliteStore::attach(FileId file) {
  const std::string path = data_file_path(folder_, file);
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return Err::FileNotFound;
  if (!S_ISREG(st.st_mode)) return Err::NotADataFile;
  // mode=rw: opening never creates a data file.
  char* uri = sqlite3_mprintf("file:%s?mode=rw", path.c_str());
  char* sql = sqlite3_mprintf("ATTACH DATABASE %Q AS %Q", uri, layout_of(file).file);
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  sqlite3_free(sql);
  sqlite3_free(uri);
  if (rc != SQLITE_OK) return from_sqlite(rc);
  // Read the schema before anything is written: a file that is not a database fails here and
  // stays untouched.
  {
    Statement probe(db_, fmt::format("SELECT count(*) FROM {}.sqlite_master", quoted(layout_of(file).file)));
    int prc = probe.ok() ? sqlite3_step(probe.get()) : probe.prepare_rc();
    if (prc != SQLITE_ROW) {
      probe = Statement();
      detach(file);
      return from_sqlite(prc) == Err::None ? Err::NotADataFile : from_sqlite(prc);
    }
  }
  const std::string schema = quoted(layout_of(file).file);
  const std::string pragmas = fmt::format(
      "PRAGMA {0}.journal_mode=DELETE; PRAGMA {0}.synchronous=FULL; PRAGMA {0}.locking_mode=NORMAL;", schema);
  sqlite3_exec(db_, pragmas.c_str(), nullptr, nullptr, nullptr);
  return Err::None;
}

void SqliteStore::detach(FileId file) {
  char* sql = sqlite3_mprintf("DETACH DATABASE %Q", layout_of(file).file);
  sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  sqlite3_free(sql);
}

Err SqliteStore::check_schema(FileId file) {
  const Layout& l = layout_of(file);
  const std::string schema = quoted(l.file);
  // The table and its columns, in record order.
  std::vector<std::string> expected = {"recno"};
  for (std::size_t f = 0; f < l.fields.size(); ++f) {
    for (int e = 0; e < l.fields[f].count; ++e) expected.push_back(l.column(static_cast<int>(f), e));
  }
  {
    Statement s(db_, fmt::format("PRAGMA {}.table_info({})", schema, quoted(l.prefix)));
    if (!s.ok()) return from_sqlite(s.prepare_rc());
    std::size_t i = 0;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
      const char* name = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1));
      if (i >= expected.size() || name == nullptr || expected[i] != name) return Err::WrongLayout;
      ++i;
    }
    if (rc != SQLITE_DONE) return from_sqlite(rc);
    if (i != expected.size()) return Err::WrongLayout;
  }
  // Every key present with its definition.
  for (int k = 1; k <= static_cast<int>(l.keys.size()); ++k) {
    Statement s(db_, fmt::format("SELECT sql FROM {}.sqlite_master WHERE type = 'index' AND name = ?", schema));
    if (!s.ok()) return from_sqlite(s.prepare_rc());
    const std::string name = index_name(l, k);
    sqlite3_bind_text(s.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s.get()) != SQLITE_ROW) return Err::KeyFileMustBeRebuilt;
    const char* sql = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    std::string want = create_index_sql(l, "x", k);
    // Compare without the schema qualifier, which sqlite_master does not keep.
    want.erase(want.find("\"x\"."), 4);
    if (sql == nullptr || want != sql) return Err::KeyFileMustBeRebuilt;
  }
  return Err::None;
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
    if (std::strstr(line, "index") != nullptr) {
      index_problem = true;
    } else {
      other_problem = true;
    }
  }
  if (rc != SQLITE_DONE) return from_sqlite(rc);
  if (other_problem) return Err::Damaged;
  return index_problem ? Err::KeyFileMustBeRebuilt : Err::None;
}
}  // namespace

Err SqliteStore::open(FileId file) {
  SqliteRecordFile& f = *files_[static_cast<std::size_t>(file)];
  auto result = [&](Err e) {
    last_error_ = e;
    return e;
  };
  if (db_ == nullptr) return result(connect_error_ == Err::None ? Err::StoreError : connect_error_);
  if (f.is_open()) return result(Err::None);
  if (const Err e = attach(file); e != Err::None) return result(e);
  Err e = check_schema(file);
  if (e == Err::None) {
    e = run_check(db_, quoted(layout_of(file).file), unclean_ ? "integrity_check" : "quick_check");
  }
  if (e != Err::None) {
    detach(file);
    return result(e);
  }
  f.opened();
  return result(Err::None);
}

void SqliteStore::close(FileId file) {
  SqliteRecordFile& f = *files_[static_cast<std::size_t>(file)];
  if (!f.is_open()) return;
  f.closed();
  detach(file);
}

RebuildResult SqliteStore::rebuild(FileId file) {
  RebuildResult r;
  const Layout& l = layout_of(file);
  if (files_[static_cast<std::size_t>(file)]->is_open()) close(file);
  if (const Err e = attach(file); e != Err::None) {
    r.error = e;
    return r;
  }
  const std::string schema = quoted(l.file);
  auto fail = [&](Err e) {
    exec("ROLLBACK");
    detach(file);
    r.error = e;
    last_error_ = e;
    return r;
  };
  if (const Err e = exec("BEGIN IMMEDIATE"); e != Err::None) return fail(e);
  // Drop every key, whatever shape it has now, and build each one afresh from the records.
  std::vector<std::string> indexes;
  {
    Statement s(db_, fmt::format("SELECT name FROM {}.sqlite_master WHERE type = 'index' AND sql IS NOT NULL", schema));
    if (!s.ok()) return fail(from_sqlite(s.prepare_rc()));
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
      indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
    }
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
      const std::string pick = fmt::format(
          "SELECT recno FROM (SELECT recno, row_number() OVER (PARTITION BY {} ORDER BY recno) AS n FROM {}) WHERE n > 1",
          cols, table);
      Statement count(db_, "SELECT count(*) FROM (" + pick + ")");
      if (!count.ok() || sqlite3_step(count.get()) != SQLITE_ROW) return fail(Err::StoreError);
      const long dups = static_cast<long>(sqlite3_column_int64(count.get(), 0));
      count = Statement();
      if (dups > 0) {
        const std::string move = fmt::format(
            "CREATE TABLE IF NOT EXISTS {0} AS SELECT * FROM {1} WHERE 0;"
            "INSERT INTO {0} SELECT * FROM {1} WHERE recno IN ({2});"
            "DELETE FROM {1} WHERE recno IN ({2});",
            dup_table, table, pick);
        if (const Err e = exec(move.c_str()); e != Err::None) return fail(e);
        r.duplicates_set_aside += dups;
      }
    }
    if (const Err e = exec(create_index_sql(l, l.file, k).c_str()); e != Err::None) return fail(e);
  }
  if (const Err e = exec(fmt::format("REINDEX {}", table).c_str()); e != Err::None) return fail(e);
  if (const Err e = exec("COMMIT"); e != Err::None) return fail(e);
  detach(file);
  last_error_ = Err::None;
  return r;
}

Err SqliteStore::check_fully(FileId file) {
  if (files_[static_cast<std::size_t>(file)]->is_open()) close(file);
  if (const Err e = attach(file); e != Err::None) return e;
  Err e = check_schema(file);
  if (e == Err::None) e = run_check(db_, quoted(layout_of(file).file), "integrity_check");
  detach(file);
  return e;
}

Err SqliteStore::sort_and_pack(FileId file) {
  const Layout& l = layout_of(file);
  if (files_[static_cast<std::size_t>(file)]->is_open()) close(file);
  if (const Err e = attach(file); e != Err::None) return e;
  if (const Err e = check_schema(file); e != Err::None) {
    detach(file);
    return e;
  }
  const Err locked = take_hold(file, 0, Wait::Yes);
  if (locked != Err::None) {
    detach(file);
    return locked;
  }
  const std::string schema = quoted(l.file);
  const std::string table = schema + "." + quoted(l.prefix);
  std::string cols, order;
  for (std::size_t i = 0; i < l.fields.size(); ++i) {
    for (int e = 0; e < l.fields[i].count; ++e) cols += ", " + quoted(l.column(static_cast<int>(i), e));
  }
  cols.erase(0, 2);
  for (int fi : l.keys[0].fields) order += quoted(l.fields[static_cast<std::size_t>(fi)].name) + ", ";
  order += "recno";
  // Copy out in key order, empty the table, put the records back numbered 1..n in that order.
  const std::string sql = fmt::format(
      "BEGIN IMMEDIATE;"
      "DROP TABLE IF EXISTS temp.sortcopy;"
      "CREATE TEMP TABLE sortcopy AS SELECT {0} FROM {1} ORDER BY {2};"
      "DELETE FROM {1};"
      "UPDATE {3}.sqlite_sequence SET seq = 0 WHERE name = '{4}';"
      "INSERT INTO {1} ({0}) SELECT {0} FROM temp.sortcopy ORDER BY rowid;"
      "DROP TABLE temp.sortcopy;"
      "REINDEX {1};"
      "COMMIT;",
      cols, table, order, schema, l.prefix);
  Err e = exec(sql.c_str());
  if (e != Err::None) exec("ROLLBACK");
  if (e == Err::None) e = exec(fmt::format("VACUUM {}", schema).c_str());
  drop_hold(file, 0);
  detach(file);
  return e;
}

Err SqliteStore::begin() {
  if (depth_++ > 0) return Err::None;
  const Err e = exec("BEGIN IMMEDIATE");
  if (e != Err::None) depth_ = 0;
  last_error_ = e;
  return e;
}

Err SqliteStore::commit() {
  if (depth_ == 0) return Err::None;
  if (--depth_ > 0) return Err::None;
  Err e = exec("COMMIT");
  if (e != Err::None) exec("ROLLBACK");
  last_error_ = e;
  return e;
}

void SqliteStore::rollback() {
  if (depth_ == 0) return;
  depth_ = 0;
  exec("ROLLBACK");
}

void SqliteStore::set_hold_timeout(int ticks_times_ten) {
  hold_timeout_ms_ = static_cast<std::int64_t>(ticks_times_ten) * 10 * 1000 * 10 / 182;
}

std::int64_t SqliteStore::stale_before() const { return clock_.now_ms() - hold_timeout_ms_; }

Err SqliteStore::take_hold(FileId file, RecNo recno, Wait wait) {
  const char* name = layout_of(file).file;
  const std::int64_t started = clock_.now_ms();
  for (;;) {
    const std::int64_t now = clock_.now_ms();
    // Free, ours, older than the time-out, or stamped in the future: ours now. A record hold is
    // refused too while another station has the file locked.
    if (take_hold_stmt_ == nullptr) {
      sqlite3_prepare_v3(db_,
                "INSERT INTO main.holds (file, recno, station, taken) "
                "SELECT ?1, ?2, ?3, ?4 WHERE ?2 = 0 OR NOT EXISTS (SELECT 1 FROM main.holds WHERE file = ?1 "
                "AND recno = 0 AND station <> ?3 AND taken >= ?5 AND taken <= ?4) "
                "ON CONFLICT (file, recno) DO UPDATE SET station = excluded.station, taken = excluded.taken "
                "WHERE holds.station = excluded.station OR holds.taken < ?5 OR holds.taken > ?4",
                -1, SQLITE_PREPARE_PERSISTENT, &take_hold_stmt_, nullptr);
    }
    if (take_hold_stmt_ == nullptr) return Err::StoreError;
    sqlite3_stmt* s = take_hold_stmt_;
    sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
    sqlite3_bind_int64(s, 2, recno);
    sqlite3_bind_int64(s, 3, station_);
    sqlite3_bind_int64(s, 4, now);
    sqlite3_bind_int64(s, 5, now - hold_timeout_ms_);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) return from_sqlite(rc);
    if (sqlite3_changes(db_) > 0) return Err::None;
    if (wait == Wait::No) return Err::HeldByOther;
    if (now - started > hold_timeout_ms_ * 2) return Err::HeldByOther;
    clock_.sleep_ms(100);
  }
}

void SqliteStore::drop_hold(FileId file, RecNo recno) {
  if (drop_hold_stmt_ == nullptr) {
    sqlite3_prepare_v3(db_, "DELETE FROM main.holds WHERE file = ? AND recno = ? AND station = ?", -1,
                       SQLITE_PREPARE_PERSISTENT, &drop_hold_stmt_, nullptr);
  }
  sqlite3_stmt* s = drop_hold_stmt_;
  if (s == nullptr) return;
  sqlite3_bind_text(s, 1, layout_of(file).file, -1, SQLITE_STATIC);
  sqlite3_bind_int64(s, 2, recno);
  sqlite3_bind_int64(s, 3, station_);
  sqlite3_step(s);
  sqlite3_reset(s);
}

Err SqliteStore::wait_unlocked(FileId file) {
  const std::int64_t started = clock_.now_ms();
  for (;;) {
    const std::int64_t now = clock_.now_ms();
    if (locked_stmt_ == nullptr) {
      sqlite3_prepare_v3(db_,
                         "SELECT 1 FROM main.holds WHERE file = ? AND recno = 0 AND station <> ? AND taken >= ? "
                         "AND taken <= ?",
                         -1, SQLITE_PREPARE_PERSISTENT, &locked_stmt_, nullptr);
    }
    sqlite3_stmt* s = locked_stmt_;
    if (s == nullptr) return Err::StoreError;
    sqlite3_bind_text(s, 1, layout_of(file).file, -1, SQLITE_STATIC);
    sqlite3_bind_int64(s, 2, station_);
    sqlite3_bind_int64(s, 3, now - hold_timeout_ms_);
    sqlite3_bind_int64(s, 4, now);
    const bool locked = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_reset(s);
    if (!locked) return Err::None;
    // Inside a transaction this station holds the write lock, so the other station cannot
    // unlock meanwhile: its lock is honoured only until it goes stale.
    if (now - started > hold_timeout_ms_) return Err::None;
    clock_.sleep_ms(100);
  }
}

Err create_data_file(const std::string& folder, FileId file) {
  const std::string path = data_file_path(folder, file);
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) return Err::AccessDenied;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    return from_sqlite(rc);
  }
  const Layout& l = layout_of(file);
  std::string sql = "PRAGMA journal_mode=DELETE; BEGIN; " + create_table_sql(l, "main") + ";";
  for (int k = 1; k <= static_cast<int>(l.keys.size()); ++k) sql += create_index_sql(l, "main", k) + ";";
  sql += "COMMIT;";
  rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close_v2(db);
  return from_sqlite(rc);
}

}  // namespace koba::store
