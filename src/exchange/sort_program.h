// The sort program: the store keeps every key in order at all times, so "sorting" a group of
// data files means checking each fully, rebuilding its keys when they are damaged and packing it
// (the space of deleted records given back). Every record keeps its record number, memo and
// keys, so that stations running meanwhile go on working with the record numbers they hold.
// Run as `kobasort SORT|ACTIVE|HISTORY` in the data folder.
#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "store/records.h"

namespace koba::exchange {

// The files of a group: SORT all nine, ACTIVE the working files, HISTORY the history. An
// unknown name gives nothing.
[[nodiscard]] std::optional<std::vector<store::FileId>> sort_group(std::string_view name);

// Packs the files of the group in folder, one after another, each under its file lock. Says on
// standard output which keys were rebuilt and how many records a unique key no longer allowed
// (set aside in <prefix>_DUPLICATES). Returns 0 when every file was done, 1 otherwise (a file
// that could not be done is left as it was, and is named on standard error).
int run_sort(const std::string& folder, const std::vector<store::FileId>& files, platform::Clock& clock);

// The program's entry: --help and --version on standard output; usage errors exit with 2.
int sort_program_main(int argc, char** argv);

}  // namespace koba::exchange
