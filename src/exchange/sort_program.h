// The sort program: the store keeps every key in order at all times, so "sorting" a group of
// data files means packing each (the space of deleted records given back), which rebuilds its
// keys from the records and so finds a damaged file or a repeated unique key; the records and
// keys are read in full first only after an unclean end of the last run or when asked
// (--check), and whenever the pack fails so, damaged keys then rebuilt. Every record keeps its
// record number, memo and keys, so that stations running meanwhile go on working with the
// record numbers they hold. The control file is checked before any data file is done. Run as
// `kobasort [--check] SORT|ACTIVE|HISTORY` in the data folder.
#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "store/record_file.h"

namespace koba::exchange {

// The files of a group: SORT all nine, ACTIVE the working files, HISTORY the history. An
// unknown name gives nothing.
[[nodiscard]] std::optional<std::vector<store::FileId>> sort_group(std::string_view name);

// Packs the files of the group in folder, one after another, each under its file lock. Says on
// standard output which keys were rebuilt, how many records a unique key no longer allowed (set
// aside in <prefix>_DUPLICATES) and which record counts were mended. Returns 0 when every file
// was done, 1 otherwise (a file that could not be done is left as it was, and is named on
// standard error; a damaged control file is named there too, and no file is done).
int run_sort(const std::string& folder, const std::vector<store::FileId>& files, platform::Clock& clock,
             store::Check check = store::Check::AsNeeded);

// The program's entry: --help and --version on standard output; usage errors exit with 2.
int sort_program_main(int argc, char** argv);

}  // namespace koba::exchange
