#include "exchange/backup.h"

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "frame/log.h"
#include "frame/messages.h"
#include "frame/progress_window.h"
#include "frame/sorting.h"
#include "frame/working_files.h"
#include "frame/startup.h"
#include "platform/dates.h"
#include "store/folder_copy.h"
#include "store/open_store.h"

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

// The whole command line as the operator is shown it: what was configured, then the values.
std::string backup_command_line(Program& p, Backup kind, store::Long time) {
  std::string line(p.DEF.BackupCommand.trimmed());
  for (const auto& a : backup_arguments(p, kind, time)) line += " " + a;
  return line;
}

// The backup's window and what it says.
constexpr const char* kBackupTitle = "Backup";
constexpr const char* kKinds[] = {"automatic", "session data", "all databases"};
constexpr const char* kRunning = "Running {}";
constexpr const char* kRunningFor = "Running {} ({} s)";
constexpr const char* kCommandEnded = "The backup command ended well: {} (exit status 0).";
constexpr const char* kCommandFailed = "The backup command failed: {} ended with exit status {}.";
constexpr const char* kCommandStopped = "The backup command could not be run, or did not end by itself: {}.";
constexpr const char* kItSaid = "It said: {}";
constexpr const char* kNoCommand =
    "No backup command is set (Pre-Session Activities, Configuration), so Koba made its own copy of the whole data "
    "set.";
constexpr const char* kWrittenTo = "Written to {}.";
constexpr const char* kRestoring = "To restore it, see \"Restoring a backup\" in the README.";
constexpr const char* kNotMade = "The copy could not be made: {}";
constexpr const char* kDumping = "Dumping the database with pg_dump";
// The database's dump in a backup folder.
constexpr const char* kDumpFile = "koba.sql";
// The lines of a command's output the operator is shown, at most (its last ones).
constexpr std::size_t kOutputLines = 3;

namespace fs = std::filesystem;

// The last lines of a program's output that say something.
std::string last_lines(const std::string& output) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : output + "\n") {
    if (c != '\n' && c != '\r') {
      line += c;
      continue;
    }
    if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
    line.clear();
  }
  std::string text;
  for (std::size_t i = lines.size() > kOutputLines ? lines.size() - kOutputLines : 0; i < lines.size(); ++i) {
    text += (text.empty() ? "" : " / ") + lines[i];
  }
  return text;
}

// A dated folder beside the data folder, named after it: /srv/koba-data-backup-2026-12-22-1405
// (-2, -3 ... after it when one of that name exists already).
std::string backup_folder(Program& p) {
  std::error_code ec;
  fs::path data = fs::weakly_canonical(fs::absolute(p.folder, ec), ec);
  if (data.filename().empty()) data = data.parent_path();
  const platform::Ymd d = platform::ymd_from_day(p.today());
  const platform::Hms t = platform::hms_from_time(p.time_of_day());
  const std::string stem = (data.parent_path() / data.filename()).string() +
                           fmt::format("-backup-{:04d}-{:02d}-{:02d}-{:02d}{:02d}", d.year, d.month, d.day, t.hours, t.minutes);
  std::string name = stem;
  for (int n = 2; fs::exists(name, ec); ++n) name = stem + "-" + std::to_string(n);
  return name;
}

// The folder's own settings beside the data: the help file, the printer control files, the
// ports and, for a database data set, the settings that name the database.
void copy_settings(Program& p, const std::string& to) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(p.folder, ec)) {
    const std::string name = entry.path().filename().string();
    const bool wanted = name == "KOBA.HLP" || name == "PORTS.CFG" || entry.path().extension() == ".DEV" ||
                        (name == store::kSettingsFileName && p.backend == store::Backend::Postgres);
    if (wanted && entry.is_regular_file(ec)) fs::copy_file(entry.path(), fs::path(to) / name, ec);
  }
}

// Waits for a program, its progress showing how long it has run.
platform::CommandRunner::Waiting showing_time(platform::Progress& progress, const std::string& what) {
  return [&progress, what](std::int64_t waited_ms) {
    progress.doing(fmt::format(fmt::runtime(kRunningFor), what, waited_ms / 1000));
    progress.advance(0);
    return true;
  };
}

// The built-in backup: a copy of the data set in a dated folder beside the data folder.
std::vector<std::string> built_in_backup(Program& p, platform::Progress& progress, bool& failed) {
  const std::string to = backup_folder(p);
  std::string why;
  if (p.backend == store::Backend::Postgres) {
    std::error_code ec;
    fs::create_directory(to, ec);
    if (ec) {
      why = to + ": " + ec.message();
    } else {
      progress.start(kDumping, 0);
      const platform::CommandRunner::Watched run = p.runner.run_watched(
          "pg_dump", {"--no-owner", "--no-privileges", "--file=" + to + "/" + kDumpFile, "--dbname=" + p.database},
          showing_time(progress, "pg_dump"));
      if (run.status != 0) {
        why = "pg_dump " + (run.status < 0 ? std::string("could not be run") : "ended with exit status " + std::to_string(run.status));
        if (const std::string said = last_lines(run.output); !said.empty()) why += ": " + said;
        fs::remove_all(to, ec);
      }
    }
  } else {
    why = store::copy_data_folder(p.folder, to, &progress);
  }
  failed = !why.empty();
  if (failed) return {kNoCommand, fmt::format(fmt::runtime(kNotMade), why)};
  copy_settings(p, to);
  return {kNoCommand, fmt::format(fmt::runtime(kWrittenTo), to), kRestoring};
}

// The configured command, its result and what it said.
std::vector<std::string> command_backup(Program& p, Backup kind, platform::Progress& progress, bool& failed) {
  const std::string line = backup_command_line(p, kind, p.gLastBackup);
  progress.start(fmt::format(fmt::runtime(kRunning), line), 0);
  const platform::CommandRunner::Watched run =
      p.runner.run_shell_watched(std::string(p.DEF.BackupCommand.trimmed()), backup_arguments(p, kind, p.gLastBackup),
                                 showing_time(progress, line));
  failed = run.status != 0;
  std::vector<std::string> lines;
  if (run.status == 0) {
    lines.push_back(fmt::format(fmt::runtime(kCommandEnded), line));
  } else if (run.status < 0) {
    lines.push_back(fmt::format(fmt::runtime(kCommandStopped), line));
  } else {
    lines.push_back(fmt::format(fmt::runtime(kCommandFailed), line, run.status));
  }
  if (const std::string said = last_lines(run.output); failed && !said.empty()) {
    lines.push_back(fmt::format(fmt::runtime(kItSaid), said));
  }
  return lines;
}

}  // namespace

void DOBACKUP(Program& p, Backup kind) {
  frame::ProgressWindow w(p, kBackupTitle);
  p.gLastBackup = p.time_of_day();
  bool failed = false;
  std::vector<std::string> lines;
  if (p.DEF.BackupCommand.blank()) {
    lines = built_in_backup(p, w.progress(), failed);
  } else {
    lines = command_backup(p, kind, w.progress(), failed);
  }
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
  frame::log_event(p, fmt::format("Backup ({}): {}", kKinds[static_cast<int>(kind)], text));
  // The automatic backup runs while the operator works: it speaks only when it failed.
  if (kind != Backup::Automatic || failed) w.summary(lines);
}

void BACKPARTIAL(Program& p) { DOBACKUP(p, Backup::SessionData); }
void BACKFULL(Program& p) { DOBACKUP(p, Backup::AllDatabases); }

void SORTFILES(Program& p) {
  if (p.gSesDate != 0) {
    frame::ERRPROC(p, frame::Msg::ActiveSession);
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
