/*
 * Runs the session export, import, filing, registration and CSV subcommands without a screen.
 * ExchangeCommands declares the options and, after parsing, hands the folder and the values to one
 * command function. That function checks what was typed, builds a Station on the data folder,
 * opens it, calls the exchange or prereg code through the station's Program, and prints the
 * outcome. Helpers returning an optional int share one convention: empty means go on, a value is
 * the exit code to return at once. Usage errors are found before a Station is built, so a mistyped
 * date touches no data file.
 */
#include "app/commands.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "exchange/filing.h"
#include "exchange/session_transfer.h"
#include "frame/log.h"
#include "frame/startup.h"
#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/progress.h"
#include "prereg/export.h"
#include "prereg/preregistration.h"
#include "print/encoding.h"
#include "screen/terminal.h"
#include "sessions/session_form.h"
#include "store/open_store.h"

namespace koba::app {

using exchange::SessionId;

namespace {

// A file whose own session letter is unusable ends in kFailed, not kUsage: the command line was
// right, the data was not.
constexpr int kDone = 0, kFailed = 1, kUsage = 2;

// A station without a screen: nothing is shown, and a wait for a key finds the terminal gone.
class NoTerminal final : public screen::Terminal {
 public:
  void show(const screen::Screen&) override {}
  // The argument is ignored and the answer comes at once, so this call cannot block a command run
  // from a script.
  screen::Key read_key(int) override { return screen::Key::Gone; }
  void beep() override {}
};

// The command's station on the data folder.
class Station {
 public:
  // On the folder's own files, or the database its settings name.
  explicit Station(const std::string& folder)
      : folder_(folder),
        backend_(store::choose_backend(folder)),
        runner_(folder),
        p_({clock_, terminal_, runner_, folder, "kobasort", [] { return 0LL; }, backend_.options}) {}
  // The reference lives no longer than the Station; the commands use it only after open_station
  // has succeeded.
  frame::Program& p() { return p_; }

  // Connects and opens the nine files, rebuilding damaged keys as start-up does. Empty, or why
  // the folder cannot be used.
  std::string open() {
    // The constructor cannot return a reason, so a failed backend choice and a store already in
    // error are both reported here, before the first file is opened.
    if (!backend_.error.empty()) return folder_ + "/" + backend_.error;
    if (p_.store.error() != store::Err::None) return store::connection_failure(p_.store);
    p_.store.set_hold_timeout(60);
    // The cast relies on the FileId values running from 0 to kFileCount - 1 without a gap.
    for (int i = 0; i < store::kFileCount; ++i) {
      const auto id = static_cast<store::FileId>(i);
      store::Err e = p_.store.open(id);
      // Only this error is repaired, and only once per file: if the second open fails too,
      // whatever its error, the folder is refused.
      if (e == store::Err::KeyFileMustBeRebuilt) {
        p_.store.close(id);
        const store::RebuildResult r = p_.store.rebuild(id);
        p_.store.close(id);
        // After a failed rebuild the file is not opened again; the rebuild's own error is the one
        // reported.
        e = r.error == store::Err::None ? p_.store.open(id) : r.error;
      }
      // The first file that cannot be opened ends the loop, so the text names one file even when
      // several are bad.
      if (e != store::Err::None) return std::string(store::layout_of(id).file) + ": " + std::string(store::error_text(e));
    }
    frame::KOBA_INIT(p_);
    // There is no screen to show a log failure on, so its text goes to standard error.
    p_.log_unwritable = [](const std::string& text) { std::fprintf(stderr, "koba: %s\n", text.c_str()); };
    // The command works on the sessions it is given, never as the station of a current one.
    p_.gSesDate = 0;
    // Date and letter are cleared after KOBA_INIT, so nothing it left there counts. Of these
    // commands only register sets them again, in registration_session.
    p_.gSesLetter.clear();
    return {};
  }

 private:
  std::string folder_;
  // Chosen while the Station is built; an error is only kept here until open reports it.
  store::BackendChoice backend_;
  platform::SystemClock clock_;
  NoTerminal terminal_;
  platform::SystemCommandRunner runner_;
  // Must stay the last member: it is built from the clock, terminal, runner and backend options
  // above, and members are made in the order declared and destroyed in reverse.
  frame::Program p_;
};

// Says why the command failed; once the folder is open, its log keeps the line too.
int fail(const char* command, const std::string& why, frame::Program* p = nullptr) {
  std::fprintf(stderr, "koba %s: %s\n", command, why.c_str());
  // Callers leave p null while the folder is not open, since the log is reached through the
  // Program. Standard error is written first, so the reason is out before the log is tried.
  if (p != nullptr) frame::log_event(*p, "koba " + std::string(command) + ": " + why);
  return kFailed;
}

// Unlike fail, this writes no log line: it is called before a Station exists.
int usage(const char* command, const std::string& why) {
  std::fprintf(stderr, "koba %s: %s (koba %s --help tells more)\n", command, why.c_str(), command);
  return kUsage;
}

// mm/dd/yy, mm/dd/yyyy or yyyy-mm-dd.
std::optional<store::Long> command_date(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char rest = 0;
  // The trailing %c catches anything after the day: "2024-03-051" gives four values and does not
  // match. "2024-3-5" gives three but has 8 characters, so it fails the length test and, having no
  // slash, is refused below.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &rest) == 3 && text.size() == 10) {
    if (!platform::valid_ymd(y, m, d)) return std::nullopt;
    return platform::day_from_ymd(y, m, d);
  }
  // Text without a slash never reaches parse_date, so the forms accepted here do not widen with
  // whatever else that function takes.
  if (text.find('/') == std::string::npos) return std::nullopt;
  const std::optional<std::int32_t> date = platform::parse_date(text);
  // Day 0 is refused even when the parse succeeds, because a gSesDate of 0 means that no session
  // is current.
  if (!date || *date == 0) return std::nullopt;
  return *date;
}

// The session DATE LETTER name into `one` (none with --marked); the exit code of a usage error.
std::optional<int> named_session(const char* command, const std::string& date, const std::string& letter, bool marked,
                                 std::optional<SessionId>& one) {
  // Leaving `one` empty is how the callers later know to work on the marked sessions, or on the
  // whole history for export-csv.
  if (marked) return std::nullopt;
  const std::optional<store::Long> day = command_date(date);
  if (!day) return usage(command, "DATE " + date + " is not mm/dd/yy or yyyy-mm-dd");
  // The length is tested as well, so "AB" is an error and not session A. The letter is used as
  // typed, with no change of case.
  if (letter.size() != 1 || !sessions::valid_session_letter(letter[0])) {
    return usage(command, "LETTER " + letter + " is not one of A-Z and 0-9");
  }
  one = SessionId{*day, store::Str<1>(letter)};
  return std::nullopt;
}

// Checks what was given and opens the folder; the station, or an exit code.
std::optional<int> open_station(const char* command, const std::string& folder, Station& station) {
  std::error_code ec;
  // With the error_code the test does not throw: a folder that cannot be examined gets the same
  // answer as a missing one.
  if (!std::filesystem::is_directory(folder, ec)) return fail(command, "there is no data folder " + folder);
  if (const std::string why = station.open(); !why.empty()) return fail(command, why);
  return std::nullopt;
}

}  // namespace

// With --marked, each session is unmarked right after its own file is written. If the second of
// three fails, the first is written and unmarked while the other two keep their marks, so running
// the command again goes on from there.
int export_command(const std::string& folder, const std::string& date, const std::string& letter, bool marked) {
  const char* const command = "export";
  std::optional<SessionId> one;
  if (const std::optional<int> code = named_session(command, date, letter, marked, one)) return *code;
  Station station(folder);
  if (const std::optional<int> code = open_station(command, folder, station)) return *code;
  frame::Program& p = station.p();
  const frame::StepOptions options{.stop_box = false};
  // The marked sessions are listed once, before the loop, so unmarking them inside it does not
  // disturb the list being walked.
  const std::vector<SessionId> sessions = one ? std::vector<SessionId>{*one} : exchange::marked_sessions(p);
  // Nothing marked counts as success, so a scheduled run with no work to do exits with 0.
  if (sessions.empty()) {
    std::printf("koba export: no session is marked; nothing was exported\n");
    return kDone;
  }
  CommandProgress shown(command, p.clock);
  shown.progress().start("Exporting", static_cast<long>(sessions.size()), "sessions");
  std::vector<std::string> written;
  for (const SessionId& id : sessions) {
    shown.progress().doing("Exporting " + exchange::session_label(id));
    shown.progress().draw();
    const exchange::Exported e = exchange::export_session(p, id, options);
    // The progress is cleared before either outcome is printed, so that the message does not run
    // into it.
    shown.clear();
    if (!e.ok) return fail(command, e.error, &p);
    // Only --marked takes marks away; a session named by DATE LETTER keeps its mark if it has one.
    if (marked) {
      if (const exchange::StepResult r = exchange::unmark_session(p, id, options); !r.written()) {
        return fail(command, e.file + " was written, but the session could not be unmarked: " + r.failure, &p);
      }
    }
    written.push_back(e.file);
    std::printf("koba export: %s written: session %s, %ld examiner(s), %ld candidate(s)%s\n", e.file.c_str(),
                exchange::session_label(id).c_str(), e.examiners, e.candidates,
                e.source == exchange::Source::WorkingFiles ? ", from the working files" : "");
    // Output to a pipe or a file is held in a buffer; flushing brings each finished session's line
    // out before the next session starts, and before any error about it.
    std::fflush(stdout);
    shown.progress().advance();
  }
  if (written.size() > 1) std::printf("koba export: %s\n", exchange::written_text(written).c_str());
  return kDone;
}

// Reads the file, settles the session's id, checks that it is free and only then imports. Nothing
// is asked on the way: a clash ends the command, and the user runs it again with --letter.
int import_command(const std::string& folder, const std::string& file, const std::string& letter) {
  const char* const command = "import";
  if (!letter.empty() && (letter.size() != 1 || !sessions::valid_session_letter(letter[0]))) {
    return usage(command, "--letter " + letter + " is not one of A-Z and 0-9");
  }
  Station station(folder);
  if (const std::optional<int> code = open_station(command, folder, station)) return *code;
  frame::Program& p = station.p();
  const exchange::ImportFile f = exchange::read_import_file(p, file);
  if (!f.contents) return fail(command, f.error, &p);
  // The date always comes from the file; only the letter can be replaced. A file of session A
  // given --letter B is imported as session B of the same day.
  SessionId id{f.contents->session.Date, letter.empty() ? f.contents->session.Letter : store::Str<1>(letter)};
  const std::string name = exchange::session_label(id);
  auto taken = [&] { return fail(command, "session " + name + " exists already; give another letter with --letter", &p); };
  switch (exchange::check_session_id(p, id)) {
    case exchange::SessionIdCheck::Free: break;
    case exchange::SessionIdCheck::Taken: return taken();
    // This can only be the file's own letter, since one given with --letter was checked at the
    // top.
    case exchange::SessionIdCheck::NotALetter:
      return fail(command, "the file's session letter is not one of A-Z and 0-9; give one with --letter", &p);
    case exchange::SessionIdCheck::Unreadable:
      return fail(command, "SESSION: " + std::string(p.SESSION().error_text()), &p);
  }
  CommandProgress shown(command, p.clock);
  const exchange::Imported done = exchange::import_session(p, *f.contents, id, {.stop_box = false}, &shown.progress());
  shown.clear();
  // import_session gives its own answer on whether the id is taken, which covers a session created
  // after the check above. It is tested before the step's result so that the advice about --letter
  // is given.
  if (done.taken) return taken();
  if (!done.step.written()) return fail(command, done.step.failure, &p);
  for (const std::string& notice : f.notices) std::printf("koba import: %s\n", notice.c_str());
  std::printf("koba import: %s\n", exchange::imported_text(id, f, done).c_str());
  return kDone;
}

// Unlike export, the marked sessions go through a single call and end up in one file, so there is
// one outcome to report and no loop here.
int filing_command(const std::string& folder, const std::string& date, const std::string& letter, bool marked) {
  const char* const command = "filing";
  std::optional<SessionId> one;
  if (const std::optional<int> code = named_session(command, date, letter, marked, one)) return *code;
  Station station(folder);
  if (const std::optional<int> code = open_station(command, folder, station)) return *code;
  frame::Program& p = station.p();
  const frame::StepOptions options{.stop_box = false};
  CommandProgress shown(command, p.clock);
  const exchange::FilingOutcome o =
      one ? exchange::file_session(p, *one, options) : exchange::file_marked_sessions(p, options, &shown.progress());
  shown.clear();
  if (!o.ok) return fail(command, o.error, &p);
  if (o.sessions == 0) {
    std::printf("koba filing: no session is marked; no file was written\n");
    return kDone;
  }
  std::printf("koba filing: %s written: %ld session(s), %ld candidate(s) filed, %ld held\n", o.file.c_str(), o.sessions,
              o.filed, o.held);
  // These candidates are in neither figure of the line before: with 10 filed, 2 held and 1
  // unverified, that line accounts for 12, and this one tells of the thirteenth.
  if (o.unverified > 0) {
    std::printf("koba filing: %ld candidate(s) with a new class are not verified: neither filed nor held\n", o.unverified);
  }
  // Wrong counts are a warning only: the file has been written and the exit code stays 0.
  if (o.count_errors > 0) {
    std::printf("koba filing: %ld session(s) have element counts that do not add up; the file says so\n", o.count_errors);
  }
  return kDone;
}

namespace {

// The session a registration goes into: the one the working files hold, or the one named when
// they hold it or it could be theirs (a session with no candidates and no examiners yet, the
// files empty). A session another station has moved on from is chosen at a station first.
std::optional<int> registration_session(const char* command, frame::Program& p, const std::optional<SessionId>& named) {
  const std::optional<SessionId> held = frame::working_session(p);
  std::optional<SessionId> id = named ? named : held;
  if (!id) {
    return fail(command, "no session is current (the working files are empty); name one with --session DATE LETTER");
  }
  // Naming a session never switches the working files: if they hold session A and B is named, the
  // command stops. Naming A itself is the same as naming none.
  if (held && !(*held == *id)) {
    return fail(command, "the working files hold session " + exchange::session_label(*held) + "; choose session " +
                             exchange::session_label(*id) + " at a station first", &p);
  }
  // read_current_session is given no id and finds the session through these two fields, so they
  // must be set first. On failure the date goes back to 0, so that no missing session stays
  // current.
  p.gSesDate = id->date;
  p.gSesLetter = id->letter;
  if (!frame::read_current_session(p)) {
    p.gSesDate = 0;
    return fail(command, "there is no session " + exchange::session_label(*id), &p);
  }
  if (p.SES.HistoryDeleted == "Y") return fail(command, exchange::purged_text(*id), &p);
  // With the working files empty, counts above 0 mean the session's people are kept elsewhere. A
  // CandCount of 12 is refused here; with both counts 0 the session is new and can be registered
  // into.
  if (!held && (p.SES.CandCount > 0 || p.SES.VeCount > 0)) {
    return fail(command, "session " + exchange::session_label(*id) +
                             " is not in the working files (merged or cleared); choose it at a station first", &p);
  }
  return std::nullopt;
}

}  // namespace

// `session` must be empty or hold exactly two values, date and letter; the --session option sees
// to that, and session[1] is read without a further test.
int register_command(const std::string& folder, const std::string& file, const std::vector<std::string>& session,
                     const std::string& names) {
  const char* const command = "register";
  std::optional<SessionId> named;
  if (!session.empty()) {
    if (const std::optional<int> code = named_session(command, session[0], session[1], false, named)) return *code;
  }
  Station station(folder);
  if (const std::optional<int> code = open_station(command, folder, station)) return *code;
  frame::Program& p = station.p();
  if (const std::optional<int> code = registration_session(command, p, named)) return *code;
  const prereg::Report run =
      prereg::register_file(p, file, {.names_file = names, .step = {.working_files = frame::WorkingFiles::Checked, .stop_box = false}});
  if (!run.ok) return fail(command, run.error, &p);
  for (const std::string& line : prereg::report_lines(run)) {
    std::printf("%s\n", print::encode_text(line, print::Charset::Utf8).c_str());
  }
  // The report's lines are printed before this test, so the outcome of the registration is still
  // seen when the report file fails, although the exit code is then 1.
  if (!run.report_error.empty()) return fail(command, "the report could not be written: " + run.report_error, &p);
  std::printf("koba register: the report is in %s\n", run.report_file.c_str());
  return kDone;
}

int export_csv_command(const std::string& folder, const std::string& date, const std::string& letter, bool history,
                       const std::string& output) {
  const char* const command = "export-csv";
  std::optional<SessionId> one;
  // `history` takes the place of the marked flag: it leaves `one` empty, and every choice below
  // between session and history rests on that.
  if (const std::optional<int> code = named_session(command, date, letter, history, one)) return *code;
  Station station(folder);
  if (const std::optional<int> code = open_station(command, folder, station)) return *code;
  frame::Program& p = station.p();
  const frame::StepOptions options{.stop_box = false};
  // A name given with --output wins; otherwise the default depends on whether a session was named.
  const std::string file = !output.empty() ? output : one ? prereg::session_csv_name(*one) : prereg::kHistoryCsv;
  const prereg::CsvExport e =
      one ? prereg::export_session_csv(p, *one, file, options) : prereg::export_history_csv(p, file, options);
  if (!e.ok) return fail(command, e.error, &p);
  // The joined text is a temporary that lives until the end of this statement, so its c_str() must
  // not be kept for later use.
  std::printf("koba export-csv: %s written: %ld candidate(s)%s\n", e.file.c_str(), e.candidates,
              one ? (" of session " + exchange::session_label(*one)).c_str() : " of the history");
  return kDone;
}

namespace {
constexpr const char* kFooter =
    "Runs in the data folder (koba -C DIR ...).\n"
    "Exit status: 0 on success; 1 with the reason on standard error; 2 for a usage error.\n";
}  // namespace

// The options are bound to this object's members, which are filled in when the command line is
// parsed, so the object must stay in place until then. Several subcommands share date_, letter_
// and file_; run reads them for the one that was parsed.
ExchangeCommands::ExchangeCommands(CLI::App& cli) {
  export_ = cli.add_subcommand("export", "write the session file yymmddL.KOB of a session, or of every marked session");
  filing_ = cli.add_subcommand("filing", "write the filing data yymmddL.FCC of a session, or yymmdd.FCC of the marked sessions");
  for (CLI::App* c : {export_, filing_}) {
    // DATE and LETTER are not marked as required, because --marked stands in for them; run checks
    // the combination after parsing.
    c->add_option("DATE", date_, "the session's date: mm/dd/yy or yyyy-mm-dd")->type_name("");
    c->add_option("LETTER", letter_, "the session's letter, as stored")->type_name("");
    c->add_flag("--marked", marked_, "every session marked in a session list, each unmarked once written");
    c->footer(kFooter);
  }
  import_ = cli.add_subcommand("import", "read a session file into the data files and merge it into the history");
  import_->add_option("FILE", file_, "the session file, relative to the data folder (.KOB is added to a name "
                                     "without a dot)")
      ->required()
      ->type_name("");
  import_->add_option("--letter", import_letter_, "import the session under this letter instead of the file's")
      ->type_name("L");
  import_->footer(kFooter);
  register_ = cli.add_subcommand("register", "register the candidates of a CSV file (a spreadsheet, a web form) for the "
                                             "current session, with a report beside the file");
  register_->add_option("FILE", file_, "the CSV file, relative to the data folder")->required()->type_name("");
  // Two values are expected, so session_ ends up empty or with a date and a letter, as
  // register_command needs.
  register_->add_option("--session", session_, "the session to register for, when the working files hold none yet")
      ->expected(2)
      ->type_name("DATE LETTER");
  register_->add_option("--names", names_, "the file of the team's own column names (default: CSVNAMES.TXT, when there is one)")
      ->type_name("NAMES");
  register_->footer(kFooter);
  export_csv_ = cli.add_subcommand("export-csv", "write the candidates of a session, or of the whole history, as a CSV "
                                                 "file for a spreadsheet");
  export_csv_->add_option("DATE", date_, "the session's date: mm/dd/yy or yyyy-mm-dd")->type_name("");
  export_csv_->add_option("LETTER", letter_, "the session's letter, as stored")->type_name("");
  export_csv_->add_flag("--history", history_, "every candidate of the history instead of one session");
  export_csv_->add_option("--output", output_, "the file to write (default: yymmddL.CSV, or HISTORY.CSV)")->type_name("FILE");
  export_csv_->footer(kFooter);
}

// Returns the exit code of the subcommand that was parsed, or -1 when it was none of these, a
// value outside the exit codes 0 to 2.
int ExchangeCommands::run(const std::string& folder) const {
  for (CLI::App* c : {export_, filing_}) {
    if (!c->parsed()) continue;
    const char* name = c == export_ ? "export" : "filing";
    // The first test refuses even one of DATE and LETTER beside the flag; the second refuses one
    // without the other, so "export 03/05/24" alone is a usage error.
    if (marked_ && (!date_.empty() || !letter_.empty())) return usage(name, "give DATE LETTER or --marked, not both");
    if (!marked_ && (date_.empty() || letter_.empty())) return usage(name, "give DATE LETTER, or --marked");
    return c == export_ ? export_command(folder, date_, letter_, marked_) : filing_command(folder, date_, letter_, marked_);
  }
  if (import_->parsed()) return import_command(folder, file_, import_letter_);
  if (register_->parsed()) return register_command(folder, file_, session_, names_);
  if (export_csv_->parsed()) {
    if (history_ && (!date_.empty() || !letter_.empty())) return usage("export-csv", "give DATE LETTER or --history, not both");
    if (!history_ && (date_.empty() || letter_.empty())) return usage("export-csv", "give DATE LETTER, or --history");
    return export_csv_command(folder, date_, letter_, history_, output_);
  }
  return -1;
}

}  // namespace koba::app
