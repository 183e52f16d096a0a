// The journals SQLite leaves beside the data files, looked at before any file is opened.
//
// A step that writes several files commits through a super-journal beside the control file;
// each file's journal names it by its full path. When the folder is moved or copied while such
// a step is cut off, the journals name the folder's old path, where the super-journal is not
// found, and SQLite would take the step for committed and keep each file as far as it had got.
// repoint_moved_journals makes the journals and the super-journal name this folder again, so
// that the step is rolled back as one when the files are next opened; where that cannot be
// done, it says why and nothing is opened.
#pragma once
#include <string>

#include "store/errors.h"

namespace koba::store {

struct JournalRepair {
  Err error = Err::None;
  std::string old_folder;  // where the folder was when its step was cut off (empty: not moved)
  std::string message;     // what to do, when error is not None
  int repointed = 0;       // journals that now name this folder's super-journal
};

[[nodiscard]] JournalRepair repoint_moved_journals(const std::string& folder);

// Removes what killed stations left that nothing will read again: journals that would not be
// rolled back (empty, or cut off before their first sync, which comes before the file is
// written), super-journals that no journal names, and the scratch files of a repointing.
// Only while no other station runs, the control file's journal aside; returns how many went.
int remove_leftover_journals(const std::string& folder, const std::string& control_file);

}  // namespace koba::store
