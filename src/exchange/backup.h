// Backup and file sorting: the backup command run on demand or by the status line (DOBACKUP,
// BACKPARTIAL, BACKFULL) and " Sort Database Files " (SORTFILES).
//
// The backup command line is the configured command (trailing blanks removed), the kind (0
// automatic, 1 session data, 2 all databases), the session date of the session record in
// memory as yymmdd, its letter, and the time the backup starts as hhmm (hours below 10 with a
// leading blank): BACKUP.BAT 2 950408 A 1405. The four values are handed to the shell as
// separate words, so that no session letter or other data can change the command.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "frame/program.h"

namespace koba::exchange {

// The values appended to the command, in order.
[[nodiscard]] std::vector<std::string> backup_arguments(frame::Program& p, int kind, store::Long time);
// The whole command line as text (what the operator configured, then the values).
[[nodiscard]] std::string backup_command_line(frame::Program& p, int kind, store::Long time);

void DOBACKUP(frame::Program& p, int kind);
void BACKPARTIAL(frame::Program& p);
void BACKFULL(frame::Program& p);
void SORTFILES(frame::Program& p);
// Asked before sorting while other stations run (they wait for each file while it is sorted).
inline constexpr std::string_view kSortingWaits = "Sorting makes the other stations wait for each file.";
inline constexpr std::string_view kSortTitle = "Sort Database Files";

}  // namespace koba::exchange
