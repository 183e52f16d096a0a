#include "frame/startup.h"

#include <fmt/format.h>

#include "frame/log.h"
#include "frame/messages.h"
#include "platform/utf8.h"
#include "frame/working_files.h"
#include "platform/version.h"

namespace koba::frame {

using store::FileId;

namespace {
constexpr screen::Attr kRebuildAttr{screen::Color::Black, screen::Color::LightGrey};
// Told after a rebuild that found records a unique key no longer allows.
constexpr std::string_view kSetAside1 = " records repeated a unique key.";
constexpr std::string_view kSetAside2 = "They are kept in table ";
// Asked when the control file is damaged or not ours.
// The files' control file, and the database's control tables.
struct ControlTexts {
  const char* name;
  const char* holds_no_data;
  const char* set_aside;
  const char* question;
};
constexpr ControlTexts kControlFileTexts = {
    "KOBA.CTL", "It holds no data, only what running stations share.",
    "Koba can set it aside (as KOBA.CTL.BAD) and make it afresh.",
    "Press Control-Enter to make it afresh, Escape to quit."};
constexpr ControlTexts kControlTableTexts = {
    "Control tables", "They hold no data, only what running stations share.",
    "Koba can set them aside (as ..._bad1) and make them afresh.",
    "Press Control-Enter to make them afresh, Escape to quit."};
// What the log is told of the connection.
constexpr std::string_view kConnected = "Connected after all: ";
constexpr std::string_view kUnclean =
    "A station that worked on this data set ended without closing (its machine stopped, or it was killed), or its "
    "control data were made afresh: its holds were cleared, and every file is checked fully as it opens.";
// The widest text the stop box shows.
constexpr std::size_t kStopBoxWidth = 70;
// Told when a step cut off at the folder's old place cannot be undone here ({} is that place).
constexpr const char* kMovedRemedy = "Put it back at {} and start Koba there once";
}

void blank_status_rows(Program& p) {
  for (int row = 23; row <= 25; ++row) p.screen().put(row, 1, std::string(80, ' '), screen::kNormal);
}

void open_file(Program& p, FileId id) {
  const std::string name = store::layout_of(id).file;
  for (;;) {
    p.screen().put(25, 1, std::string(80, ' '), screen::kNormal);
    p.screen().put_centred(25, 1, 80, "SHARING FILE: " + name, screen::kNormal);
    p.console.show();
    const store::Err e = p.store.open(id);
    if (e == store::Err::None) return;
    if (e == store::Err::KeyFileMustBeRebuilt) {
      p.screen().put(25, 1, std::string(80, ' '), kRebuildAttr);
      p.screen().put_centred(25, 1, 80, "REBUILDING KEY FILES FOR " + name, kRebuildAttr);
      p.console.show();
      p.store.close(id);
      const store::RebuildResult rebuilt = p.store.rebuild(id);
      p.store.close(id);
      const store::Err reopened = rebuilt.error == store::Err::None ? p.store.open(id) : rebuilt.error;
      p.screen().put(25, 1, std::string(80, ' '), screen::kNormal);
      if (rebuilt.duplicates_set_aside > 0) {
        show_notice(p, {name + ": " + std::to_string(rebuilt.duplicates_set_aside) + std::string(kSetAside1),
                        std::string(kSetAside2) + store::layout_of(id).prefix + "_DUPLICATES of " + name + ".DAT."});
      }
      if (reopened == store::Err::None) return;
      // A rebuild that failed leaves the file closed: start-up goes no further than with any
      // other file that cannot be opened.
      STOPBOX(p, name + ": " + std::string(store::error_text(reopened)), remedy_for(reopened));
      continue;
    }
    // Start-up never goes past a file that cannot be opened: Esc quits, Enter tries again.
    STOPBOX(p, name + ": " + std::string(store::error_text(e)), remedy_for(e));
  }
}

void connect_to_folder(Program& p) {
  const std::string name = store::kControlFileName;
  const ControlTexts& control = p.backend == store::Backend::Postgres ? kControlTableTexts : kControlFileTexts;
  while (p.store.error() != store::Err::None) {
    const store::Err e = p.store.error();
    if (e == store::Err::NotAControlFile) {
      // It holds only what running stations share: it may be set aside and made afresh.
      if (ask(p, {std::string(control.name) + ": " + std::string(store::error_text(e)), control.holds_no_data,
                  control.set_aside, control.question})) {
        (void)p.store.remake_control();
        continue;
      }
      throw ProgramExit{};
    }
    const std::string text(store::error_text(e));
    if (e == store::Err::MovedMidStep) {
      // The old place named in full in the log; on screen as much of it as the line holds.
      log_event(p, p.store.connection_message());
      std::string old = p.store.moved_from();
      const std::size_t room = kStopBoxWidth - std::string_view(kMovedRemedy).size() + 2;
      if (old.size() > room) old = "..." + old.substr(old.size() - (room - 3));
      STOPBOX(p, name + ": " + text, fmt::format(kMovedRemedy, old));
      (void)p.store.connect_again();
      continue;
    }
    std::string where = name;
    if (e == store::Err::CannotConnect || e == store::Err::ModuleUnavailable) {
      // The server that cannot be reached, or whose store's module is missing, named as the
      // title box names it (its tail when long); the whole story is told when Koba ends.
      where = p.store.description();
      const std::size_t room = kStopBoxWidth - platform::char_count(text) - 2;
      if (platform::char_count(where) > room) where = "..." + std::string(platform::last_chars(where, room - 3));
    } else if (p.backend == store::Backend::Postgres) {
      where = control.name;
    }
    // Below it, the server's reason where it gave one (a wrong password, a schema this login may
    // not write in), else what to do.
    const std::string reason = p.store.connection_reason();
    STOPBOX(p, where + ": " + text, reason.empty() ? remedy_for(e) : std::string_view(reason));
    // Enter: the server may be back, the folder there.
    if (p.store.connect_again() == store::Err::None) log_event(p, std::string(kConnected) + p.store.description());
  }
  // Stations that ended without closing were found (their holds cleared), or the control data
  // were made afresh: the files are checked fully as they open.
  if (p.store.previous_run_unclean()) log_event(p, kUnclean);
}

void G_OPENFILES(Program& p) {
  connect_to_folder(p);
  // Told once a run, when the connection is made: a server on another host not verified.
  if (const std::vector<std::string> warning = p.store.connection_warning(); !warning.empty()) {
    std::string line;
    for (const std::string& w : warning) line += (line.empty() ? "" : " ") + w;
    log_event(p, line);
    show_notice(p, warning);
  }
  for (int i = 0; i < store::kFileCount; ++i) open_file(p, static_cast<FileId>(i));
  p.screen().clear(screen::kNormal);
}

void LOADEFAULTS(Program& p) {
  store::RecordFile& def = p.DEFAULTS();
  def.set_physical();
  while (def.next()) {
    if (p.DEF.Active == 1) {
      p.gDefPtr = static_cast<Long>(def.recno());
      return;
    }
  }
  // None active: the first record serves for this run.
  def.clear();
  (void)def.get_recno(1);
  p.gDefPtr = 1;
}

void KOBA_TERM(Program& p) {
  blank_status_rows(p);
  p.console.show();
}

void KOBA_INIT(Program& p) {
  p.at_end = KOBA_TERM;
  if (p.gInitDone != 0) return;
  p.gDebugMenu = 1;
  p.gVersion = platform::kProgramVersion;
  p.gRelDate = platform::release_date();
  p.gSesDate = 0;
  p.gCtlFile.clear();
  p.gDefPtr = -1;
  LOADEFAULTS(p);
  p.gPrintEnabled = p.DEF.PrintEnabled;
  p.gLastBackup = p.time_of_day();
  p.SESSION().clear();
  p.SES.Date = p.today();
  p.SES.Fee = p.DEF.Fee;
  // The current session is the one the working files belong to.
  if (const std::optional<SessionId> held = working_session(p)) {
    p.SES.Date = held->date;
    p.SES.Letter = held->letter;
    (void)p.SESSION().get(1);
    p.gSesDate = held->date;
    p.gSesLetter = held->letter;
  }
  if (p.status_line) {
    p.status_line(p);
    p.console.set_idle([&p] { p.status_line(p); });
  }
  p.gInitDone = 1;
}

}  // namespace koba::frame
