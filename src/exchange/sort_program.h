// The sort program: puts the data files of a group back into key order and packs them,
// keeping every record, memo and key. Run as `kobasort SORT|ACTIVE|HISTORY` in the data folder.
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

// Sorts the files of the group in folder. Returns 0 when every file was sorted, 1 otherwise
// (a file that could not be sorted is left as it was).
int run_sort(const std::string& folder, const std::vector<store::FileId>& files, platform::Clock& clock);

// The program's entry: usage errors exit with 2.
int sort_program_main(int argc, char** argv);

}  // namespace koba::exchange
