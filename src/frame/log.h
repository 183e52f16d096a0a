// The data set's log as the program writes it (platform/event_log.h): KOBA.LOG in the data
// folder (for a database data set, the station's folder, beside its KOBA.CFG), one line per
// event: the date and time as the program keeps them, the station, and what happened
// ("2026-12-22 14:05:31  alice@exam-pc:4242  Backup: BACKUP.BAT 1 261222 A 1405 ended with exit
// status 2: disk full"). Every background result and every refused or failed step is written
// there: sort and backup results, print jobs that failed, stop boxes, a session taken over from
// another station, stations found ended without closing, imports refused, a database connection
// lost and regained.
//
// Logging never waits for a person and never fails the step that logs: a log that cannot be
// written is said once (a notice, or p.log_unwritable where a command has no screen) and the
// program goes on without it. Call it outside any write, like any message.
#pragma once
#include <string>
#include <string_view>

#include "frame/program.h"

namespace koba::frame {

void log_event(Program& p, std::string_view what);
// The line log_event() writes for `what` now.
[[nodiscard]] std::string log_line(Program& p, std::string_view what);

}  // namespace koba::frame
