#include "exchange/backup.h"

#include <string>

#include <fmt/format.h>

#include "frame/messages.h"
#include "frame/working_files.h"
#include "frame/startup.h"
#include "platform/dates.h"

namespace koba::exchange {

using frame::Program;
using store::FileId;

namespace {

// The values appended to the command, in order.
std::vector<std::string> backup_arguments(Program& p, Backup kind, store::Long time) {
  const platform::Hms t = platform::hms_from_time(time);
  return {std::to_string(static_cast<int>(kind)), platform::format_yymmdd(p.SES.Date), p.SES.Letter.str(),
          fmt::format("{:2d}{:02d}", t.hours, t.minutes)};
}

}  // namespace

void DOBACKUP(Program& p, Backup kind) {
  screen::Window w(p.screen(), screen::Rect{12, 29, 4, 24}, screen::kMenuAttr, screen::Frame::Double);
  w.put(2, 4, "Backup in progress");
  w.put(3, 6, "Please wait...");
  p.console.show();
  p.gLastBackup = p.time_of_day();
  (void)p.runner.run_shell(std::string(p.DEF.BackupCommand.trimmed()), backup_arguments(p, kind, p.gLastBackup));
}

void BACKPARTIAL(Program& p) { DOBACKUP(p, Backup::SessionData); }
void BACKFULL(Program& p) { DOBACKUP(p, Backup::AllDatabases); }

const std::vector<FileId>& sort_close_order() {
  static const std::vector<FileId> order = {FileId::Victims,  FileId::Victimg, FileId::AttVe,
                                            FileId::Session,  FileId::Defaults, FileId::VeInfo,
                                            FileId::Location, FileId::VecList, FileId::ElemStat};
  return order;
}

void SORTFILES(Program& p) {
  screen::Window w(p.screen(), 5, 43, screen::kMenuAttr, screen::Frame::Double);
  w.put(3, 4, "This may take awhile.  Please wait...");
  p.console.show();
  if (p.gSesDate != 0) {
    frame::ERRPROC(p, frame::Msg::ActiveSession);
    return;
  }
  if (!frame::others_agree(p, kSortingWaits)) return;
  for (FileId id : sort_close_order()) p.store.close(id);
  (void)p.runner.run_program(p.kobasort, {"SORT"});
  for (FileId id : sort_close_order()) frame::open_file(p, id);
  frame::blank_status_rows(p);  // opening a file names it on the last row
  // The sort keeps record numbers; the buffer of the active configuration is read again.
  frame::LOADEFAULTS(p);
}

}  // namespace koba::exchange
