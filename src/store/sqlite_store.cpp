#include "store/sqlite_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "platform/file_mode.h"
#include "store/basic_record_file.h"
#include "store/keyset.h"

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

std::string index_name(const Layout& l, int key) { return fmt::format("{}_KEY{}", l.prefix, key); }

std::string create_table_sql(const Layout& l, const std::string& schema) {
  std::string sql = fmt::format("CREATE TABLE {}.{} (recno INTEGER PRIMARY KEY AUTOINCREMENT",
                                quoted(schema), quoted(l.prefix));
  sql.reserve(sql.size() + 64 * l.fields.size() + 16);
  for (std::size_t f = 0; f < l.fields.size(); ++f) {
    const char* type = column_type(l.fields[f]);
    for (int e = 0; e < l.fields[f].count; ++e) {
      sql.append(", \"").append(l.column(static_cast<int>(f), e)).append("\" ").append(type);
    }
  }
  return sql.append(") STRICT");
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

// When a process started, in clock ticks since the machine started (0 when unknown), so that a
// process number taken again by a later process is not mistaken for the station that had it.
std::int64_t process_start(std::int64_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return 0;
  char buf[1024];
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // The fields after the command's closing parenthesis start with the third; the start time is
  // the twenty-second.
  const char* p = std::strrchr(buf, ')');
  if (p == nullptr) return 0;
  for (int field = 3; field < 22 && p != nullptr; ++field) p = std::strchr(p + 1, ' ');
  return p != nullptr ? std::strtoll(p + 1, nullptr, 10) : 0;
}

std::string host_name() {
  char buf[256] = {0};
  if (gethostname(buf, sizeof buf - 1) != 0) return "?";
  return buf;
}

}  // namespace

template <class Fn>
Err SqliteStore::write(FileId file, Fn&& fn) {
  if (depth_ > 0) {
    // Inside a transaction another station's lock is refused at once. No station can lock the
    // file while this one's transaction is open, so one look per file and transaction does.
    const auto bit = 1u << static_cast<unsigned>(file);
    if ((unlocked_ & bit) == 0) {
      if (const Err w = wait_free(file, 0); w != Err::None) return w;
      unlocked_ |= bit;
    }
    return fn();
  }
  // A write of its own waits for another station's lock before it begins.
  if (const Err w = wait_free(file, 0); w != Err::None) return w;
  if (const Err b = exec("BEGIN IMMEDIATE"); b != Err::None) return b;
  depth_ = 1;
  Err e = wait_free(file, 0);  // locked meanwhile: refused, never waited for here
  if (e == Err::None) e = fn();
  depth_ = 0;
  if (e == Err::None) e = exec("COMMIT");
  if (e != Err::None) exec("ROLLBACK");
  return e;
}

// ============================================================================================
// One data file of one station.

class SqliteRecordFile final : public BasicRecordFile<SqliteStore> {
 public:
  SqliteRecordFile(SqliteStore& store, FileId id) : BasicRecordFile(store, id) {}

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
  void set(int key) override;
  void set(int key, RecNo at) override;
  void set_physical() override;
  bool next() override { return step(Direction::Forward); }
  bool previous() override { return step(Direction::Back); }
  [[nodiscard]] bool eof() override { return !more(Direction::Forward); }
  [[nodiscard]] bool bof() override { return !more(Direction::Back); }
  void skip(long n) override;
  void expect(long n) override { expected_ = static_cast<std::size_t>(std::clamp<long>(n, 0, static_cast<long>(kMostExpected))); }
  [[nodiscard]] long count() override;
  bool add() override;
  bool add_as(RecNo n) override;
  bool put() override;
  bool erase() override;
  bool erase_all() override;
  void release() override;
  bool lock(Wait wait) override;
  void unlock() override;
  [[nodiscard]] Err wait_free(RecNo r) override;
  [[nodiscard]] Duplicate duplicate(int key, RecNo self) override;
  [[nodiscard]] Duplicate duplicate_any(RecNo self) override;

 private:
  using Direction = keyset::Direction;
  using Edge = keyset::Edge;
  using Cursor = keyset::Cursor<Value>;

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
  int bind_cursor(sqlite3_stmt* s, Direction d) const;
  [[nodiscard]] std::string select_list() const;
  [[nodiscard]] std::string key_columns(int key) const;
  [[nodiscard]] std::vector<Value> key_values(int key) const;
  [[nodiscard]] std::vector<Value> key_values_of(int key, const unsigned char* record) const;
  void read_row(sqlite3_stmt* s);
  void read_row_into(sqlite3_stmt* s, void* record) const;
  int bind_record(sqlite3_stmt* s, int first = 1) const;
  bool step(Direction d);
  bool more(Direction d);
  // Reads into the buffer the row at `s` (already stepped), taking a hold first when asked.
  bool accept_row(sqlite3_stmt* s);
  std::string sequence_sql(Direction d, const char* what, const char* limit) const;

  Cursor cursor_;
  // Rows read ahead by the last forward or backward step, served by the next steps in the same
  // direction; anything else that moves the position or writes drops them.
  // They are kept side by side in one buffer. A sequence that goes on reading past them reads
  // twice as many the next time (up to kMostAhead), so a long run of next() costs few queries.
  // A run expected to read n records (expect()) reads them in one query, up to kMostExpected;
  // one that goes on past them (the hint fell short) reads kMostAhead at once.
  static constexpr std::size_t kFirstAhead = 15, kMostAhead = 255, kMostExpected = 4096;
  std::size_t expected_ = 0;
  bool ahead_hinted_ = false;  // the rows read ahead were as many as a hint asked
  std::vector<unsigned char> ahead_images_;
  std::vector<RecNo> ahead_recnos_;
  std::size_t ahead_next_ = 0;  // the next row to serve
  std::size_t ahead_rows_ = kFirstAhead;
  bool ahead_used_up_ = false;  // the last step served the last row read ahead
  Direction ahead_direction_ = Direction::Forward;
  bool ahead_ends_ = false;  // the rows read ahead are the last ones in that direction
  [[nodiscard]] bool ahead_empty() const { return ahead_next_ >= ahead_recnos_.size(); }
  void drop_ahead() override {
    settle_position();
    ahead_images_.clear();
    ahead_recnos_.clear();
    ahead_next_ = 0;
    ahead_used_up_ = false;
  }
  // A row served from the rows read ahead leaves the position to be worked out from its image
  // when it is next needed (most steps of a long sequence never need it). The image stays among
  // the rows read ahead, which are never dropped before the position is settled.
  bool position_pending_ = false;
  std::size_t pending_row_ = 0;
  void settle_position() {
    if (!position_pending_) return;
    position_pending_ = false;
    cursor_.on(cursor_.key, key_values_of(cursor_.key, ahead_images_.data() + pending_row_ * layout_.struct_size),
               current_);
  }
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
  return key_values_of(key, static_cast<const unsigned char*>(buffer_));
}

std::vector<Value> SqliteRecordFile::key_values_of(int key, const unsigned char* base) const {
  std::vector<Value> values;
  if (key <= 0) return values;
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

int SqliteRecordFile::bind_record(sqlite3_stmt* s, int first) const {
  const auto* base = static_cast<const unsigned char*>(buffer_);
  int index = first;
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

void SqliteRecordFile::set(int key) {
  drop_ahead();
  expected_ = 0;  // a hint is for the run after the set() it follows
  cursor_.at_values(key, key_values(key));
  succeed();
}

void SqliteRecordFile::set(int key, RecNo at) {
  set(key);
  cursor_.around(at);
}

void SqliteRecordFile::set_physical() {
  drop_ahead();
  expected_ = 0;
  cursor_ = Cursor{};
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
    hold_in_transaction_ = store_.in_transaction();
  }
  read_row(s);
  return succeed();
}

bool SqliteRecordFile::step(Direction d) {
  if (!open_) return fail(Err::FileNotOpen);
  if (cursor_.blocked(d)) {
    hold_next_ = false;
    return fail(Err::NotAvailable);
  }
  int& more = cursor_.more(d);
  if (more == 0) {  // the last read found nothing beyond this position
    hold_next_ = false;
    return fail(Err::NotAvailable);
  }
  if (!hold_next_ && ahead_direction_ == d && !ahead_empty()) {
    const std::size_t size = layout_.struct_size;
    const unsigned char* image = ahead_images_.data() + ahead_next_ * size;
    std::memcpy(buffer_, image, size);
    pending_row_ = ahead_next_;
    current_ = ahead_recnos_[ahead_next_++];
    position_pending_ = true;
    ahead_used_up_ = ahead_empty() && !ahead_ends_;
    cursor_.more_forward = cursor_.more_back = -1;
    more = !ahead_empty() ? 1 : ahead_ends_ ? 0 : -1;
    return succeed();
  }
  // A sequence going on past the rows it read ahead reads more of them this time.
  const bool going_on = ahead_used_up_ && ahead_direction_ == d && !hold_next_;
  drop_ahead();
  if (going_on) {
    ahead_rows_ = ahead_hinted_ ? std::max(kMostAhead, ahead_rows_)
                                : std::min(ahead_rows_ * 2 + 1, std::max(kMostAhead, ahead_rows_));
    ahead_hinted_ = false;
  } else {
    ahead_hinted_ = expected_ > 0;
    ahead_rows_ = ahead_hinted_ ? expected_ : kFirstAhead;
  }
  // A step that holds reads just its record; others read rows ahead.
  const bool ahead = !hold_next_;
  if (ahead) expected_ = 0;
  const Statement& st = statement(cursor_.sequence_code(ahead ? 20 : 1, d), [&] {
    return sequence_sql(d, select_list().c_str(), ahead ? "LIMIT ?" : "LIMIT 2");
  });
  if (!st.ok()) return fail_sqlite(st.prepare_rc());
  Use use(st);
  const int limit_index = bind_cursor(use.get(), d);
  if (ahead) sqlite3_bind_int64(use.get(), limit_index, static_cast<std::int64_t>(ahead_rows_ + 1));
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
    while (ahead_recnos_.size() < ahead_rows_ && (rc = sqlite3_step(use.get())) == SQLITE_ROW) {
      const std::size_t at = ahead_images_.size();
      ahead_images_.resize(at + size);
      std::memcpy(ahead_images_.data() + at, buffer_, size);
      read_row_into(use.get(), ahead_images_.data() + at);
      ahead_recnos_.push_back(sqlite3_column_int64(use.get(), 0));
    }
    ahead_direction_ = d;
    ahead_ends_ = ahead_recnos_.size() < ahead_rows_;
    further = !ahead_empty();
  } else {
    further = sqlite3_step(use.get()) == SQLITE_ROW;
  }
  cursor_.on(cursor_.key, key_values(cursor_.key), r);
  more = further ? 1 : (ahead && !ahead_ends_ ? -1 : 0);
  return true;
}

bool SqliteRecordFile::more(Direction d) {
  int& known = cursor_.more(d);
  if (known >= 0) return known == 1;
  settle_position();
  if (known >= 0) return known == 1;
  if (!open_ || cursor_.blocked(d)) return false;
  const Statement& st = statement(cursor_.sequence_code(2, d), [&] { return sequence_sql(d, "1", "LIMIT 1"); });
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
  if (cursor_.blocked(d)) return;
  // Find the n-th entry in the direction of travel; the position moves onto it.
  const std::string what = key_columns(cursor_.key);
  const Statement& st = statement(cursor_.sequence_code(3, d), [&] { return sequence_sql(d, what.c_str(), "LIMIT 1 OFFSET ?"); });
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
    cursor_.on(cursor_.key, std::move(values), sqlite3_column_int64(row, nkeys));
  } else {
    // Fewer entries than asked: to the end in that direction.
    cursor_.past(d);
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
  cursor_.on(key, key_values(key), current_);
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
  cursor_.on(0, {}, current_);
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
  const Err e = store_.write(id_, [&]() -> Err {
    Use use(st);
    bind_record(use.get());
    const int rc = sqlite3_step(use.get());
    if (rc != SQLITE_DONE) return from_sqlite(rc);
    added = sqlite3_last_insert_rowid(store_.db());
    return Err::None;
  });
  if (e != Err::None) return fail(e);
  current_ = added;
  cursor_.on(cursor_.key, key_values(cursor_.key), current_);
  return succeed();
}

bool SqliteRecordFile::add_as(RecNo n) {
  drop_ahead();
  if (!open_) return fail(Err::FileNotOpen);
  const Statement& st = statement(7001, [&] {
    std::string cols = "recno", marks = "?";
    for (std::size_t f = 0; f < layout_.fields.size(); ++f) {
      for (int e = 0; e < layout_.fields[f].count; ++e) {
        cols += ", " + quoted(layout_.column(static_cast<int>(f), e));
        marks += ", ?";
      }
    }
    return fmt::format("INSERT INTO {} ({}) VALUES ({})", table(), cols, marks);
  });
  if (!st.ok()) return fail_sqlite(st.prepare_rc());
  const Err e = store_.write(id_, [&]() -> Err {
    Use use(st);
    sqlite3_bind_int64(use.get(), 1, n);
    bind_record(use.get(), 2);
    return from_sqlite(sqlite3_step(use.get()));
  });
  if (e != Err::None) return fail(e);
  current_ = n;
  cursor_.on(cursor_.key, key_values(cursor_.key), current_);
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
  const Err e = store_.write(id_, [&]() -> Err {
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
  cursor_.on(cursor_.key, key_values(cursor_.key), current_);
  return succeed();
}

bool SqliteRecordFile::erase() {
  drop_ahead();
  if (!open_) return fail(Err::FileNotOpen);
  if (current_ == 0) return fail(Err::NotAvailable);
  const Statement& st = statement(9000, [&] { return fmt::format("DELETE FROM {} WHERE recno = ?", table()); });
  if (!st.ok()) return fail_sqlite(st.prepare_rc());
  const Err e = store_.write(id_, [&]() -> Err {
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
  const Err e = store_.write(id_, [&]() -> Err {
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
  lock_in_transaction_ = store_.in_transaction();
  return succeed();
}

Err SqliteRecordFile::wait_free(RecNo r) {
  const Err e = open_ ? store_.wait_free(id_, r) : Err::FileNotOpen;
  if (e == Err::None) {
    succeed();
  } else {
    fail(e);
  }
  return e;
}

void SqliteRecordFile::unlock() {
  if (locked_) {
    store_.drop_hold(id_, 0);
    locked_ = false;
  }
}

Duplicate SqliteRecordFile::duplicate(int key, RecNo self) {
  auto failed = [&](Err e) {
    fail(e == Err::None ? Err::StoreError : e);
    return Duplicate::Failed;
  };
  if (!open_) return failed(Err::FileNotOpen);
  if (key < 1 || key > static_cast<int>(layout_.keys.size())) return failed(Err::StoreError);
  if (layout_.keys[static_cast<std::size_t>(key - 1)].uniqueness != Uniqueness::Unique) {
    succeed();
    return Duplicate::No;
  }
  const Statement& st = statement(10000 + key, [&] {
    std::string where;
    for (int f : layout_.keys[static_cast<std::size_t>(key - 1)].fields) {
      where += quoted(layout_.fields[static_cast<std::size_t>(f)].name) + " = ? AND ";
    }
    return fmt::format("SELECT 1 FROM {} WHERE {}recno <> ? LIMIT 1", table(), where);
  });
  if (!st.ok()) return failed(from_sqlite(st.prepare_rc()));
  Use use(st);
  int i = 1;
  for (const auto& v : key_values(key)) bind_value(use.get(), i++, v);
  sqlite3_bind_int64(use.get(), i, self);
  const int rc = sqlite3_step(use.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failed(from_sqlite(rc));
  succeed();
  return rc == SQLITE_ROW ? Duplicate::Yes : Duplicate::No;
}

Duplicate SqliteRecordFile::duplicate_any(RecNo self) {
  for (int k = 1; k <= static_cast<int>(layout_.keys.size()); ++k) {
    if (const Duplicate d = duplicate(k, self); d != Duplicate::No) return d;
  }
  return Duplicate::No;
}

// ============================================================================================
// The station's connection.

namespace {

// How often a station tells the others it still runs, and how long a waiting station sleeps
// between looks at the hold it waits for.
constexpr std::int64_t kHeartbeatMs = 10'000;
constexpr std::int64_t kWaitStepMs = 100;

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
// The columns of a station, in the order read_station reads them.
constexpr const char* kStationColumns = "id, host, pid, started, heartbeat, process_start";

// Errors reading the control file that mean it is not one (damaged, or another kind of file).
Err control_error(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_ERROR:  // a statement over tables it lacks
      return Err::NotAControlFile;
    default: return from_sqlite(rc);
  }
}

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
    : folder_(std::move(folder)),
      clock_(clock),
      options_(std::move(options)),
      host_(host_name()),
      process_start_(process_start(::getpid())) {
  for (int i = 0; i < kFileCount; ++i) {
    files_[static_cast<std::size_t>(i)] = std::make_unique<SqliteRecordFile>(*this, static_cast<FileId>(i));
  }
  connect_error_ = connect();
}

SqliteStore::~SqliteStore() {
  if (db_ == nullptr) return;
  if (depth_ > 0) exec("ROLLBACK");
  depth_ = 0;
  // The files are closed without detaching them one by one: closing the connection does that.
  for (auto& f : files_) {
    if (f->is_open()) f->closed();
  }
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

Err SqliteStore::exec(const char* sql) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  return from_sqlite(rc);
}

void SqliteStore::set_busy_timeout() {
  if (db_ == nullptr) return;
  const std::int64_t ms = options_.busy_timeout_ms > 0 ? options_.busy_timeout_ms : hold_timeout_ms_;
  sqlite3_busy_timeout(db_, static_cast<int>(ms));
}

void SqliteStore::disconnect() {
  for (sqlite3_stmt** s : {&take_hold_stmt_, &drop_hold_stmt_, &blockers_stmt_, &station_stmt_, &heartbeat_stmt_}) {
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
    // transaction over several files stays atomic through their own journals). Locking mode
    // NORMAL without a schema name holds for every file attached later too.
    rc = sqlite3_exec(db_, "PRAGMA locking_mode=NORMAL; PRAGMA main.journal_mode=TRUNCATE; PRAGMA main.synchronous=OFF;",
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
  return *fresh || (ours == 3 && others == 0) ? Err::None : Err::NotAControlFile;
}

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
    return pid_alive(s.pid) && (s.process_start == 0 || process_start(s.pid) == s.process_start);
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
  {
    Statement s(db_, fmt::format("SELECT {} FROM main.stations", kStationColumns));
    if (!s.ok()) return fail(control_error(s.prepare_rc()));
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
      if (const StationRow row = read_station(s.get()); !running(row)) ended.push_back(row.id);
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
  started_ms_ = clock_.now_ms();
  {
    Statement reg(db_, "INSERT INTO main.stations (host, pid, started, heartbeat, process_start) VALUES (?1, ?2, ?3, ?3, ?4)");
    if (!reg.ok()) return fail(control_error(reg.prepare_rc()));
    sqlite3_bind_text(reg.get(), 1, host_.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(reg.get(), 2, ::getpid());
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

Err SqliteStore::remake_control() {
  if (connect_error_ != Err::NotAControlFile) return Err::StoreError;
  disconnect();
  const std::string path = folder_ + "/" + kControlFileName;
  // Set aside under the first free name, never over an earlier one.
  std::string aside;
  for (int n = 1; n < 100 && aside.empty(); ++n) {
    const std::string name = path + ".BAD" + (n == 1 ? "" : std::to_string(n));
    if (::access(name.c_str(), F_OK) != 0 && ::access((name + "-journal").c_str(), F_OK) != 0) aside = name;
  }
  if (aside.empty()) return connect_error_ = Err::AccessDenied;
  if (::rename(path.c_str(), aside.c_str()) != 0 && errno != ENOENT) return connect_error_ = access_error(errno);
  // Its journal goes with it: left beside the new control file it would be played back into it.
  const std::string journal = path + "-journal";
  if (::rename(journal.c_str(), (aside + "-journal").c_str()) != 0 && errno != ENOENT) {
    return connect_error_ = access_error(errno);
  }
  connect_error_ = connect();
  return connect_error_;
}

Err SqliteStore::connect_again() {
  if (connect_error_ == Err::None) return Err::None;
  disconnect();
  connect_error_ = connect();
  return connect_error_;
}

std::string SqliteStore::description() const {
  std::error_code ec;
  const auto where = std::filesystem::absolute(folder_, ec).lexically_normal();
  return "files in " + (ec ? folder_ : where.string());
}

void SqliteStore::bind(FileId file, void* buffer) {
  files_[static_cast<std::size_t>(file)]->set_buffer(buffer);
}

RecordFile& SqliteStore::file(FileId file) { return *files_[static_cast<std::size_t>(file)]; }

Err SqliteStore::attach(FileId file) {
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
    const std::string pragmas = fmt::format(
        "PRAGMA {0}.journal_mode=DELETE; PRAGMA {0}.synchronous=FULL;", quoted(name));
    e = exec(pragmas.c_str());
  }
  if (e != Err::None) detach(file);
  return e;
}

void SqliteStore::detach(FileId file) {
  char* sql = sqlite3_mprintf("DETACH DATABASE %Q", layout_of(file).file);
  sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  sqlite3_free(sql);
}

// The table and every key must stand as create_data_file defined them. SQLite keeps each
// definition as it was written, without the schema name; one read of the file's schema table
// compares them all. Other tables (records set aside by a rebuild) may stand beside them.
Err SqliteStore::check_schema(FileId file) {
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
  return keys == l.keys.size() ? Err::None : Err::KeyFileMustBeRebuilt;
}

// A file of the layout's first version gains the fields added since: their columns are
// appended in one transaction, blank or zero in every record, and the table then stands as
// create_data_file makes it today (SQLite appends each column's definition to the table's).
// A station of an older program reads and writes the columns it knows by name, but would copy
// records between the candidate files without the new ones: the upgrade is made only while no
// other station runs (UpgradeWaits). Any other table is WrongLayout.
Err SqliteStore::check_or_upgrade(FileId file) {
  const Err e = check_schema(file);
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
  return check_schema(file);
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
  if (f.is_open()) return result(Err::None);
  if (const Err e = attach(file); e != Err::None) return result(e);
  Err e = check_or_upgrade(file);
  // Records and keys are checked in full only when the last run did not end cleanly; a file
  // that was closed cleanly is as its last commit left it.
  if (e == Err::None && previous_run_unclean()) e = run_check(db_, quoted(layout_of(file).file), "integrity_check");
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
  if (const Err e = exec("COMMIT"); e != Err::None) return fail(e);
  return r;
}

RebuildResult SqliteStore::rebuild(FileId file) {
  if (depth_ > 0) return RebuildResult{last_error_ = Err::StoreError, 0};
  if (files_[static_cast<std::size_t>(file)]->is_open()) close(file);
  if (const Err e = attach(file); e != Err::None) return RebuildResult{last_error_ = e, 0};
  const RebuildResult r = rebuild_keys(file);
  detach(file);
  last_error_ = r.error;
  return r;
}

Err SqliteStore::check_fully(FileId file) {
  if (files_[static_cast<std::size_t>(file)]->is_open()) close(file);
  if (const Err e = attach(file); e != Err::None) return last_error_ = e;
  Err e = check_or_upgrade(file);
  if (e == Err::None) e = run_check(db_, quoted(layout_of(file).file), "integrity_check");
  detach(file);
  return last_error_ = e;
}

PackResult SqliteStore::pack(FileId file) {
  PackResult r;
  auto done = [&](Err e) {
    r.error = last_error_ = e;
    return r;
  };
  // VACUUM cannot run inside a transaction.
  if (depth_ > 0) return done(Err::StoreError);
  if (files_[static_cast<std::size_t>(file)]->is_open()) close(file);
  if (const Err e = attach(file); e != Err::None) return done(e);
  const std::string schema = quoted(layout_of(file).file);
  Err e = check_or_upgrade(file);
  if (e != Err::None && e != Err::KeyFileMustBeRebuilt) {
    detach(file);
    return done(e);
  }
  bool rebuild_needed = e == Err::KeyFileMustBeRebuilt;
  // Under the file lock other stations neither write the file nor lock it; their holds stay
  // good, since no record number changes.
  if (e = take_hold(file, 0, Wait::Yes); e != Err::None) {
    detach(file);
    return done(e == Err::HeldByOther ? Err::LockedByOther : e);
  }
  packing_ = true;
  // One check over records and keys. VACUUM copies each key's entries as they stand, so a
  // damaged key is rebuilt from the records before.
  e = run_check(db_, schema, "integrity_check");
  if (e == Err::KeyFileMustBeRebuilt) {
    rebuild_needed = true;
    e = Err::None;
  }
  if (e == Err::None && rebuild_needed) {
    const RebuildResult k = rebuild_keys(file);
    e = k.error;
    r.keys_rebuilt = e == Err::None;
    r.duplicates_set_aside = k.duplicates_set_aside;
  }
  if (e == Err::None) e = exec(fmt::format("VACUUM {}", schema).c_str());
  drop_hold(file, 0);
  packing_ = false;
  detach(file);
  return done(e);
}

Err SqliteStore::begin() {
  if (depth_++ > 0) return Err::None;
  unlocked_ = 0;
  const Err e = exec("BEGIN IMMEDIATE");
  if (e != Err::None) depth_ = 0;
  last_error_ = e;
  return e;
}

Err SqliteStore::commit() {
  if (depth_ == 0) return Err::None;
  if (--depth_ > 0) return Err::None;
  // Holds taken inside the transaction end with it.
  depth_ = 1;
  for (auto& f : files_) f->transaction_ending();
  depth_ = 0;
  Err e = exec("COMMIT");
  if (e != Err::None) {
    exec("ROLLBACK");
    for (auto& f : files_) f->transaction_rolled_back();
  }
  last_error_ = e;
  return e;
}

void SqliteStore::rollback() {
  if (depth_ == 0) return;
  depth_ = 0;
  exec("ROLLBACK");
  for (auto& f : files_) f->transaction_rolled_back();
}

void SqliteStore::set_hold_timeout(int ticks_times_ten) {
  hold_timeout_ms_ = static_cast<std::int64_t>(ticks_times_ten) * 10 * 1000 * 10 / 182;
  set_busy_timeout();
}

bool SqliteStore::holding() const {
  if (packing_) return true;
  for (const auto& f : files_) {
    if (f->holding()) return true;
  }
  return false;
}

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

void SqliteStore::heartbeat() {
  if (db_ == nullptr || station_ == 0 || depth_ > 0) return;
  const std::int64_t now = clock_.now_ms();
  if (now >= last_heartbeat_ms_ && now - last_heartbeat_ms_ < kHeartbeatMs) return;
  if (heartbeat_stmt_ == nullptr) {
    // The row comes back when another station took this one for ended and cleared it.
    sqlite3_prepare_v3(db_,
                       "INSERT INTO main.stations (id, host, pid, started, heartbeat, process_start) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
                       "ON CONFLICT (id) DO UPDATE SET heartbeat = excluded.heartbeat",
                       -1, SQLITE_PREPARE_PERSISTENT, &heartbeat_stmt_, nullptr);
  }
  if (heartbeat_stmt_ == nullptr) return;
  sqlite3_stmt* s = heartbeat_stmt_;
  sqlite3_bind_int64(s, 1, station_);
  sqlite3_bind_text(s, 2, host_.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(s, 3, ::getpid());
  sqlite3_bind_int64(s, 4, started_ms_);
  sqlite3_bind_int64(s, 5, now);
  sqlite3_bind_int64(s, 6, process_start_);
  // Never waits: while another station writes, the heartbeat is left for the next call.
  sqlite3_busy_timeout(db_, 0);
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  set_busy_timeout();
  if (rc == SQLITE_DONE) last_heartbeat_ms_ = now;
}

Err SqliteStore::take_hold(FileId file, RecNo recno, Wait wait) {
  if (db_ == nullptr) return Err::StoreError;
  const char* name = layout_of(file).file;
  if (take_hold_stmt_ == nullptr) {
    // Free, ours, older than the time-out, or stamped in the future: ours now. A record hold is
    // refused too while another station has the file locked.
    sqlite3_prepare_v3(db_,
                       "INSERT INTO main.holds (file, recno, station, taken) "
                       "SELECT ?1, ?2, ?3, ?4 WHERE ?2 = 0 OR NOT EXISTS (SELECT 1 FROM main.holds WHERE file = ?1 "
                       "AND recno = 0 AND station <> ?3 AND taken >= ?5 AND taken <= ?4) "
                       "ON CONFLICT (file, recno) DO UPDATE SET station = excluded.station, taken = excluded.taken "
                       "WHERE holds.station = excluded.station OR holds.taken < ?5 OR holds.taken > ?4",
                       -1, SQLITE_PREPARE_PERSISTENT, &take_hold_stmt_, nullptr);
  }
  if (take_hold_stmt_ == nullptr) return Err::StoreError;
  const std::int64_t give_up = clock_.now_ms() + 2 * hold_timeout_ms_;
  for (;;) {
    const std::int64_t now = clock_.now_ms();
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
    // Held by another station: cleared when that station has ended; otherwise waited for
    // where waiting is allowed, or refused.
    const bool may_wait = wait == Wait::Yes && depth_ == 0 && now < give_up;
    const Err e = settle(file, recno, may_wait ? give_up : now);
    if (e != Err::None) return e == Err::LockedByOther ? Err::HeldByOther : e;
  }
}

void SqliteStore::drop_hold(FileId file, RecNo recno) {
  if (db_ == nullptr) return;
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

Err SqliteStore::wait_free(FileId file, RecNo recno) {
  const std::int64_t now = clock_.now_ms();
  return settle(file, recno, depth_ == 0 ? now + 2 * hold_timeout_ms_ : now);
}

Err SqliteStore::settle(FileId file, RecNo recno, std::int64_t wait_until) {
  if (db_ == nullptr) return Err::StoreError;
  std::vector<std::int64_t> ids;
  for (;;) {
    if (const Err e = blockers(file, recno, &ids); e != Err::None) return e;
    bool blocked = false;
    for (std::int64_t id : ids) {
      bool runs = false;
      if (const Err e = station_running(id, &runs); e != Err::None) return e;
      if (runs) {
        blocked = true;
      } else if (const Err e = clear_station(id); e != Err::None) {
        return e;
      }
    }
    if (!blocked) return Err::None;
    if (clock_.now_ms() >= wait_until) return recno == 0 ? Err::LockedByOther : Err::HeldByOther;
    heartbeat();
    clock_.sleep_ms(kWaitStepMs);
  }
}

Err SqliteStore::blockers(FileId file, RecNo recno, std::vector<std::int64_t>* ids) {
  ids->clear();
  if (blockers_stmt_ == nullptr) {
    sqlite3_prepare_v3(db_,
                       "SELECT station FROM main.holds WHERE file = ?1 AND recno IN (?2, 0) AND station <> ?3 "
                       "AND taken >= ?4 AND taken <= ?5",
                       -1, SQLITE_PREPARE_PERSISTENT, &blockers_stmt_, nullptr);
  }
  sqlite3_stmt* s = blockers_stmt_;
  if (s == nullptr) return Err::StoreError;
  const std::int64_t now = clock_.now_ms();
  sqlite3_bind_text(s, 1, layout_of(file).file, -1, SQLITE_STATIC);
  sqlite3_bind_int64(s, 2, recno);
  sqlite3_bind_int64(s, 3, station_);
  sqlite3_bind_int64(s, 4, now - hold_timeout_ms_);
  sqlite3_bind_int64(s, 5, now);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) ids->push_back(sqlite3_column_int64(s, 0));
  sqlite3_reset(s);
  return rc == SQLITE_DONE ? Err::None : from_sqlite(rc);
}

Err SqliteStore::station_running(std::int64_t id, bool* yes) {
  if (station_stmt_ == nullptr) {
    const std::string sql = fmt::format("SELECT {} FROM main.stations WHERE id = ?", kStationColumns);
    sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &station_stmt_, nullptr);
  }
  sqlite3_stmt* s = station_stmt_;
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
  std::string sql = "PRAGMA journal_mode=DELETE; BEGIN; " + create_table_sql(l, "main") + ";";
  for (int k = 1; k <= static_cast<int>(l.keys.size()); ++k) sql += create_index_sql(l, "main", k) + ";";
  sql += "COMMIT;";
  rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close_v2(db);
  return from_sqlite(rc);
}

}  // namespace koba::store
