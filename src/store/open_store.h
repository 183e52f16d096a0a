// Making a store: one station's connection to a data set, used through store::Store only.
//
// Two backends. SQLite (the default): the data folder holds the nine .DAT files and the control
// file KOBA.CTL (made afresh when missing). PostgreSQL (for stations on several machines): the
// nine files are tables of one database on a server, named by StoreOptions::database; the data
// folder then holds only the help file, the printer control files and the outputs.
//
// Which backend a data folder uses is its own setting: see choose_backend().
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "store/record_file.h"

namespace koba::store {

inline constexpr const char* kControlFileName = "KOBA.CTL";
// The data folder's settings file (database=...) and the environment variable that overrides it.
inline constexpr const char* kSettingsFileName = "KOBA.CFG";
inline constexpr const char* kDatabaseVariable = "KOBA_DATABASE";

enum class Backend : std::uint8_t { Sqlite, Postgres };

// A wait of the store's that lasts longer than a moment: for another station's hold or lock, or
// for the database server (an answer, a connection, a commit being looked up).
struct Waiting {
  enum class For : std::uint8_t { Station, Server };
  For what = For::Server;
  StationInfo station;          // For::Station: whose hold or lock (its host empty when unknown)
  std::int64_t waited_ms = 0;   // how long this wait has lasted
  bool over = false;            // the wait told before has ended: the last call for it
};

struct StoreOptions {
  // SQLite VFS name; empty = the default. Tests inject faults through their own.
  std::string vfs;
  // How long a write waits for another station's commit before it reports Busy, in ms; 0 (the
  // default) follows the hold time-out, so that no ordinary write of another station, nor a
  // pack of the history, makes this one fail.
  int busy_timeout_ms = 0;
  Backend backend = Backend::Sqlite;
  // Postgres: the libpq connection string (postgresql://... or key=value words). A password,
  // when the server wants one, comes from it or, better, from the password file libpq reads.
  std::string database;
  // Postgres, tests only: called with the connection's socket and the statement's text before
  // each statement is sent (a test drops the connection there to show that a step lands wholly
  // or not at all).
  std::function<void(int socket, std::string_view sql)> before_statement;
  // Told about every wait for another station or the server about ten times a second while it
  // lasts, and once more when it is over. Returning false stops the wait, which then fails as
  // at its time-out (HeldByOther or LockedByOther, ConnectionLost, WriteInDoubt for a commit).
  // None: waits are not told.
  std::function<bool(const Waiting&)> on_waiting;
};

// Connects to the data set and registers this station. Always returns a store: check its
// error() before anything else (FileNotFound for a missing folder, AccessDenied for one that
// cannot be written, NotAControlFile for a damaged or foreign control file, CannotConnect when
// no database connection could be made).
[[nodiscard]] std::unique_ptr<Store> open_store(std::string folder, platform::Clock& clock,
                                                StoreOptions options = {});

// The backend of a data folder: the environment variable KOBA_DATABASE when it is set and not
// empty, else the line `database=...` of the folder's KOBA.CFG, else the folder's own files
// (SQLite). `where` (when given) says which of the three chose.
struct BackendChoice {
  StoreOptions options;
  std::string where;  // "KOBA_DATABASE", "KOBA.CFG" or "" (the folder's files)
  std::string error;  // KOBA.CFG could not be read or holds a line that is not understood
};
[[nodiscard]] BackendChoice choose_backend(const std::string& folder);

// Why a store is not connected (its error() is not None), in one line for a command's message:
// "KOBA.CTL: text" for a folder, the server named as description() names it with libpq's words
// for a database that cannot be reached. Never a password.
[[nodiscard]] std::string connection_failure(const Store& db);

// The connection string as it may be shown or written down: any password taken out.
[[nodiscard]] std::string without_password(const std::string& database);
// True when a string names a database rather than a folder (postgresql://, postgres:// or
// libpq's key=value words).
[[nodiscard]] bool names_database(const std::string& where);

// A data set's nine files, the same way for a folder's .DAT files (options.backend Sqlite, the
// files in `folder`) and for a database's tables (Postgres, the database options.database).
//
// Makes the nine files, empty (a database gets the control tables too), all or none. Refuses
// (AccessDenied, nothing made) when any of them exists already. `message` says what went wrong:
// for a folder a whole line naming the file, for a database the server's words (or the tables
// that exist).
Err create_data_set(const std::string& folder, const StoreOptions& options, std::string* message);
// How many of the nine files exist; -1 (with the reason in `message`) when that cannot be found
// out.
[[nodiscard]] int count_data_set_files(const std::string& folder, const StoreOptions& options, std::string* message);
// Removes the nine files, as after a copy into them that failed; a folder's control file (and
// its journal) too with ControlFile::Remove. Nothing is reported.
enum class ControlFile : std::uint8_t { Keep, Remove };
void remove_data_set(const std::string& folder, const StoreOptions& options, ControlFile control);
// The name of a file's table as plain SQL on the backend's own database names it.
[[nodiscard]] std::string table_name(Backend backend, FileId file);

// Makes a new, empty data file in folder. Refuses (AccessDenied) to touch an existing file.
Err create_data_file(const std::string& folder, FileId file);
// Path of a data file: folder/SESSION.DAT.
[[nodiscard]] std::string data_file_path(const std::string& folder, FileId file);

}  // namespace koba::store
