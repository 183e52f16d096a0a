#include "store/open_store.h"

#include <cstdlib>
#include <fstream>
#include <regex>

#include "platform/module.h"
#include "platform/text.h"
#include "store/backend_module.h"
#include "store/protocol.h"

namespace koba::store {

namespace {

// What a data set in a database needs when its module cannot be used, and an address shown
// without the module's help.
constexpr std::string_view kPostgresNeed = "A PostgreSQL data set";
constexpr const char* kAddressNotShown = "(an address that may hold a password, not shown)";

// A PostgreSQL data set whose module cannot be used: it never connects, and says why.
class UnavailableStore final : public ProtocolStore {
 public:
  UnavailableStore(std::string folder, platform::Clock& clock, StoreOptions options, std::string why)
      : ProtocolStore(std::move(folder), clock, std::move(options), {}), why_(std::move(why)) {
    connect_error_ = connect();
  }
  [[nodiscard]] bool previous_run_unclean() const override { return false; }
  Err remake_control() override { return connect_error_; }
  [[nodiscard]] std::string description() const override { return "PostgreSQL " + without_password(options_.database); }
  [[nodiscard]] std::string connection_message() const override { return why_; }
  [[nodiscard]] OtherStations other_stations() override { return {connect_error_, {}}; }
  void drop_hold(FileId, RecNo) override {}
  // No file opens, so no statement is ever asked for.
  [[nodiscard]] std::unique_ptr<Prepared> prepare(FileId, const StatementKind&) override { return nullptr; }

 private:
  Err connect() override { return Err::ModuleUnavailable; }
  void disconnect() override {}
  Err start_transaction() override { return connect_error_; }
  Err commit_transaction() override { return connect_error_; }
  void rollback_transaction() override {}
  Err reach(FileId) override { return connect_error_; }
  Err check_schema(FileId) override { return connect_error_; }
  RebuildResult rebuild_keys(FileId) override { return {connect_error_, 0}; }
  Err counted(FileId, std::int64_t*, std::int64_t*) override { return connect_error_; }
  Err keep_count(FileId, std::int64_t) override { return connect_error_; }
  Err vacuum(FileId) override { return connect_error_; }
  Err space_free(FileId, bool*) override { return connect_error_; }
  Err read_through(FileId) override { return connect_error_; }
  Err try_hold(FileId, RecNo, const HoldTimes&, bool*) override { return connect_error_; }
  Err blockers(FileId, RecNo, const HoldTimes&, std::vector<std::int64_t>*) override { return connect_error_; }
  Err station_running(std::int64_t, bool*) override { return connect_error_; }
  Err clear_station(std::int64_t) override { return connect_error_; }
  Err send_heartbeat(std::int64_t) override { return connect_error_; }
  Err control_value(const char*, std::string*, bool*) override { return connect_error_; }
  Err set_control_value(const char*, const std::string&) override { return connect_error_; }
  void hold_timeout_changed() override {}

  std::string why_;
};

// The backend of a PostgreSQL data set when its module cannot be used: every step says why.
class UnavailableModule final : public BackendModule {
 public:
  explicit UnavailableModule(std::string why) : why_(std::move(why)) {}
  [[nodiscard]] std::unique_ptr<Store> connect(std::string folder, platform::Clock& clock,
                                               StoreOptions options) const override {
    return std::make_unique<UnavailableStore>(std::move(folder), clock, std::move(options), why_);
  }
  Err create(const std::string&, const StoreOptions&, std::string* message) const override {
    if (message != nullptr) *message = why_;
    return Err::ModuleUnavailable;
  }
  [[nodiscard]] int count(const std::string&, const StoreOptions&, std::string* message) const override {
    if (message != nullptr) *message = why_;
    return -1;
  }
  void remove(const std::string&, const StoreOptions&, ControlFile) const override {}
  [[nodiscard]] std::string table(FileId file) const override { return platform::lower(layout_of(file).file); }
  [[nodiscard]] std::string without_password(const std::string&) const override { return kAddressNotShown; }

 private:
  std::string why_;
};

// Calls fn with the backend's object: SQLite's is built in, PostgreSQL's comes from its module,
// loaded the first time a data set in a database is reached.
template <class Fn>
decltype(auto) with_backend(Backend backend, Fn&& fn) {
  if (backend == Backend::Sqlite) return fn(sqlite_module());
  const platform::ModuleEntry found = platform::find_module_entry(kPostgresModuleFile, kPostgresModuleEntry);
  if (found.entry != nullptr) return fn(*reinterpret_cast<PostgresModuleEntry>(found.entry)());
  return fn(UnavailableModule(platform::module_failure(kPostgresNeed, found)));
}

}  // namespace

std::unique_ptr<Store> open_store(std::string folder, platform::Clock& clock, StoreOptions options) {
  return with_backend(options.backend, [&](const BackendModule& m) { return m.connect(std::move(folder), clock, std::move(options)); });
}

Err create_data_set(const std::string& folder, const StoreOptions& options, std::string* message) {
  return with_backend(options.backend, [&](const BackendModule& m) { return m.create(folder, options, message); });
}

int count_data_set_files(const std::string& folder, const StoreOptions& options, std::string* message) {
  return with_backend(options.backend, [&](const BackendModule& m) { return m.count(folder, options, message); });
}

void remove_data_set(const std::string& folder, const StoreOptions& options, ControlFile control) {
  with_backend(options.backend, [&](const BackendModule& m) { m.remove(folder, options, control); });
}

std::string table_name(Backend backend, FileId file) {
  return with_backend(backend, [&](const BackendModule& m) { return m.table(file); });
}

namespace {
// What a line of the settings file may carry around its words (a CR where it was saved on DOS).
constexpr std::string_view kBlanks = " \t\r";
std::string trimmed(std::string_view s) { return std::string(platform::trim(s, kBlanks)); }
}  // namespace

BackendChoice choose_backend(const std::string& folder) {
  BackendChoice c;
  if (const char* env = std::getenv(kDatabaseVariable); env != nullptr && *env != '\0') {
    c.options.backend = Backend::Postgres;
    c.options.database = env;
    c.where = kDatabaseVariable;
    return c;
  }
  std::ifstream in(folder + "/" + kSettingsFileName);
  if (!in) return c;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    line = trimmed(line);
    if (line.empty() || line[0] == '#' || line[0] == '!') continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos || trimmed(line.substr(0, eq)) != "database") {
      // The line may hold a connection string, mistyped: never its password.
      const std::string shown =
          eq == std::string::npos ? without_password(line) : line.substr(0, eq + 1) + without_password(trimmed(line.substr(eq + 1)));
      c.error = std::string(kSettingsFileName) + " line " + std::to_string(n) + ": not understood: " + shown;
      return c;
    }
    const std::string value = trimmed(line.substr(eq + 1));
    if (value.empty()) continue;
    c.options.backend = Backend::Postgres;
    c.options.database = value;
    c.where = kSettingsFileName;
  }
  return c;
}

std::string without_password(const std::string& database) {
  // As libpq reads them: a URI's user information runs to the first @ before any /, and an
  // unquoted word's value to the first blank, a backslash taking the next character as it is.
  static const std::regex userinfo(R"(^(postgres(?:ql)?://[^:@/]*):[^@/]*@)");
  static const std::regex query(R"(([?&])password=[^&]*&?)");
  static const std::regex word(R"((^|\s)password\s*=\s*('(?:[^'\\]|\\.)*'|(?:[^\s\\]|\\.)*))");
  std::string s = std::regex_replace(database, userinfo, "$1@");
  s = std::regex_replace(s, query, "$1");
  if (!s.empty() && (s.back() == '?' || s.back() == '&')) s.pop_back();
  s = std::regex_replace(s, word, "");
  s = trimmed(s);
  // Only a key spelt "password", or written with %-escapes in a URI, can give libpq a password
  // now; the backend's module reads such an address as libpq does.
  if (s.find('%') == std::string::npos && platform::lower(s).find("password") == std::string::npos) return s;
  return with_backend(Backend::Postgres, [&](const BackendModule& m) { return m.without_password(s); });
}

std::string connection_failure(const Store& db) {
  const std::string text(error_text(db.error()));
  if (db.error() == Err::ModuleUnavailable) return db.connection_message();
  if (db.error() == Err::MovedMidStep) return std::string(kControlFileName) + ": " + text + ": " + db.connection_message();
  // A database that refused the data set says why in its own words.
  if (const std::string reason = db.connection_reason(); !reason.empty() && db.error() != Err::CannotConnect) {
    return db.description() + ": " + reason;
  }
  if (db.error() != Err::CannotConnect) return std::string(kControlFileName) + ": " + text;
  std::string words = db.connection_message();
  for (char& c : words) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  words = trimmed(words);
  return db.description() + ": " + text + (words.empty() ? "" : " (" + words + ")");
}

bool names_database(const std::string& where) {
  if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0) return true;
  static const std::regex word(R"((^|\s)(dbname|host|hostaddr|service|port|user)\s*=)");
  return std::regex_search(where, word);
}

}  // namespace koba::store
