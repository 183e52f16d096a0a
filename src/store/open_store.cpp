#include "store/open_store.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>

#include "platform/text.h"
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
}  // namespace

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
  // Anything else libpq would still read a password from (an encoded key, say) is written out
  // again from what libpq reads, without it.
  if (holds_password(s)) return words_without_password(s);
  return s;
}

std::string connection_failure(const Store& db) {
  const std::string text(error_text(db.error()));
  const auto* pg = dynamic_cast<const PgStore*>(&db);
  if (pg == nullptr || db.error() != Err::CannotConnect) return std::string(kControlFileName) + ": " + text;
  std::string words = pg->connection_message();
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
