// The permissions of the files the program makes: read and write for whoever the process's
// umask allows (0666 less the umask), as open(2) gives a new file. Under umask 002 a team's
// group may then write the data folder's files too. Files made through a call that fixes its
// own permissions (mkstemp's 0600, a copy's, SQLite's 0644) are given these afterwards.
#pragma once
#include <sys/types.h>

#include <string>

namespace koba::platform {

// 0666 less the umask. Read without changing the umask, so that another thread making a file
// meanwhile is never given wider permissions.
[[nodiscard]] mode_t new_file_mode();

// Makes an empty file at `path` with those permissions; false when it exists already or cannot
// be made.
[[nodiscard]] bool make_empty_file(const std::string& path);

}  // namespace koba::platform
