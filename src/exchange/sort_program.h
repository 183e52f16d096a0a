// The sort program: the store keeps every key in order at all times, so "sorting" a group of
// data files means packing each (the space of deleted records given back), which rebuilds its
// keys from the records and so finds a damaged file or a repeated unique key; the records and
// keys are read in full first only after an unclean end of the last run or when asked
// (--check), and whenever the pack fails so, damaged keys then rebuilt. Every record keeps its
// record number, memo and keys, so that stations running meanwhile go on working with the
// record numbers they hold. The control file is checked before any data file is done. Run as
// `kobasort [--check] [--progress] SORT|ACTIVE|HISTORY` in the data folder.
//
// What it says is in the lines of frame/sorting.h: on standard output the keys rebuilt, the
// records set aside, the record counts mended and, last, one line with the files checked and
// packed; on standard error each file that could not be done. While standard error is a
// terminal a progress line there names the file at hand; --progress writes instead a line as
// each file is begun, for a program that runs this one and shows its progress (Koba itself).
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

// How the sort shows its progress on standard error.
enum class SortProgress : std::uint8_t {
  None,      // not at all
  Terminal,  // one line, written over itself
  Lines,     // a line as each file is begun
};

// Packs the files of the group in folder, one after another, each under its file lock, and says
// what it did (see above). Returns 0 when every file was done, 1 otherwise (a file that could
// not be done is left as it was; a damaged control file is named on standard error, and no file
// is done).
int run_sort(const std::string& folder, const std::vector<store::FileId>& files, platform::Clock& clock,
             SortProgress progress = SortProgress::None, store::Check check = store::Check::AsNeeded);

// The program's entry: --help and --version on standard output; usage errors exit with 2.
int sort_program_main(int argc, char** argv);

}  // namespace koba::exchange
