/*
 * Writes sessions out as files and brings such a file back in as a session. An export gathers a
 * session's record, candidates and examiners in one read step, turns them into bytes and writes
 * them in p.folder; a run over several sessions stops at the first that fails. An import goes
 * through three stages: the file is read and checked, its session ID is checked and asked for
 * again if need be, and one step adds the examiners, the candidates and last the session record.
 * The screen functions share the current session through p.gSesDate and p.gSesLetter, and several
 * functions read p.SESSION().error() right after the call that set it.
 */
#include "exchange/session_transfer.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "elements/counts.h"
#include "exchange/notices.h"
#include "exchange/text_files.h"
#include "frame/form.h"
#include "frame/log.h"
#include "frame/messages.h"
#include "frame/progress_window.h"
#include "platform/dates.h"
#include "platform/formats.h"
#include "platform/text.h"
#include "screen/screen.h"
#include "sessions/session_form.h"
#include "sessions/session_list.h"
#include "sessions/working_set.h"

namespace koba::exchange {

using frame::Program;
using frame::Step;
using store::CandidateRecord;

namespace {

// The screens' texts, as they show them.
constexpr const char* kExportTitle = "Export Sessions";
constexpr const char* kExportCurrentTitle = "Export Current Session";
constexpr const char* kExportingMarked = "Exporting the marked sessions";
constexpr const char* kExporting = "Exporting session ";
constexpr const char* kImporting = "Importing session ";
constexpr const char* kImportTitle = "Import a Session";
// The names of the files an export wrote that its summary lists, at most.
constexpr std::size_t kNamesListed = 4;
constexpr const char* kEnterFilename = "Enter Filename:";
constexpr const char* kNewIdTitle = "Select another Session ID";
constexpr const char* kAlreadySession = "There is already a session for";
constexpr const char* kNotAnId = "Not a valid session ID for";
constexpr const char* kWithId = "with the session ID";
constexpr const char* kSelectLetter = "Please select another letter:";
constexpr const char* kNewIdKeys = "Enter to continue        Escape to abort";
// The special file names and the day each gives, from today.
struct SpecialName {
  std::string_view name;
  int days;
};
// The names must be in capitals, because read_import_file compares them with the capitalised last
// part of the name. The number is added to today's date, so TOMORROW.KOB gives today + 1.
constexpr SpecialName kSpecialNames[] = {{"TODAY.KOB", 0}, {"TOMORROW.KOB", 1}, {"YESTERDA.KOB", -1}};
// A session file is small (about 700 characters a candidate): anything larger is not one.
constexpr std::size_t kMaxSessionFile = 64u << 20;

// "sub/TODAY.KOB" gives "TODAY.KOB"; a name without a slash comes back whole, and one that ends in
// a slash gives an empty string.
std::string last_part(std::string_view name) {
  const auto slash = name.find_last_of('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// The file of the folder with this name, capitals and small letters alike (the name itself when
// a file has it exactly, or when none or several have it otherwise).
std::string name_in_folder(const std::string& folder, const std::string& name) {
  std::error_code ec;
  if (std::filesystem::exists(folder + "/" + name, ec)) return name;
  std::string found;
  // With the error_code forms a folder that cannot be opened or read on does not throw here: the
  // loop ends, and what was found so far decides.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string other = it->path().filename().string();
    if (platform::upper(other) != platform::upper(name)) continue;
    // A second match makes the choice ambiguous, and taking either would depend on the order the
    // folder is listed in. With "a.kob" and "A.kob" present, "A.KOB" comes back as it is.
    if (!found.empty()) return name;
    found = other;
  }
  return found.empty() ? name : found;
}

}  // namespace

// ---- export ----

StepResult read_session_contents(Program& p, const SessionId& id, SessionContents& contents, Source& source,
                                 bool& missing, frame::StepOptions options) {
  missing = false;
  // Kept outside the step, because the text for a purged session replaces the step's own failure
  // text only after the step has ended.
  bool purged = false;
  StepResult r = read_step(p, [&]() -> Step {
    // Emptied inside the step, so that a body run a second time does not append the examiners to
    // those of the first run.
    contents = {};
    const std::optional<store::SessionRecord> found = frame::read_session_record(p, id);
    if (!found) {
      // Only RecordNotFound means that there is no such session; another error is a failure of the
      // file and must not be reported as a missing session.
      missing = p.SESSION().error() == store::Err::RecordNotFound;
      return missing ? frame::refused() : frame::failed(p.SESSION());
    }
    contents.session = *found;
    SessionPeople people;
    if (Step s = read_session_people(p, id, contents.session, people); s.end != frame::StepEnd::Written) {
      purged = people.purged;
      return s;
    }
    source = people.source;
    contents.candidates = std::move(people.candidates);
    sort_by_last_name(contents.candidates);
    // Each examiner with their data from the register (blank when not registered).
    for (const auto& [call, cls] : people.examiners) {
      SessionExaminer& e = contents.examiners.emplace_back();
      // The examiner's own record serves as the register's buffer: get(1) looks up the Call set in
      // it and reads the rest into the same place. The binding is made afresh for each examiner,
      // since the next emplace_back may move the records already in the list.
      const store::BufferBinding into(p.store, store::FileId::VeInfo, e.record);
      e.record.Call = call;
      // An examiner who is not in the register is no error: the entry goes into the file with the
      // Call alone and the class held in the session.
      if (!p.VEINFO().get(1) && p.VEINFO().error() != store::Err::RecordNotFound) return frame::failed(p.VEINFO());
      e.session_class = cls;
    }
    return frame::written();
  }, options);
  if (purged) r.failure = purged_text(id);
  return r;
}

Exported export_session(Program& p, const SessionId& id, frame::StepOptions options) {
  Exported out;
  // Set before anything is read, so that the result names its file even when the export fails.
  out.file = session_file_name(id.date, id.letter.view());
  SessionContents contents;
  bool missing = false;
  const StepResult read = read_session_contents(p, id, contents, out.source, missing, options);
  if (!read.written()) {
    // read.failure may be empty here; export_sessions then puts a general line in its place.
    out.error = missing ? "There is no session " + session_label(id) + "." : read.failure;
    return out;
  }
  // write_whole_file gives back its error text, and an empty text means that the file was written.
  out.error = write_whole_file(p.folder, out.file, session_file_bytes(contents, p.gVersion.trimmed(), p.gRelDate));
  out.ok = out.error.empty();
  out.examiners = static_cast<long>(contents.examiners.size());
  out.candidates = static_cast<long>(contents.candidates.size());
  return out;
}

StepResult unmark_session(Program& p, const SessionId& id, frame::StepOptions options) {
  return run_step(p, [&] {
    return frame::edit_session_record(p, id, [](store::SessionRecord& session) {
      session.Marked = 0;
      return frame::written();
    });
  }, options);
}

std::string written_text(const std::vector<std::string>& files) {
  std::string names;
  for (std::size_t i = 0; i < files.size() && i < kNamesListed; ++i) {
    // The last name is joined with " and " only when all are listed. Three files give "A, B and
    // C"; with five, the fourth name still gets a comma, because i + 1 is 4 and not 5, and the
    // line below adds " and 1 more".
    names += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + files[i];
  }
  const auto count = static_cast<long long>(files.size());
  if (files.size() > kNamesListed) names += " and " + platform::format_count(count - static_cast<long long>(kNamesListed)) + " more";
  return "Written to " + names + " (" + platform::format_count(count) + (count == 1 ? " session file)." : " session files).");
}

std::vector<std::string> export_sessions(Program& p, const std::vector<SessionId>& ids, bool unmark,
                                         platform::Progress& progress, frame::StepOptions options) {
  progress.start(kExportingMarked, static_cast<long>(ids.size()), "sessions");
  std::vector<std::string> written, lines;
  for (const SessionId& id : ids) {
    progress.doing(kExporting + session_name(id));
    progress.draw();
    const Exported e = export_session(p, id, options);
    if (e.ok) written.push_back(e.file);
    // A session stays marked until its file is written, so that running the export again
    // finishes the work.
    std::string failure = e.error;
    // Comes after the file is noted as written, so a session that cannot be unmarked still has its
    // file in the summary, and the run stops with both facts told.
    if (e.ok && unmark) {
      if (const StepResult r = unmark_session(p, id, options); !r.written()) {
        failure = e.file + " was written, but the session could not be unmarked. " + r.failure;
      }
    }
    // Either no file was written, or it was written and the mark stayed. An export that failed
    // without a text gets the general line, so that the operator sees where the run ended. The
    // sessions after this one are not tried.
    if (!e.ok || !failure.empty()) {
      lines.push_back(failure.empty() ? "The export stopped at session " + session_label(id) + "." : failure);
      break;
    }
    progress.advance();
  }
  // Put in front of the failure, if there is one. With no file written the text would name
  // nothing, so it is left out.
  if (!written.empty()) lines.insert(lines.begin(), written_text(written));
  return lines;
}

void EXPORT1SESS(Program& p) {
  frame::ProgressWindow w(p, kExportCurrentTitle);
  // The session's mark is left as it is, since unmark is false.
  const std::vector<std::string> lines = export_sessions(p, {{p.gSesDate, p.gSesLetter}}, false, w.progress(),
                                                         {.working_files = frame::WorkingFiles::Checked});
  if (!lines.empty()) w.summary(lines);
}

void EXPORTCRRNT(Program& p) { EXPORT1SESS(p); }

void EXPORTSESS(Program& p) {
  p.gMessage = kExportTitle;
  // Leaving the list this way returns before the current session is cleared below; in the other
  // cases it is cleared, even when nothing was marked.
  if (!sessions::SESSIONLIST2(p)) return;
  const std::vector<SessionId> marked = marked_sessions(p);
  if (!marked.empty()) {
    frame::ProgressWindow w(p, kExportTitle);
    const std::vector<std::string> lines = export_sessions(p, marked, true, w.progress(), {});
    if (!lines.empty()) w.summary(lines);
  }
  p.gSesDate = 0;
  p.gSesLetter.clear();
}

// ---- import ----

ImportFile read_import_file(Program& p, std::string_view typed) {
  // The early returns leave f.contents empty, and that is what IMPORTSESS tests before it shows
  // f.error.
  ImportFile f;
  std::string name(platform::trim(typed));
  if (name.empty()) {
    f.error = "Enter the name of a session file.";
    return f;
  }
  const std::string given = name;
  // Only the last part is searched for a dot, so "a.b/261222A" still becomes "a.b/261222A.KOB".
  if (last_part(name).find('.') == std::string::npos) name += ".KOB";
  // Names are typed as on the files' old home, where capitals and small letters were alike.
  if (name.find('/') == std::string::npos) name = name_in_folder(p.folder, name);
  f.name = name;
  const bool relative = name[0] != '/';
  const std::string path = relative ? p.folder + "/" + name : name;
  std::string error;
  // The limit is 64 << 20, that is 67,108,864 bytes. The error text, not the length of what was
  // read, tells whether reading failed.
  const std::string bytes = read_whole_file(path, kMaxSessionFile, error);
  if (!error.empty()) {
    // Named as given, with the file that was looked for when that is another, and where.
    const std::string where = relative ? " in " + p.folder : "";
    // "261222A" becomes "261222A.KOB" above, so the message gives both names; when nothing was
    // changed the name appears once, with the reason after it.
    f.error = name != given ? given + ": no session file " + name + where + " (" + error + ")."
                            : given + ": " + error + (relative ? " (in " + p.folder + ")." : ".");
    return f;
  }
  ReadSessionFile read = read_session_file(bytes, name, p.today());
  f.notices = std::move(read.notices);
  if (!read.contents) {
    f.error = read.refusal;
    return f;
  }
  SessionContents& c = *read.contents;
  // Comes before the test for a zero date, so that a special name can supply a date the file
  // lacks. The name is compared after ".KOB" was added: typing "today" works as well as
  // "TODAY.KOB".
  for (const SpecialName& special : kSpecialNames) {
    if (platform::upper(last_part(name)) == special.name) c.session.Date = p.today() + special.days;
  }
  if (c.session.Date == 0) {
    f.error = name + " gives no session date.";
    return f;
  }
  // c refers to the contents held in read and must not be used after this move.
  f.contents = std::move(read.contents);
  return f;
}

SessionIdCheck check_session_id(Program& p, const SessionId& id) {
  // Tested before the file is read, so an ID with an invalid letter is answered without a lookup,
  // even if a session has it.
  if (!sessions::valid_session_letter(id.letter.first())) return SessionIdCheck::NotALetter;
  const bool found = frame::read_session_record(p, id).has_value();
  // Taken right after the lookup, because another call on the session file could replace the
  // error. It counts only when nothing was found.
  const store::Err e = p.SESSION().error();
  if (found) return SessionIdCheck::Taken;
  return e == store::Err::RecordNotFound ? SessionIdCheck::Free : SessionIdCheck::Unreadable;
}

Imported import_session(Program& p, const SessionContents& contents, const SessionId& id, frame::StepOptions options,
                        platform::Progress* progress) {
  Imported out;
  // Checked before the step begins, so that too large a session is refused without a lock or a
  // write.
  if (contents.candidates.size() > static_cast<std::size_t>(elements::kMaxSessionCandidates)) {
    out.step = {frame::StepEnd::Refused, std::string(elements::kNoMoreCandidates)};
    return out;
  }
  out.step = run_step(p, [&]() -> Step {
    if (progress != nullptr) {
      progress->start(kImporting + session_name(id), static_cast<long>(contents.candidates.size()), "candidates");
    }
    // out outlives the step's body, so the results are reset here; otherwise a body run again
    // would count its examiners twice.
    out.taken = false;
    out.examiners_added = out.examiners_known = 0;
    store::SessionRecord s = contents.session;
    s.Date = id.date;
    s.Letter = id.letter;
    s.Unmerged = 0;
    s.Marked = 0;
    // Its candidates land in the history: whatever the file says, the session is not purged.
    s.HistoryDeleted = "N";
    // The counters and the examiner list from the file are dropped and built again below from what
    // is really brought in. Slots past the last examiner stay blank.
    elements::zero_counters(s);
    s.VeCall.fill(store::Call());
    s.VeFlag.fill(store::Flag());

    // The examiners into the register, under its lock.
    store::OwnRecord<store::ExaminerRecord> examiner(p.store, store::FileId::VeInfo);
    store::ExaminerRecord& v = examiner.record;
    store::RecordFile& reg = examiner.file;
    // Does not wait for the lock: when the register cannot be locked at once, the import fails
    // here, before anything is written.
    if (!reg.lock(store::Wait::No)) return frame::failed(reg);
    // Examiners past the limit are left out of the register as well as the session, so the index i
    // stays within VeCall and VeFlag.
    const auto kept = std::min<std::size_t>(contents.examiners.size(), kMaxSessionExaminers);
    for (std::size_t i = 0; i < kept; ++i) {
      const SessionExaminer& e = contents.examiners[i];
      // The buffer is cleared for each examiner, so that nothing of the one before remains around
      // the key.
      v = store::ExaminerRecord{};
      v.Call = e.record.Call;
      if (reg.get(1)) {
        store::add_to_counter(v.Attended, 1);
        // Importing an older session must not move the last session back: with a last date of 22
        // December, a session of 20 December adds to Attended and leaves the date and letter
        // alone. The same date does take the imported letter.
        if (v.LastSesDate <= id.date) {
          v.LastSesDate = id.date;
          v.LastSesLetter = id.letter;
        }
        if (!reg.put()) return frame::failed(reg);
        ++out.examiners_known;
      } else if (reg.error() == store::Err::RecordNotFound) {
        // The personal data come from the file, but the attendance starts here: this session is
        // the first and the last one, whatever totals the file carries.
        v = e.record;
        v.LastSesDate = id.date;
        v.LastSesLetter = id.letter;
        v.Attended = 1;
        v.PriorAttended = 0;
        v.Notify = "N";
        if (!reg.add()) return frame::failed(reg);
        ++out.examiners_added;
      } else {
        return frame::failed(reg);
      }
      s.VeCall[i] = e.record.Call;
      // An empty class gives an empty flag, since substr(0, 1) accepts an empty text.
      s.VeFlag[i] = std::string(e.session_class.view().substr(0, 1));
    }
    // The register is not used again in this step, so its lock is not kept while the candidates
    // are added.
    reg.unlock();
    s.VeCount = static_cast<store::Short>(kept);

    // The counters as the recount before a merge makes them, over the candidates as the file
    // carries them; then the candidates into the history in last-name order, as the merge
    // copies them.
    std::vector<CandidateRecord> candidates = contents.candidates;
    for (CandidateRecord& c : candidates) {
      c.SesDate = id.date;
      c.SesLetter = id.letter;
      // Counted while CsceState is still as the file has it; the change from "P" to "Y" waits for
      // the loop below. Doing both in one loop with the change first would give count_candidate
      // another state to count.
      elements::count_candidate(s, c);
    }
    sort_by_last_name(candidates);
    for (CandidateRecord& c : candidates) {
      if (c.CsceState == "P") c.CsceState = "Y";
      // Binds this one candidate as the history's buffer for the add; the binding ends with each
      // turn of the loop.
      const store::BufferBinding from(p.store, store::FileId::Victimg, c);
      if (!p.VICTIMG().add()) return frame::failed(p.VICTIMG());
      if (progress != nullptr) progress->advance();
    }

    const store::BufferBinding from(p.store, store::FileId::Session, s);
    // The unique key settles a race: another station may add the same session after
    // check_session_id found the ID free. The step is then refused along with the examiners and
    // candidates already added, and taken makes IMPORTSESS ask for another letter.
    if (!p.SESSION().add()) {
      out.taken = p.SESSION().error() == store::Err::DuplicateKey;
      return out.taken ? frame::refused() : frame::failed(p.SESSION());
    }
    return frame::written();
  }, options);
  return out;
}

bool NEWID(Program& p, SessionId& id, SessionIdCheck why) {
  // The form edits a copy, so id keeps its letter when the operator escapes.
  store::Str<1> letter = id.letter;
  // A letter that cannot be shown is shown as "?".
  const auto shown = static_cast<unsigned char>(id.letter.first());
  const std::string old_letter = shown >= 0x20 && shown != 0x7F ? id.letter.str() : std::string("?");
  frame::FormDef f;
  f.record = false;
  f.rows = 11;
  f.cols = 44;
  f.title = kNewIdTitle;
  f.help = "NEWID";
  // The texts end before the values they introduce, at columns 35 and 33.
  const std::string_view what = why == SessionIdCheck::Taken ? kAlreadySession : kNotAnId;
  // Each opening text is set so that it ends in column 33, leaving column 34 blank before the
  // date. The text for a taken ID has 30 characters and starts at 34 - 30 = 4; the other has 26
  // and starts at 8.
  f.texts = {{5, 34 - static_cast<int>(what.size()), std::string(what)},
             {5, 35, platform::format_date_short(id.date)},
             {6, 13, kWithId},
             {6, 33, old_letter},
             {10, 3, kNewIdKeys}};
  f.fields = {{.name = "Letter", .label = {kSelectLetter, 8, 4}, .at = {8, 34},
               .binding = frame::text_field(letter, 1, frame::Case::Upper),
               .check = [&letter](frame::Form& form) {
                 if (sessions::valid_session_letter(letter.first())) return frame::Leave::next();
                 form.p.beep();
                 return frame::Leave::stay();
               }}};
  const bool accepted = frame::run_form(p, f, frame::Action::Change) == frame::Ended::Done;
  // An unchanged letter counts as giving up, since it would only send IMPORTSESS round its loop
  // with the ID it has just checked.
  if (!accepted || letter == id.letter) return false;
  id.letter = letter;
  return true;
}

// f.contents must hold a session. The examiners are those brought in, not those in the file: 2
// added and 4 known give "6 examiners (2 new to the register)".
std::string imported_text(const SessionId& id, const ImportFile& f, const Imported& done) {
  const long candidates = static_cast<long>(f.contents->candidates.size());
  const long examiners = done.examiners_added + done.examiners_known;
  return "Session " + session_label(id) + " imported from " + f.name + ": " + platform::format_count(candidates) +
         (candidates == 1 ? " candidate, " : " candidates, ") + platform::format_count(examiners) +
         (examiners == 1 ? " examiner" : " examiners") + " (" + platform::format_count(done.examiners_added) +
         " new to the register).";
}

bool IMPORTSESS(Program& p, std::string_view gImportFile) {
  const ImportFile f = read_import_file(p, gImportFile);
  if (!f.contents) {
    frame::log_event(p, "Import refused: " + f.error);
    tell(p, f.error);
    return false;
  }
  // The date stays fixed from here on; NEWID changes the letter alone.
  SessionId id{f.contents->session.Date, f.contents->session.Letter};
  for (;;) {
    // Repeated after each new letter, because that one may be taken too.
    const SessionIdCheck check = check_session_id(p, id);
    if (check == SessionIdCheck::Unreadable) {
      // Relies on the error that check_session_id left on the session file, so no other call on
      // that file may come in between.
      tell(p, "SESSION: " + std::string(p.SESSION().error_text()));
      return false;
    }
    if (check != SessionIdCheck::Free) {
      if (NEWID(p, id, check)) continue;
      // Kept the letter or escaped: the import ends, nothing changed.
      p.gSesDate = 0;
      p.gSesLetter.clear();
      return false;
    }
    // Belongs to one turn of the loop, so that it is gone before NEWID asks again after a taken
    // ID.
    frame::ProgressWindow w(p, kImportTitle);
    const Imported done = import_session(p, *f.contents, id, {}, &w.progress());
    if (done.taken) continue;  // added at another station meanwhile: ask again
    if (!done.step.written()) {
      // Only a refusal is told here, with the text the step gave; the other ends return without a
      // message from this function.
      if (done.step.end == frame::StepEnd::Refused) tell(p, done.step.failure);
      return false;
    }
    sessions::no_current_session(p);
    std::vector<std::string> lines = {imported_text(id, f, done)};
    lines.insert(lines.end(), f.notices.begin(), f.notices.end());
    w.summary(lines);
    return true;
  }
}

void IMPORTWHAT(Program& p) {
  // An import given up at the letter clears gSesDate and gSesLetter, so none is begun while there
  // is a current session.
  if (p.gSesDate != 0) {
    frame::ERRPROC(p, frame::Msg::ActiveSession);
    return;
  }
  // Twelve characters hold eight, a dot and three, as in "YESTERDA.KOB". Longer names and most
  // paths can reach IMPORTSESS only from another caller.
  store::Str<12> gImportFile;
  frame::FormDef f;
  f.record = false;
  f.rows = 7;
  f.cols = 43;
  f.title = kImportTitle;
  f.help = "IMPORT";
  f.fields = {{.name = "File", .label = {kEnterFilename, 5, 9}, .at = {5, 25}, .binding = frame::text_field(gImportFile, 12)}};
  // Enter imports; the screen closes once the session is in, otherwise the cursor is back on
  // the name.
  f.before_write = [&gImportFile](frame::Form& form) -> Step {
    return IMPORTSESS(form.p, gImportFile.trimmed()) ? frame::written() : frame::refused();
  };
  (void)frame::run_form(p, f, frame::Action::Change);
}

}  // namespace koba::exchange
