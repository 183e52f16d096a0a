// Making a store: one station's connection to a data folder, used through store::Store only.
//
// Today the one backend is SQLite: the data folder holds the nine .DAT files and the control
// file KOBA.CTL (made afresh when missing). A backend for stations on several machines takes
// its place through StoreOptions.
#pragma once
#include <memory>
#include <string>

#include "platform/clock.h"
#include "store/record_file.h"

namespace koba::store {

inline constexpr const char* kControlFileName = "KOBA.CTL";

enum class Backend : std::uint8_t { Sqlite };

struct StoreOptions {
  // SQLite VFS name; empty = the default. Tests inject faults through their own.
  std::string vfs;
  // How long a write waits for another station's commit before it reports Busy, in ms; 0 (the
  // default) follows the hold time-out, so that no ordinary write of another station, nor a
  // pack of the history, makes this one fail.
  int busy_timeout_ms = 0;
  Backend backend = Backend::Sqlite;
};

// Connects to the data folder and registers this station. Always returns a store: check its
// error() before anything else (FileNotFound for a missing folder, AccessDenied for one that
// cannot be written, NotAControlFile for a damaged or foreign control file).
[[nodiscard]] std::unique_ptr<Store> open_store(std::string folder, platform::Clock& clock,
                                                StoreOptions options = {});

// Makes a new, empty data file in folder. Refuses (AccessDenied) to touch an existing file.
Err create_data_file(const std::string& folder, FileId file);
// Path of a data file: folder/SESSION.DAT.
[[nodiscard]] std::string data_file_path(const std::string& folder, FileId file);

}  // namespace koba::store
