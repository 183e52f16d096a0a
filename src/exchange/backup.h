// Backup and file sorting: the backup run on demand or by the status line (DOBACKUP,
// BACKPARTIAL, BACKFULL) and " Sort Database Files " (SORTFILES).
//
// The backup command line is the configured command (trailing blanks removed), the kind's
// number, the session date of the session record in memory as yymmdd, its letter, and the time
// the backup starts as hhmm (hours below 10 with a leading blank): BACKUP.BAT 2 950408 A 1405.
// The four values are handed to the shell as separate words, so that no session letter or other
// data can change the command.
//
// When no command is set, the backup is Koba's own: a copy of the whole data set, taken while
// stations run (store/folder_copy.h; for a database data set the server's dump, by pg_dump),
// in a dated folder beside the data folder (koba-data-backup-2026-12-22-1405), with the folder's
// help, printer control and port files. Either way the backup shows its progress and says how it
// ended (the command's exit status and, when it failed, the last lines it wrote; where the copy
// went) and logs it; the automatic backup speaks only when it failed.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "frame/program.h"

namespace koba::exchange {

// What a backup saves, by who started it. DO NOT CHANGE THE NUMBERS: the operator's backup
// command is given them as its first word.
enum class Backup : std::uint8_t {
  Automatic = 0,     // the status line, once the configured interval has passed
  SessionData = 1,   // " Backup Session Data "
  AllDatabases = 2,  // "Backup All Databases "
};

void DOBACKUP(frame::Program& p, Backup kind);
void BACKPARTIAL(frame::Program& p);
void BACKFULL(frame::Program& p);
void SORTFILES(frame::Program& p);
// Asked before sorting while other stations run (they wait for each file while it is sorted).
inline constexpr std::string_view kSortingWaits = "Sorting makes the other stations wait for each file.";
inline constexpr std::string_view kSortTitle = "Sort Database Files";

}  // namespace koba::exchange
