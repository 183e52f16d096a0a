// A copy of a data folder's data set taken while stations run on it, for the built-in backup:
// the nine data files and the control file, read with SQLite's online backup API inside one read
// transaction over all of them, so that a step that changed several files (a merge, an import)
// is in the copy wholly or not at all. Other stations' commits wait while the copy is taken (a
// few seconds at most, well inside their busy time-out); nothing of the folder is changed.
//
// The copy is a data folder of its own: its files open as any data folder's do, and the sort
// program finds them sound. Its control file keeps its schema, but none of the stations that
// were running nor their holds, which belong to the folder copied.
#pragma once
#include <string>

#include "platform/progress.h"

namespace koba::store {

// Copies the data set of `folder` into the folder `destination`, which must not exist yet and is
// made. `progress` (when given) counts off the files. Returns "" when the copy was made;
// otherwise what went wrong, and nothing is left of `destination`.
[[nodiscard]] std::string copy_data_folder(const std::string& folder, const std::string& destination,
                                           platform::Progress* progress = nullptr);

}  // namespace koba::store
