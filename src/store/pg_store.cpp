#include "store/pg_store.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <utility>

#include <fmt/format.h>

#include "platform/processes.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "store/backend_module.h"

namespace koba::store {

Err from_sqlstate(const char* state) {
  if (state == nullptr || std::strlen(state) != 5) return Err::StoreError;
  const std::string_view s(state, 5);
  const std::string_view cls = s.substr(0, 2);
  if (s == "23505") return Err::DuplicateKey;
  if (s == "55P03" || s == "57014") return Err::Busy;  // a lock not had in time; a cancelled wait
  // Two steps waiting for each other, one rolled back: as a hold refused, the step runs again.
  if (s == "40P01" || s == "40001") return Err::HeldByOther;
  if (s == "42P01") return Err::FileNotFound;
  if (s == "42703" || s == "42804") return Err::WrongLayout;
  if (s == "42501" || s == "25006") return Err::AccessDenied;
  if (cls == "53") return Err::DiskFull;
  if (s == "58030") return Err::IoError;
  if (s == "XX001") return Err::Damaged;
  if (s == "XX002") return Err::KeyFileMustBeRebuilt;
  if (cls == "08" || s == "57P01" || s == "57P02" || s == "57P03") return Err::ConnectionLost;
  return Err::StoreError;
}

std::string reason_in(const std::string& words) {
  std::string_view s(words);
  s = s.substr(0, s.find('\n'));
  constexpr std::string_view kFailed = "failed: ";
  if (const std::size_t at = s.rfind(kFailed); at != std::string_view::npos) s.remove_prefix(at + kFailed.size());
  for (std::string_view severity : {"FATAL:  ", "ERROR:  "}) {
    if (s.substr(0, severity.size()) == severity) s.remove_prefix(severity.size());
  }
  return std::string(platform::trim(s, " \t\r"));
}

bool unverified_remote(const std::string& host, const std::string& hostaddr, const std::string& sslmode) {
  if (sslmode == "verify-full") return false;
  if (host.empty() || host.front() == '/' || host.front() == '@' || host == "localhost") return false;
  const std::string& address = hostaddr.empty() ? host : hostaddr;
  return !(address.rfind("127.", 0) == 0 || address == "::1");
}

// ---- results ----

PgRows& PgRows::operator=(PgRows&& o) noexcept {
  if (this != &o) {
    PQclear(r_);
    r_ = o.r_;
    o.r_ = nullptr;
  }
  return *this;
}
PgRows::~PgRows() { PQclear(r_); }
int PgRows::rows() const { return r_ != nullptr ? PQntuples(r_) : 0; }
const char* PgRows::text(int row, int col) const { return PQgetvalue(r_, row, col); }
int PgRows::length(int row, int col) const { return PQgetlength(r_, row, col); }
bool PgRows::null(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
std::int64_t PgRows::integer(int row, int col) const { return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }
std::string PgRows::command() const { return r_ != nullptr ? PQcmdStatus(r_) : ""; }
long PgRows::affected() const {
  const char* n = r_ != nullptr ? PQcmdTuples(r_) : "";
  return *n != '\0' ? std::strtol(n, nullptr, 10) : 0;
}

namespace {

// ---- names and definitions ----

std::string quoted(const std::string& name) { return "\"" + name + "\""; }
std::string table_name(FileId file) { return platform::lower(layout_of(file).file); }
std::string column_name(const Layout& l, int field, int entry) { return platform::lower(l.column(field, entry)); }
std::string index_name(FileId file, int key) { return fmt::format("{}_key{}", table_name(file), key); }

const char* column_type(FieldKind kind) {
  switch (kind) {
    case FieldKind::Text:
    case FieldKind::Memo: return "text";
    case FieldKind::Byte:
    case FieldKind::Short: return "smallint";
    case FieldKind::Long: return "integer";
    case FieldKind::Phone: return "bigint";
    case FieldKind::Real: return "double precision";
  }
  return "text";
}

const FieldDesc& key_field(const Layout& l, int key, std::size_t i) {
  return l.fields[static_cast<std::size_t>(l.keys[static_cast<std::size_t>(key - 1)].fields[i])];
}
std::size_t key_size(const Layout& l, int key) { return l.keys[static_cast<std::size_t>(key - 1)].fields.size(); }
bool key_unique(const Layout& l, int key) {
  return l.keys[static_cast<std::size_t>(key - 1)].uniqueness == Uniqueness::Unique;
}

// A key component as the index holds it: names and cities by their lower-case form.
std::string key_expression(const FieldDesc& f) {
  const std::string col = quoted(platform::lower(f.name));
  return f.collation == Collation::NoCase ? "lower(" + col + ")" : col;
}
// A parameter compared with a key component.
std::string key_parameter(const FieldDesc& f, int n) {
  const std::string p = fmt::format("${}::{}", n, column_type(f.kind));
  if (f.kind == FieldKind::Text && f.collation == Collation::NoCase) return "lower(" + p + " COLLATE \"C\")";
  if (f.kind == FieldKind::Text) return p + " COLLATE \"C\"";
  return p;
}

std::string create_table_sql(FileId file) {
  const Layout& l = layout_of(file);
  std::string sql = fmt::format("CREATE TABLE {} (recno bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY",
                                quoted(table_name(file)));
  for (std::size_t f = 0; f < l.fields.size(); ++f) {
    const FieldDesc& d = l.fields[f];
    const bool text = d.kind == FieldKind::Text || d.kind == FieldKind::Memo;
    for (int e = 0; e < d.count; ++e) {
      sql += fmt::format(", {} {}{} NOT NULL DEFAULT {}", quoted(column_name(l, static_cast<int>(f), e)),
                         column_type(d.kind), text ? " COLLATE \"C\"" : "", text ? "''" : "0");
    }
  }
  return sql + ")";
}

// The components of a key's index: unique keys over their fields alone (so that the index is
// the uniqueness rule), the others with the record number, so that a keyset step over equal
// values walks the index too.
std::vector<std::string> index_columns(FileId file, int key) {
  const Layout& l = layout_of(file);
  std::vector<std::string> cols;
  for (std::size_t i = 0; i < key_size(l, key); ++i) cols.push_back(key_expression(key_field(l, key, i)));
  if (!key_unique(l, key)) cols.emplace_back("recno");
  return cols;
}

std::string create_index_sql(FileId file, int key) {
  std::string cols;
  for (const auto& c : index_columns(file, key)) cols += (cols.empty() ? "" : ", ") + c;
  return fmt::format("CREATE {}INDEX {} ON {} ({})", key_unique(layout_of(file), key) ? "UNIQUE " : "",
                     quoted(index_name(file, key)), quoted(table_name(file)), cols);
}

// The control tables. Schema 1.
constexpr const char* kControlSchema = "1";
constexpr const char* kControlTables =
    "CREATE TABLE IF NOT EXISTS koba_control (name text PRIMARY KEY, value text NOT NULL);"
    "CREATE TABLE IF NOT EXISTS koba_stations (id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
    " host text NOT NULL, pid bigint NOT NULL, started bigint NOT NULL, heartbeat bigint NOT NULL,"
    " backend integer NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS koba_holds (file text NOT NULL, recno bigint NOT NULL, station bigint NOT NULL,"
    " taken bigint NOT NULL, PRIMARY KEY (file, recno));"
    "CREATE INDEX IF NOT EXISTS koba_holds_station ON koba_holds (station);"
    "INSERT INTO koba_control VALUES ('schema', '1') ON CONFLICT DO NOTHING;";
constexpr const char* kControlTableNames[] = {"koba_control", "koba_stations", "koba_holds"};
// Each table's record count, one row per table: what every add and delete already writes
// changes it in the same transaction, so that counting never reads the records. It keeps data
// (unlike the control tables, it is never set aside), and is made where a database lacks it.
constexpr const char* kCountsTable = "CREATE TABLE IF NOT EXISTS koba_counts (file text PRIMARY KEY, records bigint NOT NULL);";

// Advisory lock keys (two 32-bit halves): one per running station (held by its connection for
// as long as it lives), and per file the key that writers share and a station taking the file
// lock has alone.
constexpr int kStationKey = kPgStationLockKey;
constexpr int kWriterKeyBase = 0x4B4F4210;  // + the file's number
constexpr int kSetupKey = 0x4B4F4220;       // making the control tables

// How long without a heartbeat a station whose connection still stands (its machine gone, the
// server not yet aware) counts as ended; how far in the future a hold may be stamped before it
// counts as stale (the stations' clocks are set by the server's at connect); the pause between
// tries to connect while the server cannot be reached, and between looks at a commit whose
// answer was lost.
constexpr std::int64_t kGoneAfterMs = 180'000;
constexpr std::int64_t kFutureSlackMs = 5'000;
constexpr std::int64_t kReconnectPauseMs = 3'000;
// A wait for the server is told a tenth of a second at a time; one try to connect gives up
// after the connect time-out.
constexpr std::int64_t kWaitSliceMs = 100;
constexpr std::int64_t kConnectTimeoutMs = 10'000;
// How long a commit in doubt found still open on the server is given to finish before its
// server process is ended.
constexpr std::int64_t kCommitGraceMs = 1'000;

// ---- values ----

// Text as PostgreSQL takes it: UTF-8 without NUL (a NUL becomes a blank). A record's text is
// UTF-8 already; a byte of a value that is not is taken as Latin-1, as a record's text takes it.
void append_text(std::string& out, std::string_view text) {
  const std::size_t from = out.size();
  if (platform::is_utf8(text)) {
    out += text;
  } else {
    out += platform::as_utf8(text);
  }
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), '\0', ' ');
}

// A value as the server takes it: text.
std::string value_text(const Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return fmt::format("{}", *d);
  const auto& t = std::get<std::string>(v);
  std::string out;
  out.reserve(t.size());
  append_text(out, t);
  return out;
}

// A column's text into the record image; false when it does not fit the field.
bool store_text(const FieldDesc& f, unsigned char* p, const char* text, std::size_t length) {
  if (f.kind == FieldKind::Text || f.kind == FieldKind::Memo) return TextEntry::assign(p, f.width, std::string_view(text, length));
  if (f.kind == FieldKind::Real) {
    const double v = std::strtod(text, nullptr);
    std::memcpy(p, &v, sizeof v);
    return true;
  }
  const std::int64_t v = std::strtoll(text, nullptr, 10);
  switch (f.kind) {
    case FieldKind::Byte: *p = static_cast<std::uint8_t>(v); break;
    case FieldKind::Short: {
      const auto n = static_cast<std::int16_t>(v);
      std::memcpy(p, &n, sizeof n);
      break;
    }
    case FieldKind::Long: {
      const auto n = static_cast<std::int32_t>(v);
      std::memcpy(p, &n, sizeof n);
      break;
    }
    default: std::memcpy(p, &v, sizeof v); break;
  }
  return number_fits(f.kind, v);
}


// libpq's notices ("relation exists, skipping") are not the operator's business.
void quiet(void*, const PGresult*) {}

}  // namespace

namespace {

// A statement of a record file: parameters gathered as text and sent with it; every row of the
// answer comes at once and is read from it in turn.
class PgPrepared final : public Prepared {
 public:
  PgPrepared(PgStore& store, std::string sql, Op op)
      : store_(store),
        statement_{std::move(sql), {}, -1},
        // Reads outside a transaction are tried again on a new connection when the old one is found lost.
        retry_(op == Op::Insert || op == Op::InsertAs || op == Op::Update || op == Op::Delete || op == Op::DeleteAll
                   ? Retry::No
                   : Retry::IfLost),
        insert_(op == Op::Insert || op == Op::InsertAs) {}

  [[nodiscard]] Err ready() const override { return Err::None; }  // prepared as it first runs
  void bind(std::int64_t v) override { params_.push_back(std::to_string(v)); }
  void bind(const Value& v) override { params_.push_back(value_text(v)); }
  // Text goes without its trailing blanks, straight from the record.
  void bind_record(const Layout& l, const void* record) override {
    for_each_entry(l, record, [&](const FieldDesc& f, int, const unsigned char* p) {
      if (f.kind != FieldKind::Text && f.kind != FieldKind::Memo) return bind(field_value(f, p));
      const std::string_view stored = TextEntry::text(p);
      std::string& text = params_.emplace_back();
      text.reserve(stored.size());
      append_text(text, stored);
    });
  }
  [[nodiscard]] Err run() override {
    row_ = 0;
    if (const Err e = store_.run(statement_, params_, &rows_, retry_); e != Err::None) return e;
    // An insert that a unique key refuses adds nothing and returns no row, so that the
    // transaction it runs in goes on as it would after any refused write.
    return insert_ && rows_.rows() == 0 ? Err::DuplicateKey : Err::None;
  }
  [[nodiscard]] PgStatement& statement() { return statement_; }
  [[nodiscard]] const std::vector<std::string>& params() const { return params_; }
  // The statement as one of a round trip that the store sends (a read: its rows become current).
  [[nodiscard]] PgCall call() {
    row_ = 0;
    return PgCall{&statement_, nullptr, &params_, &rows_};
  }
  [[nodiscard]] bool row() const override { return row_ < rows_.rows(); }
  void next_row() override { ++row_; }
  [[nodiscard]] std::int64_t integer(int column) const override { return rows_.integer(row_, column); }
  [[nodiscard]] Value value(int column) const override {
    return std::string(rows_.text(row_, column), static_cast<std::size_t>(rows_.length(row_, column)));
  }
  void read_record(const Layout& l, void* record, std::vector<Misfit>& misfits) const override {
    int col = 1;
    for_each_entry(l, record, [&](const FieldDesc& f, int e, const unsigned char* p) {
      const char* text = rows_.text(row_, col);
      const auto length = static_cast<std::size_t>(rows_.length(row_, col));
      if (!store_text(f, const_cast<unsigned char*>(p), text, length)) misfits.push_back(misfit(f, e, std::string(text, length)));
      ++col;
    });
  }
  [[nodiscard]] long changed() const override { return rows_.affected(); }
  [[nodiscard]] RecNo inserted() const override { return rows_.integer(0, 0); }
  void reset() override {
    params_.clear();
    rows_ = PgRows();
    row_ = 0;
  }

 private:
  PgStore& store_;
  PgStatement statement_;
  Retry retry_;
  bool insert_;
  std::vector<std::string> params_;
  PgRows rows_;
  int row_ = 0;
};

// The SQL of each statement kind of a file's table. Parameters are numbered in binding order.
class StatementText {
 public:
  explicit StatementText(FileId file) : l_(layout_of(file)), table_(PgStore::table(file)), name_(table_name(file)) {}

  [[nodiscard]] std::string of(const StatementKind& k) const {
    switch (k.op) {
      case Op::Step: return sequence(k, select_list(), "LIMIT 2");
      case Op::StepAhead: return sequence(k, select_list(), fmt::format("LIMIT {}", k.rows));
      case Op::More: return sequence(k, "1", "LIMIT 1");
      case Op::Skip: {
        std::string what;
        if (k.key > 0) {
          for (std::size_t i = 0; i < key_size(l_, k.key); ++i) what += quoted(platform::lower(key_field(l_, k.key, i).name)) + ", ";
        }
        return sequence(k, what + "recno", fmt::format("LIMIT 1 OFFSET ${}::bigint", after_place(k)));
      }
      case Op::Get:
        return fmt::format("SELECT {} FROM {} WHERE {} ORDER BY recno LIMIT 1", select_list(), table_, key_equals(k.key));
      case Op::GetRecno: return fmt::format("SELECT {} FROM {} WHERE recno = $1::bigint", select_list(), table_);
      case Op::Count: return fmt::format("SELECT count(*) FROM {}", table_);
      case Op::Insert:
        return fmt::format("INSERT INTO {} ({}) VALUES ({}) ON CONFLICT DO NOTHING RETURNING recno", table_, columns(),
                           parameters(1));
      case Op::InsertAs:
        // A record copied with its number: later adds are numbered after it.
        return fmt::format(
            "WITH added AS (INSERT INTO {0} (recno, {1}) VALUES ($1::bigint, {2}) ON CONFLICT DO NOTHING RETURNING recno) "
            "SELECT recno, setval(pg_get_serial_sequence('{0}', 'recno'), greatest(recno, "
            "(SELECT max(recno) FROM {0}))) FROM added",
            table_, columns(), parameters(2));
      case Op::Update: {
        std::string sets;
        int n = 1;
        for_each_column([&](const std::string& c) { sets += fmt::format("{}{} = ${}", sets.empty() ? "" : ", ", quoted(c), n++); });
        return fmt::format("UPDATE {} SET {} WHERE recno = ${}::bigint", table_, sets, n);
      }
      case Op::Delete: return fmt::format("DELETE FROM {} WHERE recno = $1::bigint", table_);
      case Op::DeleteAll: return fmt::format("DELETE FROM {}", table_);
      case Op::Duplicate:
        return fmt::format("SELECT 1 FROM {} WHERE {} AND recno <> ${}::bigint LIMIT 1", table_, key_equals(k.key),
                           key_size(l_, k.key) + 1);
      case Op::HoldKey: {
        // As the station's hold of a record (see PgStore::take_statement), of the record the
        // key values find.
        const std::size_t n = key_size(l_, k.key);
        return fmt::format(
            "INSERT INTO koba_holds (file, recno, station, taken) SELECT '{0}', r.recno, ${2}::bigint, ${3}::bigint "
            "FROM (SELECT recno FROM {1} WHERE {6} ORDER BY recno LIMIT 1) r WHERE NOT EXISTS (SELECT 1 FROM koba_holds "
            "WHERE file = '{0}' AND recno = 0 AND station <> ${2}::bigint AND taken >= ${4}::bigint AND taken <= ${5}::bigint) "
            "ON CONFLICT (file, recno) DO UPDATE SET station = excluded.station, taken = excluded.taken "
            "WHERE koba_holds.station = excluded.station OR koba_holds.taken < ${4}::bigint OR koba_holds.taken > ${5}::bigint "
            "RETURNING recno",
            l_.file, table_, n + 1, n + 2, n + 3, n + 4, key_equals(k.key));
      }
      case Op::KeptCount: return fmt::format("SELECT records FROM koba_counts WHERE file = '{}'", name_);
      case Op::AddToCount:
        return fmt::format("UPDATE koba_counts SET records = CASE WHEN $1::bigint <> 0 THEN 0 ELSE records END + "
                           "$2::bigint WHERE file = '{}'",
                           name_);
    }
    return {};
  }

 private:
  template <class Fn>
  void for_each_column(Fn&& fn) const {
    for (std::size_t f = 0; f < l_.fields.size(); ++f) {
      for (int e = 0; e < l_.fields[f].count; ++e) fn(column_name(l_, static_cast<int>(f), e));
    }
  }
  [[nodiscard]] std::string select_list() const {
    std::string cols = "recno";
    for_each_column([&](const std::string& c) { cols += ", " + quoted(c); });
    return cols;
  }
  [[nodiscard]] std::string columns() const {
    std::string cols;
    for_each_column([&](const std::string& c) { cols += (cols.empty() ? "" : ", ") + quoted(c); });
    return cols;
  }
  // $first, $first+1, ... for every column.
  [[nodiscard]] std::string parameters(int first) const {
    std::string marks;
    for_each_column([&](const std::string&) { marks += fmt::format("{}${}", marks.empty() ? "" : ", ", first++); });
    return marks;
  }
  [[nodiscard]] std::string key_equals(int key) const {
    std::string where;
    for (std::size_t i = 0; i < key_size(l_, key); ++i) {
      const FieldDesc& f = key_field(l_, key, i);
      where += (where.empty() ? "" : " AND ") + key_expression(f) + " = " + key_parameter(f, static_cast<int>(i) + 1);
    }
    return where;
  }
  // The number of the first parameter after a sequence's place.
  [[nodiscard]] std::size_t after_place(const StatementKind& k) const {
    return k.edge ? 1 : (k.key > 0 ? key_size(l_, k.key) : 0) + 2;
  }
  [[nodiscard]] std::string sequence(const StatementKind& k, const std::string& what, const std::string& limit) const {
    const char* desc = k.direction == keyset::Direction::Back ? " DESC" : "";
    std::string lhs, rhs, order;
    int n = 1;
    if (k.key > 0) {
      for (std::size_t i = 0; i < key_size(l_, k.key); ++i) {
        const FieldDesc& f = key_field(l_, k.key, i);
        lhs += key_expression(f) + ", ";
        rhs += key_parameter(f, n++) + ", ";
        order += key_expression(f) + desc + ", ";
      }
    }
    lhs += "recno";
    rhs += fmt::format("${}::bigint", n);
    // Entries of a unique key never tie: the record number adds nothing to their order, and left
    // out it lets the index give the order by itself.
    if (k.key == 0 || !key_unique(l_, k.key)) {
      order += std::string("recno") + desc;
    } else {
      order.resize(order.size() - 2);
    }
    if (k.edge) return fmt::format("SELECT {} FROM {} ORDER BY {} {}", what, table_, order, limit);
    return fmt::format("SELECT {} FROM {} WHERE ({}) {} ({}) ORDER BY {} {}", what, table_, lhs,
                       k.direction == keyset::Direction::Forward ? ">" : "<", rhs, order, limit);
  }

  const Layout& l_;
  std::string table_;
  std::string name_;  // the table's name as koba_counts names it
};

}  // namespace

std::string PgStore::table(FileId file) { return quoted(table_name(file)); }

std::unique_ptr<Prepared> PgStore::prepare(FileId file, const StatementKind& kind) {
  return std::make_unique<PgPrepared>(*this, StatementText(file).of(kind), kind.op);
}

// ============================================================================================
// The station's connection.

PgStore::PgStore(std::string folder, platform::Clock& clock, StoreOptions options)
    : ProtocolStore(std::move(folder), clock, std::move(options),
                    DialectTraits{.read_again_after_hold = true, .statements_end_with_file = false,
                                  .future_slack_ms = kFutureSlackMs, .limit_in_text = true, .hold_by_key = true,
                                  .defer_held_updates = true}),
      host_(platform::host_name()) {
  connect_error_ = connect();
}

PgStore::~PgStore() {
  if (conn_ == nullptr) return;
  end_files();
  if (station_ != 0 && !lost_) {
    exec(fmt::format("DELETE FROM koba_holds WHERE station = {0}; DELETE FROM koba_stations WHERE id = {0}", station_));
  }
  disconnect();
}

PgStatement& PgStore::control(const char* purpose, const std::string& sql) {
  auto it = control_.find(purpose);
  if (it == control_.end()) it = control_.emplace(purpose, PgStatement{sql, {}, -1}).first;
  return it->second;
}

Err PgStore::fail_lost() {
  lost_ = true;
  if (conn_ != nullptr && message_.empty()) message_ = PQerrorMessage(conn_);
  return Err::ConnectionLost;
}

// A failure the server reported has its SQLSTATE; one without is libpq's own, which is the
// connection failing (the server gone, the network cut), whatever the connection's status says
// yet.
Err PgStore::failure(const PGresult* r) {
  const char* state = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  if (conn_ == nullptr || PQstatus(conn_) == CONNECTION_BAD || state == nullptr) {
    if (conn_ != nullptr) message_ = PQerrorMessage(conn_);
    return fail_lost();
  }
  const char* words = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
  server_words_ = words != nullptr ? words : "";
  return from_sqlstate(state);
}

// ---- waiting for the server ----

// One operation's waiting for the server, told as one wait however many statements, tries to
// connect and pauses it takes.
class PgStore::WaitSpan {
 public:
  explicit WaitSpan(PgStore& s) : s_(s), outer_(!s.waiting_) {
    if (!outer_) return;
    s_.waiting_ = true;
    s_.waited_ms_ = 0;
    s_.wait_told_ = false;
    s_.stopped_ = false;
  }
  ~WaitSpan() {
    if (!outer_) return;
    if (s_.wait_told_) (void)s_.tell_waiting(Waiting{Waiting::For::Server, {}, s_.waited_ms_, true});
    s_.waiting_ = false;
  }
  WaitSpan(const WaitSpan&) = delete;
  WaitSpan& operator=(const WaitSpan&) = delete;

 private:
  PgStore& s_;
  bool outer_;
};

bool PgStore::tell_server_wait() {
  wait_told_ = true;
  if (!tell_waiting(Waiting{Waiting::For::Server, {}, waited_ms_, false})) stopped_ = true;
  return !stopped_;
}

void PgStore::abandon_connection(const char* why) {
  message_ = why;
  disconnect();
  lost_ = true;
  // The operations right after do not try again at once: the operator chose to stop waiting.
  next_reconnect_ms_ = clock_.now_ms() + kReconnectPauseMs;
}

bool PgStore::wait_socket(short events) {
  const int fd = PQsocket(conn_);
  if (fd < 0) return true;  // libpq tells what is wrong
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, static_cast<int>(kWaitSliceMs));
    if (n != 0) return true;  // ready, or an error for libpq to find
    waited_ms_ += kWaitSliceMs;
    if (!tell_server_wait()) {
      abandon_connection("the operator stopped waiting for the server");
      return false;
    }
  }
}

bool PgStore::pause_waiting(std::int64_t ms) {
  for (std::int64_t paused = 0; paused < ms; paused += kWaitSliceMs) {
    clock_.sleep_ms(kWaitSliceMs);
    waited_ms_ += kWaitSliceMs;
    if (!tell_server_wait()) return false;
  }
  return true;
}

bool PgStore::flush() {
  for (;;) {
    const int r = PQflush(conn_);
    if (r == 0) return true;
    // What the server sends meanwhile is taken in, so that neither side waits for the other.
    if (r < 0 || !wait_socket(POLLIN | POLLOUT) || PQconsumeInput(conn_) == 0) return false;
  }
}

bool PgStore::next_result(PGresult** r) {
  *r = nullptr;
  while (PQisBusy(conn_) != 0) {
    if (!wait_socket(POLLIN)) return false;
    if (PQconsumeInput(conn_) == 0) return false;
  }
  *r = PQgetResult(conn_);
  return true;
}

// ---- round trips ----

Err PgStore::exchange(const std::vector<PgCall>& calls) {
  auto broken = [&] {
    if (conn_ != nullptr) message_ = PQerrorMessage(conn_);
    return fail_lost();
  };
  if (PQenterPipelineMode(conn_) != 1) return broken();
  std::vector<char> parsed(calls.size(), 0);  // a statement prepared in this round trip
  std::vector<const char*> values;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const PgCall& c = calls[i];
    PgStatement* s = c.statement;
    if (options_.before_statement) options_.before_statement(PQsocket(conn_), s != nullptr ? s->sql : c.text);
    values.clear();
    if (c.params != nullptr) {
      for (const auto& v : *c.params) values.push_back(v.c_str());
    }
    int sent = 0;
    if (s != nullptr) {
      if (s->generation != generation_) {
        if (s->name.empty()) s->name = "k" + std::to_string(++prepared_);
        if (PQsendPrepare(conn_, s->name.c_str(), s->sql.c_str(), 0, nullptr) != 1) return broken();
        s->generation = generation_;  // a second use in this round trip needs no second one
        parsed[i] = 1;
      }
      sent = PQsendQueryPrepared(conn_, s->name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                 nullptr, 0);
    } else {
      sent = PQsendQueryParams(conn_, c.text, 0, nullptr, nullptr, nullptr, nullptr, 0);
    }
    if (sent != 1) return broken();
  }
  if (PQpipelineSync(conn_) != 1 || !flush()) return conn_ == nullptr ? Err::ConnectionLost : broken();
  // The answers, in order: a statement's (its preparation's first), each followed by its end;
  // after a failure the rest are aborted, up to the synchronisation point.
  Err first = Err::None;
  auto answer = [&](PgRows* rows, PgStatement* parsing) -> bool {
    PGresult* r = nullptr;
    if (!next_result(&r) || r == nullptr) return false;
    const ExecStatusType status = PQresultStatus(r);
    const bool ok = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
    if (parsing != nullptr && !ok) parsing->generation = -1;
    if (ok && rows != nullptr && parsing == nullptr) {
      *rows = PgRows(r);
    } else {
      if (!ok && status != PGRES_PIPELINE_ABORTED && first == Err::None) first = failure(r);
      PQclear(r);
    }
    if (first == Err::ConnectionLost) return false;
    PGresult* end = nullptr;
    if (!next_result(&end)) return false;
    if (end != nullptr) {  // an answer where its end should be: not a server we understand
      PQclear(end);
      return false;
    }
    return true;
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (parsed[i] != 0 && !answer(nullptr, calls[i].statement)) return conn_ == nullptr ? Err::ConnectionLost : broken();
    if (!answer(calls[i].rows, nullptr)) return conn_ == nullptr ? Err::ConnectionLost : broken();
  }
  PGresult* sync = nullptr;
  if (!next_result(&sync) || sync == nullptr) return conn_ == nullptr ? Err::ConnectionLost : broken();
  const bool synced = PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
  PQclear(sync);
  if (!synced || PQexitPipelineMode(conn_) != 1) return broken();
  return first;
}

// A reconnection while the transaction's BEGIN is still to be sent happens outside it: what
// connecting again writes (the station's row) is its own.
Err PgStore::reconnect_before_step() {
  const int depth = depth_;
  const bool pending = begin_pending_;
  std::vector<Lead> queued = std::move(leads_);
  leads_.clear();
  depth_ = 0;
  begin_pending_ = false;
  const Err e = reconnect_if_lost();
  depth_ = depth;
  begin_pending_ = pending;
  leads_ = std::move(queued);
  return e;
}

Err PgStore::round_trip(const std::vector<PgCall>& calls, Retry retry) {
  WaitSpan span(*this);
  for (int attempt = 0;; ++attempt) {
    // A round trip that begins the transaction has nothing of it on the server yet: on a
    // connection found lost it is all sent again on a new one.
    const bool opens = begin_pending_;
    if (conn_ == nullptr || lost_) {
      if (depth_ > 0 && !opens) return Err::ConnectionLost;
      if ((opens ? reconnect_before_step() : reconnect_if_lost()) != Err::None) return Err::ConnectionLost;
    }
    std::vector<Lead> sent = std::move(leads_);
    leads_.clear();
    std::vector<PgRows> answers(sent.size());
    std::vector<PgCall> all;
    all.reserve(calls.size() + sent.size() + 1);
    if (opens) all.push_back(PgCall{nullptr, "BEGIN", nullptr, nullptr});
    for (std::size_t i = 0; i < sent.size(); ++i) all.push_back(PgCall{sent[i].statement, sent[i].text, &sent[i].params, &answers[i]});
    all.insert(all.end(), calls.begin(), calls.end());
    const Err e = exchange(all);
    if (e == Err::ConnectionLost && attempt == 0 && !stopped_ && (opens || (depth_ == 0 && retry == Retry::IfLost))) {
      if (opens) leads_ = std::move(sent);
      continue;
    }
    begin_pending_ = false;
    if (e != Err::None) return e;
    // What the statements sent ahead found, now that the round trip is back.
    for (std::size_t i = 0; i < sent.size(); ++i) {
      if (!sent[i].check) continue;
      if (const Err c = sent[i].check(answers[i]); c != Err::None) {
        refused_ = c;
        return c;
      }
    }
    return Err::None;
  }
}

Err PgStore::run(PgStatement& s, const std::vector<std::string>& params, PgRows* out, Retry retry) {
  return round_trip({PgCall{&s, nullptr, &params, out}}, retry);
}

Err PgStore::exec(const std::string& sql) {
  if (conn_ == nullptr || lost_) return Err::ConnectionLost;
  WaitSpan span(*this);
  if (options_.before_statement) options_.before_statement(PQsocket(conn_), sql);
  if (PQsendQuery(conn_, sql.c_str()) != 1 || !flush()) {
    if (conn_ != nullptr) message_ = PQerrorMessage(conn_);
    return fail_lost();
  }
  Err e = Err::None;
  for (;;) {
    PGresult* r = nullptr;
    if (!next_result(&r)) return fail_lost();
    if (r == nullptr) break;
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && e == Err::None) e = failure(r);
    PQclear(r);
    if (e == Err::ConnectionLost) return e;
  }
  return e;
}

void PgStore::disconnect() {
  PQfinish(conn_);
  conn_ = nullptr;
  station_locked_ = false;
}

namespace {
// The settings every station's connection uses: UTF-8, a time-out for connecting (programs that
// block in libpq), and keep-alive probes so that a server (or network) that went away is noticed
// within about half a minute rather than when the system's TCP time-outs give up.
constexpr const char* kConnectionKeys[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                                           "keepalives_count", "tcp_user_timeout", "fallback_application_name",
                                           "client_encoding", "dbname", nullptr};
std::vector<const char*> connection_values(const std::string& database) {
  return {"10", "1", "10", "5", "3", "30000", "koba", "UTF8", database.c_str(), nullptr};
}

PGconn* connect_to(const std::string& database) {
  const std::vector<const char*> values = connection_values(database);
  PGconn* c = PQconnectdbParams(kConnectionKeys, values.data(), 1);
  if (c != nullptr) PQsetNoticeReceiver(c, quiet, nullptr);
  return c;
}
}  // namespace

// Connects without blocking the program: each step of connecting waits on the socket as a
// statement does, up to the connect time-out. (Looking up the server's name is libpq's and may
// still block.)
bool PgStore::new_connection() {
  WaitSpan span(*this);
  disconnect();
  ++generation_;
  lost_ = false;
  const std::vector<const char*> values = connection_values(options_.database);
  conn_ = PQconnectStartParams(kConnectionKeys, values.data(), 1);
  if (conn_ == nullptr || PQstatus(conn_) == CONNECTION_BAD) {
    message_ = conn_ != nullptr ? PQerrorMessage(conn_) : "out of memory";
    disconnect();
    return false;
  }
  std::int64_t spent = 0;
  for (PostgresPollingStatusType st = PGRES_POLLING_WRITING; st != PGRES_POLLING_OK;) {
    if (st == PGRES_POLLING_FAILED) {
      message_ = PQerrorMessage(conn_);
      disconnect();
      return false;
    }
    const std::int64_t before = waited_ms_;
    if (!wait_socket(st == PGRES_POLLING_READING ? POLLIN : POLLOUT)) return false;
    spent += waited_ms_ - before;
    if (spent >= kConnectTimeoutMs) {
      message_ = "timeout expired";
      disconnect();
      return false;
    }
    st = PQconnectPoll(conn_);
  }
  PQsetnonblocking(conn_, 1);
  PQsetNoticeReceiver(conn_, quiet, nullptr);
  backend_ = PQbackendPID(conn_);
  message_.clear();
  return true;
}

Err PgStore::connect() {
  unclean_ = false;
  server_words_.clear();
  if (options_.database.empty() || !new_connection()) return Err::CannotConnect;
  const Err e = join_data_set();
  // Refused by the server (the control tables not to be made or read): its words say why.
  if (e != Err::None && message_.empty()) message_ = server_words_;
  if (e == Err::None) {
    std::string sslmode;
    PQconninfoOption* used = PQconninfo(conn_);
    for (PQconninfoOption* o = used; o != nullptr && o->keyword != nullptr; ++o) {
      if (std::strcmp(o->keyword, "sslmode") == 0 && o->val != nullptr) sslmode = o->val;
    }
    PQconninfoFree(used);
    const std::string host = PQhost(conn_) != nullptr ? PQhost(conn_) : "";
    const std::string address = PQhostaddr(conn_) != nullptr ? PQhostaddr(conn_) : "";
    warning_.clear();
    if (unverified_remote(host, address, sslmode)) {
      warning_ = {fmt::format("The database server {} is not verified (sslmode={}):", host, sslmode.empty() ? "prefer" : sslmode),
                  "another machine could stand in for it and read or change the data.",
                  "Give sslmode=verify-full and sslrootcert in the address (README, A team server)."};
    }
  }
  return e;
}

Err PgStore::join_data_set() {
  // The server's clock less this station's: holds are stamped on one clock for all stations,
  // whatever each machine's own clock says.
  {
    PgStatement s{"SELECT (extract(epoch FROM clock_timestamp()) * 1000)::bigint, current_schema() IS NOT NULL, "
                  "current_setting('server_version_num')::int",
                  {}, -1};
    PgRows rows;
    if (const Err e = run(s, {}, &rows); e != Err::None || rows.rows() != 1) {
      message_ = PQerrorMessage(conn_);
      return e == Err::None ? Err::StoreError : e;
    }
    offset_ms_ = rows.integer(0, 0) - clock_.now_ms();
    if (std::strcmp(rows.text(0, 1), "t") != 0) {
      message_ = "the connection has no schema to keep the tables in (search_path)";
      return Err::StoreError;
    }
    if (rows.integer(0, 2) < 130000) {
      message_ = "PostgreSQL 13 or later is needed";
      return Err::StoreError;
    }
  }
  apply_lock_timeout();
  bool made = false;
  if (const Err e = control_tables(&made); e != Err::None) return e;
  return register_station();
}

// The control tables are ours when all three stand with our columns, and are made when none
// does; anything else is reported as a damaged control file.
Err PgStore::control_tables(bool* made) {
  PgStatement s{"SELECT to_regclass('koba_control') IS NOT NULL, to_regclass('koba_stations') IS NOT NULL, "
                "to_regclass('koba_holds') IS NOT NULL, to_regclass('koba_counts') IS NOT NULL",
                {}, -1};
  PgRows rows;
  if (const Err e = run(s, {}, &rows); e != Err::None) return e;
  int present = 0;
  for (int c = 0; c < 3; ++c) present += std::strcmp(rows.text(0, c), "t") == 0 ? 1 : 0;
  // A database made by an earlier version keeps no counts yet.
  if (std::strcmp(rows.text(0, 3), "t") != 0) {
    if (const Err e = exec(kCountsTable); e != Err::None) return e;
  }
  if (present == 0) {
    const std::string sql = fmt::format("BEGIN; SELECT pg_advisory_xact_lock({}, 0); {} COMMIT", kSetupKey, kControlTables);
    if (const Err e = exec(sql); e != Err::None) {
      exec("ROLLBACK");
      return e;
    }
    *made = true;
    unclean_ = true;
  } else if (present != 3) {
    return Err::NotAControlFile;
  }
  PgStatement check{"SELECT (SELECT value FROM koba_control WHERE name = 'schema'),"
                    " (SELECT count(*) FROM (SELECT id, host, pid, started, heartbeat, backend FROM koba_stations LIMIT 0) s),"
                    " (SELECT count(*) FROM (SELECT file, recno, station, taken FROM koba_holds LIMIT 0) h)",
                    {}, -1};
  PgRows schema;
  const Err e = run(check, {}, &schema);
  if (e == Err::ConnectionLost || e == Err::AccessDenied) return e;
  if (e != Err::None || schema.rows() != 1 || std::strcmp(schema.text(0, 0), kControlSchema) != 0) return Err::NotAControlFile;
  return Err::None;
}

// One transaction: stations that ended without closing cleared with their holds, and this
// station added, with the advisory lock on its id taken before any other station can see it.
Err PgStore::register_station() {
  if (const Err e = exec("BEGIN"); e != Err::None) return e;
  depth_ = 1;
  auto fail = [&](Err e) {
    depth_ = 0;
    if (!lost_) exec("ROLLBACK");
    return e;
  };
  {
    PgStatement s{"SELECT id FROM koba_stations", {}, -1};
    PgRows rows;
    if (const Err e = run(s, {}, &rows); e != Err::None) return fail(e);
    for (int i = 0; i < rows.rows(); ++i) {
      bool runs = true;
      if (const Err e = station_running(rows.integer(i, 0), &runs); e != Err::None) return fail(e);
      if (!runs) {
        if (const Err e = clear_station(rows.integer(i, 0)); e != Err::None) return fail(e);
        unclean_ = true;
      }
    }
  }
  started_ms_ = now();
  PgStatement reg{fmt::format("INSERT INTO koba_stations (host, pid, started, heartbeat, backend) "
                              "VALUES ($1, $2::bigint, $3::bigint, $3::bigint, pg_backend_pid()) RETURNING id, "
                              "pg_advisory_lock({}, id::int)",
                              kStationKey),
                  {}, -1};
  PgRows rows;
  if (const Err e = run(reg, {host_, std::to_string(platform::own_process()), std::to_string(started_ms_)}, &rows); e != Err::None) {
    return fail(e);
  }
  const std::int64_t id = rows.integer(0, 0);
  depth_ = 0;
  if (const Err e = exec("COMMIT"); e != Err::None) return fail(e);
  station_ = id;
  station_locked_ = true;
  last_heartbeat_ms_ = started_ms_;
  return Err::None;
}

// After connecting again: the station's lock back (the old connection's may still stand while
// the server has not yet noticed it ended) and its row back if another station cleared it.
Err PgStore::rejoin(bool lock) {
  if (station_ == 0) return register_station();
  const std::string upsert =
      "INSERT INTO koba_stations (id, host, pid, started, heartbeat, backend) "
      "VALUES ($1::bigint, $2, $3::bigint, $4::bigint, $5::bigint, pg_backend_pid()) "
      "ON CONFLICT (id) DO UPDATE SET heartbeat = excluded.heartbeat, backend = excluded.backend";
  PgRows rows;
  const Err e = run(lock ? control("rejoin", upsert + fmt::format(" RETURNING pg_try_advisory_lock({}, $1::int)", kStationKey))
                         : control("heartbeat", upsert),
                    {std::to_string(station_), host_, std::to_string(platform::own_process()), std::to_string(started_ms_),
                     std::to_string(now())},
                    &rows);
  if (e == Err::None) last_heartbeat_ms_ = now();
  if (e == Err::None && lock) station_locked_ = rows.rows() == 1 && std::strcmp(rows.text(0, 0), "t") == 0;
  return e;
}

Err PgStore::reconnect_if_lost() {
  if (conn_ != nullptr && !lost_) return Err::None;
  // Its own wait, unless it is part of one the operator already stopped.
  WaitSpan span(*this);
  if (depth_ > 0 || stopped_) return Err::ConnectionLost;
  // While the server cannot be reached, each try may take the connect time-out: one every few
  // seconds, the operations between failing at once.
  const std::int64_t t = clock_.now_ms();
  if (conn_ == nullptr && t < next_reconnect_ms_) return Err::ConnectionLost;
  next_reconnect_ms_ = t + kReconnectPauseMs;
  if (!new_connection()) {
    lost_ = true;
    // The pause runs from the end of the try, which may itself have taken the connect time-out.
    next_reconnect_ms_ = clock_.now_ms() + kReconnectPauseMs;
    return Err::ConnectionLost;
  }
  apply_lock_timeout();
  const Err e = rejoin(true);
  if (e != Err::None) lost_ = true;
  if (e == Err::None) next_reconnect_ms_ = 0;
  return e == Err::None ? Err::None : Err::ConnectionLost;
}

Err PgStore::remake_control() {
  if (connect_error_ != Err::NotAControlFile || conn_ == nullptr) return Err::StoreError;
  // Set aside under the first free names, never dropped.
  PgStatement s{"SELECT n FROM generate_series(1, 99) n WHERE to_regclass('koba_control_bad' || n) IS NULL AND "
                "to_regclass('koba_stations_bad' || n) IS NULL AND to_regclass('koba_holds_bad' || n) IS NULL LIMIT 1",
                {}, -1};
  PgRows rows;
  if (const Err e = run(s, {}, &rows); e != Err::None || rows.rows() == 0) {
    return connect_error_ = e == Err::None ? Err::AccessDenied : e;
  }
  const std::string n = rows.text(0, 0);
  std::string sql = "BEGIN;";
  for (const char* t : kControlTableNames) {
    sql += fmt::format(" ALTER TABLE IF EXISTS {0} RENAME TO {0}_bad{1};", t, n);
  }
  sql += " ALTER INDEX IF EXISTS koba_holds_station RENAME TO koba_holds_station_bad" + n + "; COMMIT";
  if (const Err e = exec(sql); e != Err::None) {
    exec("ROLLBACK");
    return connect_error_ = e;
  }
  disconnect();
  connect_error_ = connect();
  unclean_ = true;
  return connect_error_;
}

std::string PgStore::description() const {
  std::string where = "PostgreSQL ";
  PQconninfoOption* options = PQconninfoParse(options_.database.c_str(), nullptr);
  std::string host, port, db;
  for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    if (std::strcmp(o->keyword, "host") == 0) host = o->val;
    if (std::strcmp(o->keyword, "port") == 0) port = o->val;
    if (std::strcmp(o->keyword, "dbname") == 0) db = o->val;
  }
  PQconninfoFree(options);
  if (conn_ != nullptr) {
    host = PQhost(conn_) != nullptr ? PQhost(conn_) : host;
    db = PQdb(conn_) != nullptr ? PQdb(conn_) : db;
  }
  where += host.empty() ? "localhost" : host;
  if (!port.empty() && port != "5432") where += ":" + port;
  return where + "/" + db;
}


namespace {
// What the catalog says of a table ($1): its columns in order, with type, collation and whether
// this station may write them; its keys, with uniqueness, validity and their components.
constexpr const char* kColumnsOfTable =
    "SELECT a.attname, format_type(a.atttypid, a.atttypmod), coalesce(c.collname, ''), "
    "has_table_privilege(a.attrelid, 'INSERT, UPDATE, DELETE') FROM pg_attribute a "
    "LEFT JOIN pg_collation c ON c.oid = a.attcollation WHERE a.attrelid = to_regclass($1) "
    "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum";
constexpr const char* kKeysOfTable =
    "SELECT c.relname, i.indisunique, i.indisvalid AND i.indisready, array_to_string(ARRAY("
    "SELECT pg_get_indexdef(i.indexrelid, n, true) FROM generate_series(1, i.indnkeyatts) n), ',') "
    "FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid WHERE i.indrelid = to_regclass($1) "
    "AND NOT i.indisprimary";
}  // namespace

// The table must have the columns create_database_tables made, in order, and each key its
// index, defined as made and valid. One look at the catalog for the columns and one for the
// keys. A table of the layout's first version gains the fields added since (add_new_columns).
Err PgStore::check_schema(FileId file) { return check_layout(file, Upgrade::Yes); }

Err PgStore::check_layout(FileId file, Upgrade upgrade) {
  const Layout& l = layout_of(file);
  const std::string name = table_name(file);
  PgRows cols;
  const Err e = run(control("columns", kColumnsOfTable), {quoted(name)}, &cols, Retry::IfLost);
  if (e != Err::None) return e;
  if (cols.rows() == 0) return Err::FileNotFound;
  if (std::strcmp(cols.text(0, 3), "t") != 0) return Err::AccessDenied;
  auto same_columns = [&cols](const Layout& layout) {
    std::vector<std::pair<std::string, std::string>> expected{{"recno", "bigint"}};
    for (std::size_t f = 0; f < layout.fields.size(); ++f) {
      for (int k = 0; k < layout.fields[f].count; ++k) {
        expected.emplace_back(column_name(layout, static_cast<int>(f), k), column_type(layout.fields[f].kind));
      }
    }
    if (cols.rows() != static_cast<int>(expected.size())) return false;
    for (int i = 0; i < cols.rows(); ++i) {
      const auto& [col, type] = expected[static_cast<std::size_t>(i)];
      if (col != cols.text(i, 0) || type != cols.text(i, 1)) return false;
      if (type == "text" && std::strcmp(cols.text(i, 2), "C") != 0) return false;
    }
    return true;
  };
  if (!same_columns(l)) {
    if (upgrade == Upgrade::No || !l.has_added_fields() || !same_columns(l.first_layout())) return Err::WrongLayout;
    if (const Err u = add_new_columns(file); u != Err::None) return u;
    return check_layout(file, Upgrade::No);
  }
  PgRows keys;
  const Err k = run(control("keys", kKeysOfTable), {quoted(name)}, &keys, Retry::IfLost);
  if (k != Err::None) return k;
  std::size_t found = 0;
  for (int key = 1; key <= static_cast<int>(l.keys.size()); ++key) {
    std::string want;
    for (const auto& c : index_columns(file, key)) want += (want.empty() ? "" : ",") + c;
    want.erase(std::remove(want.begin(), want.end(), '"'), want.end());
    for (int i = 0; i < keys.rows(); ++i) {
      if (index_name(file, key) != keys.text(i, 0)) continue;
      std::string have = keys.text(i, 3);
      have.erase(std::remove(have.begin(), have.end(), '"'), have.end());
      const bool unique = std::strcmp(keys.text(i, 1), "t") == 0;
      if (have != want || unique != key_unique(l, key) || std::strcmp(keys.text(i, 2), "t") != 0) {
        return Err::KeyFileMustBeRebuilt;
      }
      ++found;
    }
  }
  return found == l.keys.size() ? Err::None : Err::KeyFileMustBeRebuilt;
}

// The columns of the fields added after the layout's first version, appended in one
// transaction, blank or zero in every row. A station of an older program reads and writes the
// columns it knows by name, but would copy records between the candidate tables without the new
// ones: the upgrade is made only while no other station runs (UpgradeWaits). Another station
// that upgraded the table meanwhile makes the statements fail; the caller's check then finds
// the table up to date.
Err PgStore::add_new_columns(FileId file) {
  const Layout& l = layout_of(file);
  if (const Err e = exec("BEGIN"); e != Err::None) return e;
  depth_ = 1;
  auto end = [&](Err e) {
    depth_ = 0;
    if (lost_) return e == Err::None ? Err::ConnectionLost : e;
    if (e != Err::None) {
      exec("ROLLBACK");
      return e;
    }
    return exec("COMMIT");
  };
  const OtherStations others = other_stations();
  if (others.error != Err::None) return end(others.error);
  if (!others.stations.empty()) return end(Err::UpgradeWaits);
  for (std::size_t f = l.first_fields; f < l.fields.size(); ++f) {
    const FieldDesc& d = l.fields[f];
    const bool text = d.kind == FieldKind::Text || d.kind == FieldKind::Memo;
    for (int k = 0; k < d.count; ++k) {
      const std::string sql = fmt::format("ALTER TABLE {} ADD COLUMN {} {}{} NOT NULL DEFAULT {}", table(file),
                                          quoted(column_name(l, static_cast<int>(f), k)), column_type(d.kind),
                                          text ? " COLLATE \"C\"" : "", text ? "''" : "0");
      if (exec(sql) != Err::None) {
        (void)end(Err::StoreError);
        return Err::None;
      }
    }
  }
  return end(Err::None);
}

Err PgStore::reach(FileId) {
  if (connect_error_ != Err::None) return connect_error_;
  return reconnect_if_lost();
}

RebuildResult PgStore::rebuild_keys(FileId file) {
  RebuildResult r;
  const Layout& l = layout_of(file);
  const std::string t = table(file);
  auto fail = [&](Err e) {
    depth_ = 0;
    pack_why_ = server_words_;  // the owner alone may, say
    if (!lost_) exec("ROLLBACK");
    return RebuildResult{e, 0};
  };
  if (const Err e = exec("BEGIN"); e != Err::None) return RebuildResult{e, 0};
  depth_ = 1;
  PgRows indexes;
  PgStatement list{"SELECT c.relname FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
                   "WHERE i.indrelid = to_regclass($1) AND NOT i.indisprimary",
                   {}, -1};
  if (const Err e = run(list, {t}, &indexes); e != Err::None) return fail(e);
  for (int i = 0; i < indexes.rows(); ++i) {
    if (const Err e = exec(fmt::format("DROP INDEX {}", quoted(indexes.text(i, 0)))); e != Err::None) return fail(e);
  }
  for (int k = 1; k <= static_cast<int>(l.keys.size()); ++k) {
    if (key_unique(l, k)) {
      // Records that repeat a unique key's values are set aside, not lost: all but the lowest
      // record number of each value go to <table>_duplicates.
      std::string cols;
      for (std::size_t i = 0; i < key_size(l, k); ++i) cols += (cols.empty() ? "" : ", ") + key_expression(key_field(l, k, i));
      const std::string aside = quoted(table_name(file) + "_duplicates");
      // First only counted (nothing is made when nothing repeats).
      PgStatement count{fmt::format("SELECT count(*) FROM (SELECT row_number() OVER (PARTITION BY {1} ORDER BY recno) "
                                    "AS n FROM {0}) x WHERE n > 1",
                                    t, cols),
                        {}, -1};
      PgRows counted;
      if (const Err e = run(count, {}, &counted); e != Err::None) return fail(e);
      if (counted.integer(0, 0) > 0) {
        const std::string sql = fmt::format(
            "CREATE TABLE IF NOT EXISTS {1} (LIKE {0}); WITH d AS (SELECT recno FROM (SELECT recno, row_number() OVER "
            "(PARTITION BY {2} ORDER BY recno) AS n FROM {0}) x WHERE n > 1), moved AS (DELETE FROM {0} WHERE recno IN "
            "(SELECT recno FROM d) RETURNING *) INSERT INTO {1} SELECT * FROM moved",
            t, aside, cols);
        if (const Err e = exec(sql); e != Err::None) return fail(e);
        r.duplicates_set_aside += static_cast<long>(counted.integer(0, 0));
      }
    }
    if (const Err e = exec(create_index_sql(file, k)); e != Err::None) return fail(e);
  }
  depth_ = 0;
  if (const Err e = exec("COMMIT"); e != Err::None) return fail(e);
  return r;
}

// Space of deleted records made free for new ones, record numbers and rows where they are.
// VACUUM of a table this login may not pack does nothing but warn, so who may is asked first:
// the table's owner, the database's, or a member of their roles.
Err PgStore::vacuum(FileId file) {
  PgRows rows;
  const Err e = run(control("may vacuum",
                            "SELECT pg_has_role(c.relowner, 'USAGE') OR pg_has_role(d.datdba, 'USAGE'), "
                            "pg_get_userbyid(c.relowner), current_user FROM pg_class c, pg_database d "
                            "WHERE c.oid = to_regclass($1) AND d.datname = current_database()"),
                    {table(file)}, &rows, Retry::IfLost);
  if (e != Err::None) return e;
  if (rows.rows() == 1 && std::strcmp(rows.text(0, 0), "t") != 0) {
    pack_why_ = fmt::format("only the owner of the table {} ({}) may pack it, and this station connects as {}",
                            table_name(file), rows.text(0, 1), rows.text(0, 2));
    return Err::AccessDenied;
  }
  return exec(fmt::format("VACUUM (ANALYZE) {}", table(file)));
}

Err PgStore::control_value(const char* name, std::string* value, bool* found) {
  *found = false;
  PgRows rows;
  const Retry retry = depth_ > 0 ? Retry::No : Retry::IfLost;
  if (const Err e = run(control("control value", "SELECT value FROM koba_control WHERE name = $1"), {name}, &rows, retry);
      e != Err::None) {
    return e;
  }
  if (rows.rows() == 0) return Err::None;
  *value = rows.text(0, 0);
  *found = true;
  return Err::None;
}

Err PgStore::set_control_value(const char* name, const std::string& value) {
  return run(control("set control value", "INSERT INTO koba_control (name, value) VALUES ($1, $2) "
                                          "ON CONFLICT (name) DO UPDATE SET value = excluded.value"),
             {name, value}, nullptr);
}

Err PgStore::counted(FileId file, std::int64_t* kept, std::int64_t* records) {
  const std::string purpose = "counted " + table_name(file);
  PgStatement& s = control(purpose.c_str(), fmt::format("SELECT (SELECT records FROM koba_counts WHERE file = $1), "
                                                        "(SELECT count(*) FROM {})",
                                                        table(file)));
  PgRows rows;
  if (const Err e = run(s, {table_name(file)}, &rows); e != Err::None) return e;
  *kept = rows.null(0, 0) ? -1 : rows.integer(0, 0);
  *records = rows.integer(0, 1);
  return Err::None;
}

Err PgStore::keep_count(FileId file, std::int64_t n) {
  return run(control("keep count", "INSERT INTO koba_counts (file, records) VALUES ($1, $2::bigint) "
                                   "ON CONFLICT (file) DO UPDATE SET records = excluded.records"),
             {table_name(file), std::to_string(n)}, nullptr);
}

// BEGIN goes with the transaction's first statement. A commit still in doubt is looked up
// first: a step that began before would write what may be there already.
Err PgStore::start_transaction() {
  if (doubt_) {
    const CommitDoubt d = resolve_doubt(0);
    if (d == CommitDoubt::Unresolved) return Err::WriteInDoubt;
    told_ = d;
  }
  if (const Err e = reconnect_if_lost(); e != Err::None) return e;
  begin_pending_ = true;
  leads_.clear();
  refused_ = Err::None;
  xid_.clear();
  return Err::None;
}

void PgStore::rollback_transaction() {
  leads_.clear();
  if (begin_pending_) {
    begin_pending_ = false;  // nothing of it reached the server
    return;
  }
  if (!lost_ && conn_ != nullptr) exec("ROLLBACK");
}

// Commits the open transaction, with the holds it gave up. When the answer is lost with the
// connection, the transaction is looked up by its id on a new connection, waiting for the
// server up to twice the hold time-out: done, not done, or in doubt until it can be told.
Err PgStore::commit_and_confirm() {
  if (begin_pending_ && leads_.empty()) {
    begin_pending_ = false;
    return Err::None;  // nothing was sent: nothing to commit
  }
  if (refused_ != Err::None) return refused_;
  // The transaction's id comes back with its first write: known before the COMMIT is sent, so
  // that a commit whose answer is lost can be looked up.
  if (xid_.empty() && !leads_.empty()) {
    if (const Err e = round_trip({}); e != Err::None) return e;
  }
  PgRows done;
  const int backend = backend_;
  const Err e = round_trip({PgCall{nullptr, "COMMIT", nullptr, &done}});
  // A transaction that failed on the server answers its COMMIT with a rollback.
  if (e == Err::None && done.command() == "ROLLBACK") return Err::StoreError;
  if (e != Err::ConnectionLost) return e;
  if (xid_.empty()) return Err::ConnectionLost;  // nothing was written
  doubt_ = Doubt{xid_, backend};
  const int depth = depth_;
  depth_ = 0;
  const CommitDoubt d = resolve_doubt(2 * hold_timeout_ms_);
  depth_ = depth;
  switch (d) {
    case CommitDoubt::Landed: return Err::None;
    case CommitDoubt::NotLanded: return Err::ConnectionLost;
    default: return Err::WriteInDoubt;
  }
}

CommitDoubt PgStore::look_up_doubt(std::int64_t limit_ms) {
  const std::int64_t started = waited_ms_;
  std::int64_t open_since = -1;
  for (;;) {
    PgRows rows;
    if (run(control("xact status", "SELECT pg_xact_status($1::xid8)"), {doubt_->xid}, &rows) != Err::None) {
      return CommitDoubt::Unresolved;
    }
    const std::string status = rows.rows() == 1 && !rows.null(0, 0) ? rows.text(0, 0) : "";
    CommitDoubt d = CommitDoubt::Unresolved;
    if (status == "committed") d = CommitDoubt::Landed;
    if (status == "aborted") d = CommitDoubt::NotLanded;
    if (status.empty()) d = CommitDoubt::Unknown;  // too old for the server to tell
    if (d != CommitDoubt::Unresolved) {
      doubt_.reset();
      return d;
    }
    // Still open: the old connection's server process is just committing, or never had the
    // COMMIT (the network lost it on the way). Given a moment to finish, it is then ended, and
    // with it the transaction, unless it committed first; while it may not be ended (another
    // role's), the server ends it once it has been idle for the hold time-out.
    if (open_since < 0) open_since = waited_ms_;
    if (waited_ms_ - open_since >= kCommitGraceMs) {
      (void)run(control("end old process",
                        "SELECT pg_terminate_backend(pid, 1000) FROM pg_stat_activity WHERE pid = $1::int "
                        "AND backend_xid::text = ($2::xid8::text::numeric % 4294967296)::text"),
                {std::to_string(doubt_->backend), doubt_->xid}, nullptr);
    }
    if (waited_ms_ - started >= limit_ms || !pause_waiting(kWaitSliceMs)) return CommitDoubt::Unresolved;
  }
}

CommitDoubt PgStore::resolve_doubt(std::int64_t limit_ms) {
  WaitSpan span(*this);
  const std::int64_t started = waited_ms_;
  for (int attempt = 0;; ++attempt) {
    if (attempt > 0 && !pause_waiting(kReconnectPauseMs)) return CommitDoubt::Unresolved;
    next_reconnect_ms_ = 0;  // here every try counts
    stopped_ = false;
    if (reconnect_if_lost() == Err::None) {
      const CommitDoubt d = look_up_doubt(std::max<std::int64_t>(limit_ms - (waited_ms_ - started), hold_timeout_ms_));
      if (d != CommitDoubt::Unresolved) {
        // The station holds its own lock again once the old connection's process is gone.
        if (!station_locked_) (void)rejoin(true);
        return d;
      }
    }
    if (stopped_ || waited_ms_ - started >= limit_ms) return CommitDoubt::Unresolved;
  }
}

CommitDoubt PgStore::settle_commit_doubt() {
  if (told_ != CommitDoubt::None) return std::exchange(told_, CommitDoubt::None);
  if (!doubt_ || depth_ > 0) return doubt_ ? CommitDoubt::Unresolved : CommitDoubt::None;
  return resolve_doubt(2 * hold_timeout_ms_);
}

void PgStore::apply_lock_timeout() {
  const std::int64_t ms = options_.busy_timeout_ms > 0 ? options_.busy_timeout_ms : hold_timeout_ms_;
  // A write waits for another station's commit (a row or a file it changes) this long. A step
  // never waits for a person, so a transaction of this station left idle for the hold time-out
  // is a station stopped in the middle of it (a machine suspended): the server ends it, so
  // that the holds and rows it took are free for the others, as a stale hold would be.
  if (conn_ != nullptr && !lost_) {
    exec(fmt::format("SET lock_timeout = {}; SET idle_in_transaction_session_timeout = {}", ms, hold_timeout_ms_));
  }
}

OtherStations PgStore::other_stations() {
  OtherStations out;
  if (connect_error_ != Err::None) {
    out.error = connect_error_;
    return out;
  }
  PgRows rows;
  out.error = run(control("stations", "SELECT id, host, pid, started FROM koba_stations WHERE id <> $1::bigint ORDER BY id"),
                  {std::to_string(station_)}, &rows, Retry::IfLost);
  for (int i = 0; out.error == Err::None && i < rows.rows(); ++i) {
    bool runs = false;
    out.error = station_running(rows.integer(i, 0), &runs);
    if (runs) out.stations.push_back(StationInfo{rows.text(i, 1), rows.integer(i, 2), rows.integer(i, 3)});
  }
  return out;
}


Err PgStore::send_heartbeat(std::int64_t) {
  // Never a new connection: a server that cannot be reached may take the connect time-out to
  // say so, and the heartbeat runs every second while the station waits for a key. The next
  // step of the operator connects again. The same statement brings the row back when another
  // station took this one for ended.
  if (connect_error_ != Err::None || conn_ == nullptr || lost_) return Err::ConnectionLost;
  // The station's lock is taken again once an old connection that kept it has gone.
  return rejoin(!station_locked_);
}

// Takes the hold (recno 0: the file lock) with one statement, which succeeds when the row is
// free, ours, or stale; a record hold is refused too while another station has the file locked.
// Taking the file lock first waits for writers of the file in flight (their steps are short).
PgStatement& PgStore::take_statement(RecNo recno) {
  return recno == 0
             ? control("take lock",
                       "WITH writers AS MATERIALIZED (SELECT pg_advisory_xact_lock($6::int, 0)) "
                       "INSERT INTO koba_holds (file, recno, station, taken) SELECT $1, 0, $2::bigint, $3::bigint FROM writers "
                       "ON CONFLICT (file, recno) DO UPDATE SET station = excluded.station, taken = excluded.taken "
                       "WHERE koba_holds.station = excluded.station OR koba_holds.taken < $4::bigint OR koba_holds.taken > $5::bigint")
             : control("take hold",
                       "INSERT INTO koba_holds (file, recno, station, taken) SELECT $1, $6::bigint, $2::bigint, $3::bigint "
                       "WHERE NOT EXISTS (SELECT 1 FROM koba_holds WHERE file = $1 AND recno = 0 AND station <> $2::bigint "
                       "AND taken >= $4::bigint AND taken <= $5::bigint) "
                       "ON CONFLICT (file, recno) DO UPDATE SET station = excluded.station, taken = excluded.taken "
                       "WHERE koba_holds.station = excluded.station OR koba_holds.taken < $4::bigint OR koba_holds.taken > $5::bigint");
}

std::vector<std::string> PgStore::take_parameters(FileId file, RecNo recno, const HoldTimes& t) const {
  const std::string last = recno == 0 ? std::to_string(kWriterKeyBase + static_cast<int>(file)) : std::to_string(recno);
  return {layout_of(file).file, std::to_string(station_), std::to_string(t.now), std::to_string(t.oldest),
          std::to_string(t.newest), last};
}

Err PgStore::try_hold(FileId file, RecNo recno, const HoldTimes& t, bool* taken) {
  if (connect_error_ != Err::None) return connect_error_;
  PgRows rows;
  const Err e = run(take_statement(recno), take_parameters(file, recno, t), &rows);
  *taken = e == Err::None && rows.affected() > 0;
  return e;
}

// The hold and the read of the held record in one round trip: the read runs after the hold
// stands, so it finds the record as the last writer left it.
Err PgStore::try_hold_then(FileId file, RecNo recno, const HoldTimes& t, bool* taken, Prepared& then) {
  if (connect_error_ != Err::None) return connect_error_;
  PgRows rows;
  const std::vector<std::string> params = take_parameters(file, recno, t);
  // Every statement of this store is one it prepared itself.
  const Err e = round_trip({PgCall{&take_statement(recno), nullptr, &params, &rows}, static_cast<PgPrepared&>(then).call()});
  *taken = e == Err::None && rows.affected() > 0;
  return e;
}

Err PgStore::run_changing(Prepared& s) {
  auto& p = static_cast<PgPrepared&>(s);
  leads_.push_back(Lead{&p.statement(), nullptr, p.params(),
                        [](const PgRows& r) { return r.affected() == 0 ? Err::NotAvailable : Err::None; }});
  return Err::None;
}

Err PgStore::run_together(Prepared& first, Prepared& second) {
  return round_trip({static_cast<PgPrepared&>(first).call(), static_cast<PgPrepared&>(second).call()});
}

// Inside a transaction the release goes with the next statement: no other station sees it
// before the commit anyway.
void PgStore::drop_hold(FileId file, RecNo recno) {
  if (connect_error_ != Err::None || (lost_ && depth_ > 0)) return;
  std::vector<std::string> params{layout_of(file).file, std::to_string(recno), std::to_string(station_)};
  PgStatement& drop = control("drop hold", "DELETE FROM koba_holds WHERE file = $1 AND recno = $2::bigint AND station = $3::bigint");
  if (depth_ > 0) {
    leads_.push_back(Lead{&drop, nullptr, std::move(params), {}});
    return;
  }
  (void)run(drop, params, nullptr);
}

// Inside a transaction, before its first write to a file: no station is taking the file lock
// just now (the writers' shared key waits for that short step), and no running station has the
// file locked. Both go with the write itself; the transaction's id comes back with the first.
Err PgStore::writable(FileId file) {
  leads_.push_back(Lead{&control("writer", "SELECT pg_advisory_xact_lock_shared($1::int, 0), pg_current_xact_id()::text"),
                        nullptr,
                        {std::to_string(kWriterKeyBase + static_cast<int>(file))},
                        [this](const PgRows& r) {
                          if (xid_.empty() && r.rows() == 1) xid_ = r.text(0, 1);
                          return Err::None;
                        }});
  const HoldTimes t = hold_times();
  leads_.push_back(Lead{&blockers_statement(),
                        nullptr,
                        {layout_of(file).file, "0", std::to_string(station_), std::to_string(t.oldest), std::to_string(t.newest)},
                        // A lock found: whether its station still runs is looked at as a hold's
                        // would be (an ended station's is cleared).
                        [this, file](const PgRows& r) { return r.rows() == 0 ? Err::None : ProtocolStore::writable(file); }});
  return Err::None;
}

PgStatement& PgStore::blockers_statement() {
  return control("blockers",
                 "SELECT station FROM koba_holds WHERE file = $1 AND recno IN ($2::bigint, 0) "
                 "AND station <> $3::bigint AND taken >= $4::bigint AND taken <= $5::bigint");
}

Err PgStore::blockers(FileId file, RecNo recno, const HoldTimes& t, std::vector<std::int64_t>* ids) {
  ids->clear();
  if (connect_error_ != Err::None) return connect_error_;
  PgRows rows;
  const Err e = run(blockers_statement(),
                    {layout_of(file).file, std::to_string(recno), std::to_string(station_), std::to_string(t.oldest),
                     std::to_string(t.newest)},
                    &rows, Retry::IfLost);
  for (int i = 0; e == Err::None && i < rows.rows(); ++i) ids->push_back(rows.integer(i, 0));
  return e;
}

Err PgStore::station_info(std::int64_t id, StationInfo* info) {
  PgRows rows;
  const Err e = run(control("station", "SELECT host, pid, started FROM koba_stations WHERE id = $1::bigint"),
                    {std::to_string(id)}, &rows, Retry::IfLost);
  if (e == Err::None && rows.rows() == 1) *info = StationInfo{rows.text(0, 0), rows.integer(0, 1), rows.integer(0, 2)};
  return e;
}

// A station runs while its connection holds the lock on its id (a try that gets it finds the
// station ended, and lets it go at once), and it has been heard from lately.
Err PgStore::station_running(std::int64_t id, bool* yes) {
  PgRows rows;
  const Err e = run(control("running",
                            fmt::format("SELECT heartbeat, CASE WHEN pg_try_advisory_lock({0}, id::int) "
                                        "THEN NOT pg_advisory_unlock({0}, id::int) ELSE true END "
                                        "FROM koba_stations WHERE id = $1::bigint",
                                        kStationKey)),
                    {std::to_string(id)}, &rows, Retry::IfLost);
  if (e != Err::None) return e;
  *yes = rows.rows() == 1 && std::strcmp(rows.text(0, 1), "t") == 0 && now() - rows.integer(0, 0) <= kGoneAfterMs;
  return Err::None;
}

// Removes an ended station's row and every hold and lock it left; rows another step has in
// hand just now are left for the next look, never waited for.
Err PgStore::clear_station(std::int64_t id) {
  const std::vector<std::string> params{std::to_string(id)};
  Err e = run(control("clear holds",
                      "DELETE FROM koba_holds WHERE ctid = ANY (ARRAY(SELECT ctid FROM koba_holds "
                      "WHERE station = $1::bigint FOR UPDATE SKIP LOCKED))"),
              params, nullptr);
  if (e == Err::None) {
    e = run(control("clear station",
                    "DELETE FROM koba_stations WHERE ctid = ANY (ARRAY(SELECT ctid FROM koba_stations "
                    "WHERE id = $1::bigint FOR UPDATE SKIP LOCKED))"),
            params, nullptr);
  }
  return e;
}

int count_database_tables(const std::string& database, std::string* message) {
  std::string sql = "SELECT 0";
  for (int i = 0; i < kFileCount; ++i) {
    sql += fmt::format(" + (to_regclass('{}') IS NOT NULL)::int", quoted(table_name(static_cast<FileId>(i))));
  }
  PGconn* c = connect_to(database);
  int n = -1;
  if (PQstatus(c) != CONNECTION_OK) {
    if (message != nullptr) *message = PQerrorMessage(c);
  } else {
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
      n = std::atoi(PQgetvalue(r, 0, 0));
    } else if (message != nullptr) {
      *message = reason_in(PQresultErrorMessage(r));
    }
    PQclear(r);
  }
  PQfinish(c);
  return n;
}

Err run_database_sql(const std::string& database, const std::string& sql, std::string* message) {
  PGconn* c = connect_to(database);
  Err e = Err::None;
  if (PQstatus(c) != CONNECTION_OK) {
    e = Err::CannotConnect;
    if (message != nullptr) *message = PQerrorMessage(c);
  } else {
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
      e = from_sqlstate(PQresultErrorField(r, PG_DIAG_SQLSTATE));
      if (message != nullptr) *message = reason_in(PQresultErrorMessage(r));
    }
    PQclear(r);
  }
  PQfinish(c);
  return e;
}

Err create_database_tables(const std::string& database, std::string* message) {
  PGconn* c = connect_to(database);
  auto done = [&](Err e, std::string text) {
    if (message != nullptr) *message = std::move(text);
    PQfinish(c);
    return e;
  };
  if (PQstatus(c) != CONNECTION_OK) return done(Err::CannotConnect, PQerrorMessage(c));
  std::string names, checks;
  for (int i = 0; i < kFileCount; ++i) {
    checks += fmt::format("{}to_regclass('{}')", i == 0 ? "" : ", ", quoted(table_name(static_cast<FileId>(i))));
  }
  PGresult* r = PQexec(c, ("SELECT " + checks).c_str());
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    const std::string why = reason_in(PQresultErrorMessage(r));
    PQclear(r);
    return done(Err::StoreError, why);
  }
  for (int i = 0; i < kFileCount; ++i) {
    if (PQgetisnull(r, 0, i) == 0) names += (names.empty() ? "" : ", ") + table_name(static_cast<FileId>(i));
  }
  PQclear(r);
  if (!names.empty()) return done(Err::AccessDenied, "the tables " + names + " exist already and are not overwritten");
  std::string sql = "BEGIN; " + std::string(kControlTables) + kCountsTable;
  for (int i = 0; i < kFileCount; ++i) {
    const auto id = static_cast<FileId>(i);
    sql += create_table_sql(id) + ";";
    for (int k = 1; k <= static_cast<int>(layout_of(id).keys.size()); ++k) sql += create_index_sql(id, k) + ";";
    sql += fmt::format("INSERT INTO koba_counts VALUES ('{}', 0) ON CONFLICT (file) DO UPDATE SET records = 0;", table_name(id));
  }
  sql += "COMMIT";
  r = PQexec(c, sql.c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  const Err e = ok ? Err::None : from_sqlstate(PQresultErrorField(r, PG_DIAG_SQLSTATE));
  const std::string why = ok ? "" : reason_in(PQresultErrorMessage(r));
  PQclear(r);
  return done(ok ? Err::None : e, why);
}

namespace {

// Whether libpq reads a password from the connection string.
bool holds_password(const std::string& database) {
  PQconninfoOption* options = PQconninfoParse(database.c_str(), nullptr);
  bool found = false;
  for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
    if (std::strcmp(o->keyword, "password") == 0 && o->val != nullptr && *o->val != '\0') found = true;
  }
  PQconninfoFree(options);
  return found;
}

// The connection string as libpq reads it, in key=value words, without the password.
std::string words_without_password(const std::string& database) {
  PQconninfoOption* options = PQconninfoParse(database.c_str(), nullptr);
  std::string out;
  for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
    if (o->val == nullptr || std::strcmp(o->keyword, "password") == 0) continue;
    std::string value = o->val;
    if (value.empty() || value.find_first_of(" \t\\'") != std::string::npos) {
      std::string quoted = "'";
      for (char c : value) quoted += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
      value = quoted + "'";
    }
    out += (out.empty() ? "" : " ") + std::string(o->keyword) + "=" + value;
  }
  PQconninfoFree(options);
  return out;
}

// The connection string as it may be shown or written down: any password taken out.
std::string address_shown(const std::string& database) {
  // As libpq reads them: a URI's user information runs to the first @ before any /, and an
  // unquoted word's value to the first blank, a backslash taking the next character as it is.
  static const std::regex userinfo(R"(^(postgres(?:ql)?://[^:@/]*):[^@/]*@)");
  static const std::regex query(R"(([?&])password=[^&]*&?)");
  static const std::regex word(R"((^|\s)password\s*=\s*('(?:[^'\\]|\\.)*'|(?:[^\s\\]|\\.)*))");
  std::string s = std::regex_replace(database, userinfo, "$1@");
  s = std::regex_replace(s, query, "$1");
  if (!s.empty() && (s.back() == '?' || s.back() == '&')) s.pop_back();
  s = std::regex_replace(s, word, "");
  s = std::string(platform::trim(s, " \t\r"));
  // Anything else libpq would still read a password from (an encoded key, say) is written out
  // again from what libpq reads, without it.
  if (holds_password(s)) return words_without_password(s);
  return s;
}


class PgModule final : public BackendModule {
 public:
  [[nodiscard]] std::unique_ptr<Store> connect(std::string folder, platform::Clock& clock,
                                               StoreOptions options) const override {
    return std::make_unique<PgStore>(std::move(folder), clock, std::move(options));
  }
  Err create(const std::string&, const StoreOptions& options, std::string* message) const override {
    return create_database_tables(options.database, message);
  }
  [[nodiscard]] int count(const std::string&, const StoreOptions& options, std::string* message) const override {
    return count_database_tables(options.database, message);
  }
  void remove(const std::string&, const StoreOptions& options, ControlFile) const override {
    std::string sql, why;
    for (int i = 0; i < kFileCount; ++i) sql += "DROP TABLE IF EXISTS " + PgStore::table(static_cast<FileId>(i)) + ";";
    (void)run_database_sql(options.database, sql, &why);
    (void)run_database_sql(options.database, "DELETE FROM koba_counts", &why);
  }
  [[nodiscard]] std::string table(FileId file) const override { return PgStore::table(file); }
  [[nodiscard]] std::string without_password(const std::string& where) const override { return address_shown(where); }
};

}  // namespace

const BackendModule& postgres_module() {
  static const PgModule module;
  return module;
}

}  // namespace koba::store
