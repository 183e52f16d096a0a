// Making and moving data sets. A data folder holds the nine data files (SQLite), or only the
// local files while the nine live in a PostgreSQL database that KOBA.CFG names. Making one fills
// ELEMSTAT.DAT with the seven status words, VECLIST.DAT with the coordinators and DEFAULTS.DAT
// with one active configuration, and copies the supplied help and printer control files into
// the folder. Nothing here overwrites an existing file or table.
#pragma once
#include <string>
#include <vector>

#include "platform/progress.h"

namespace koba::app {

struct InitResult {
  bool ok = false;
  std::vector<std::string> messages;  // what went wrong, one line each (names the files)
  std::vector<std::string> notes;     // what the operator should know although all went well
};

// supplied: the folder holding STATUS.TXT, VECLIST.TXT, KOBA.HLP and *.DEV.
[[nodiscard]] InitResult create_data_folder(const std::string& folder, const std::string& supplied);

// The same with the nine files as tables of the database named by `database` (a libpq
// connection string): the tables are made and filled in the database, and the folder gets the
// help and printer control files and a KOBA.CFG naming the database. A password in `database`
// is never written to KOBA.CFG (libpq's password file serves instead; a note says so). When the
// database holds the nine tables already (another station made the data set), only the folder
// is made, and a note says so; some of them but not all is refused.
[[nodiscard]] InitResult create_database_data_set(const std::string& folder, const std::string& supplied,
                                                  const std::string& database);

// Copies a whole data set, every record of the nine files with its record number and memo,
// from `from` to `to`; each is a data folder (its own .DAT files, whatever its KOBA.CFG says)
// or a database connection string. The destination must hold none of the nine files, and no
// station may be running on the source. A copy that fails leaves no destination files behind.
// The records are counted off in `progress`, when given.
[[nodiscard]] InitResult copy_data_set(const std::string& from, const std::string& to,
                                       platform::Progress* progress = nullptr);

// The data folder's supplied files: the folder named by KOBA_DATA, else the one beside the
// program (installed, or the checkout's data/ from a build folder).
[[nodiscard]] std::string supplied_folder();

}  // namespace koba::app
