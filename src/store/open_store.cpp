/*
 * Routes the work on a data set to the module of the chosen backend, and finds out which backend a
 * folder uses. choose_backend() fills in the options that open_store() and the data set functions
 * take; these look only at options.backend and hand the rest on. The remaining functions word
 * connection failures and tell database strings from folders.
 */
#include "store/open_store.h"

#include <cstdlib>
#include <fstream>
#include <regex>

#include "platform/text.h"
#include "store/backend_module.h"

namespace koba::store {

namespace {
const BackendModule& module_of(Backend backend) {
  switch (backend) {
    // Leaves the switch for the SQLite return at the end, which also covers a value outside the
    // enum.
    case Backend::Sqlite: break;
    case Backend::Postgres: return postgres_module();
  }
  return sqlite_module();
}
}  // namespace

std::unique_ptr<Store> open_store(std::string folder, platform::Clock& clock, StoreOptions options) {
  // Picked before the call below, which moves options away.
  const BackendModule& m = module_of(options.backend);
  return m.connect(std::move(folder), clock, std::move(options));
}

Err create_data_set(const std::string& folder, const StoreOptions& options, std::string* message) {
  return module_of(options.backend).create(folder, options, message);
}

int count_data_set_files(const std::string& folder, const StoreOptions& options, std::string* message) {
  return module_of(options.backend).count(folder, options, message);
}

void remove_data_set(const std::string& folder, const StoreOptions& options, ControlFile control) {
  module_of(options.backend).remove(folder, options, control);
}

std::string table_name(Backend backend, FileId file) { return module_of(backend).table(file); }

namespace {
// What a line of the settings file may carry around its words (a CR where it was saved on DOS).
constexpr std::string_view kBlanks = " \t\r";
// Returns a string of its own, so a line can be replaced by its trimmed self.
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
  // Blank and comment lines are counted too, so that n is the line's place in the file.
  for (int n = 1; std::getline(in, line); ++n) {
    line = trimmed(line);
    if (line.empty() || line[0] == '#' || line[0] == '!') continue;
    const auto eq = line.find('=');
    // Only the first '=' splits the line: "database = host=a" gives the value "host=a".
    if (eq == std::string::npos || trimmed(line.substr(0, eq)) != "database") {
      // The line may hold a connection string, mistyped: never its password.
      const std::string shown =
          eq == std::string::npos ? without_password(line) : line.substr(0, eq + 1) + without_password(trimmed(line.substr(eq + 1)));
      c.error = std::string(kSettingsFileName) + " line " + std::to_string(n) + ": not understood: " + shown;
      // An earlier line may already have filled in the options, so error has to be looked at
      // before them.
      return c;
    }
    const std::string value = trimmed(line.substr(eq + 1));
    // An empty value changes nothing; among several filled-in lines the last one wins.
    if (value.empty()) continue;
    c.options.backend = Backend::Postgres;
    c.options.database = value;
    c.where = kSettingsFileName;
  }
  return c;
}

std::string without_password(const std::string& database) { return postgres_module().without_password(database); }

std::string connection_failure(const Store& db) {
  const std::string text(error_text(db.error()));
  if (db.error() == Err::MovedMidStep) return std::string(kControlFileName) + ": " + text + ": " + db.connection_message();
  // A database that refused the data set says why in its own words.
  if (const std::string reason = db.connection_reason(); !reason.empty() && db.error() != Err::CannotConnect) {
    return db.description() + ": " + reason;
  }
  // What is left besides CannotConnect is reported against the control file.
  if (db.error() != Err::CannotConnect) return std::string(kControlFileName) + ": " + text;
  std::string words = db.connection_message();
  // Line breaks become blanks before the trimming, which does not cut '\n' itself: "refused\n"
  // ends up as "refused".
  for (char& c : words) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  words = trimmed(words);
  return db.description() + ": " + text + (words.empty() ? "" : " (" + words + ")");
}

bool names_database(const std::string& where) {
  if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0) return true;
  // Built once, at the first call. The key must start the string or follow white space, so "host =
  // a" matches but the path "/data/host=a" does not.
  static const std::regex word(R"((^|\s)(dbname|host|hostaddr|service|port|user)\s*=)");
  return std::regex_search(where, word);
}

}  // namespace koba::store
