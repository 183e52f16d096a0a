#include "exchange/backup.h"

#include <fmt/format.h>

#include "frame/log.h"
#include "frame/messages.h"
#include "frame/progress_window.h"
#include "frame/sorting.h"
#include "frame/working_files.h"
#include "frame/startup.h"
#include "platform/dates.h"

namespace koba::exchange {

using frame::Program;
using store::FileId;

std::vector<std::string> backup_arguments(Program& p, int kind, store::Long time) {
  const platform::Hms t = platform::hms_from_time(time);
  return {std::to_string(kind), platform::format_yymmdd(p.SES.Date), p.SES.Letter.str(),
          fmt::format("{:2d}{:02d}", t.hours, t.minutes)};
}

std::string backup_command_line(Program& p, int kind, store::Long time) {
  std::string line(p.DEF.BackupCommand.trimmed());
  for (const auto& a : backup_arguments(p, kind, time)) line += " " + a;
  return line.substr(0, 80);
}

void DOBACKUP(Program& p, int kind) {
  screen::Window w(p.screen(), screen::Rect{12, 29, 4, 24}, screen::kMenuAttr, screen::Frame::Double);
  w.put(2, 4, "Backup in progress");
  w.put(3, 6, "Please wait...");
  p.console.show();
  p.gLastBackup = p.time_of_day();
  (void)p.runner.run_shell(std::string(p.DEF.BackupCommand.trimmed()), backup_arguments(p, kind, p.gLastBackup));
}

void BACKPARTIAL(Program& p) { DOBACKUP(p, 1); }
void BACKFULL(Program& p) { DOBACKUP(p, 2); }

void SORTFILES(Program& p) {
  if (p.gSesDate != 0) {
    frame::ERRPROC(p, 26);
    return;
  }
  if (!frame::others_agree(p, kSortingWaits)) return;
  frame::ProgressWindow w(p, std::string(kSortTitle));
  const frame::SortReport r = frame::run_sort_program(p, frame::SortGroup::All, w.progress());
  // The sort keeps record numbers; the buffer of the active configuration is read again.
  frame::LOADEFAULTS(p);
  frame::log_event(p, std::string(kSortTitle) + ": " + r.log_text());
  w.summary(r.lines());
}

}  // namespace koba::exchange
