// Making a new data folder: the nine data files (ELEMSTAT.DAT with the seven status words,
// VECLIST.DAT with the coordinators, DEFAULTS.DAT with one active configuration, the others
// empty) and the supplied help and printer control files. Never overwrites an existing file.
#pragma once
#include <string>
#include <vector>

namespace koba::app {

struct InitResult {
  bool ok = false;
  std::vector<std::string> messages;  // what went wrong, one line each (names the files)
};

// supplied: the folder holding STATUS.TXT, VECLIST.TXT, KOBA.HLP and *.DEV.
[[nodiscard]] InitResult create_data_folder(const std::string& folder, const std::string& supplied);

// The data folder's supplied files: the folder named by KOBA_DATA, else the one built in.
[[nodiscard]] std::string supplied_folder();

}  // namespace koba::app
