#include "store/open_store.h"

#include <cstdlib>
#include <fstream>
#include <regex>

#include "store/pg_store.h"
#include "store/sqlite_store.h"

namespace koba::store {

std::unique_ptr<Store> open_store(std::string folder, platform::Clock& clock, StoreOptions options) {
  switch (options.backend) {
    case Backend::Sqlite: break;
    case Backend::Postgres: return std::make_unique<PgStore>(std::move(folder), clock, std::move(options));
  }
  return std::make_unique<SqliteStore>(std::move(folder), clock, std::move(options));
}

namespace {
std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}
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
      c.error = std::string(kSettingsFileName) + " line " + std::to_string(n) + ": not understood: " + line;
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
  static const std::regex userinfo(R"(^(postgres(?:ql)?://[^:@/?]*):[^@/?]*@)");
  static const std::regex query(R"(([?&])password=[^&]*&?)");
  static const std::regex word(R"((^|\s)password\s*=\s*('(?:[^'\\]|\\.)*'|\S*))");
  std::string s = std::regex_replace(database, userinfo, "$1@");
  s = std::regex_replace(s, query, "$1");
  if (!s.empty() && (s.back() == '?' || s.back() == '&')) s.pop_back();
  s = std::regex_replace(s, word, "");
  return trimmed(s);
}

bool names_database(const std::string& where) {
  if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0) return true;
  static const std::regex word(R"((^|\s)(dbname|host|hostaddr|service|port|user)\s*=)");
  return std::regex_search(where, word);
}

}  // namespace koba::store
