/*
 * Builds the filing data file for one session or for the marked ones, and reports the result as
 * text lines. Each session is read and its counters rebuilt by read_filing_session, turned into a
 * block, and added to a FilingRun that the caller owns and passes back into GENFCCDATA on each
 * call. A FilingOutcome collects the tallies and the first failure along the way. The run has to
 * be started by the first session and finished before the marks are taken off, so a failure
 * earlier on leaves the sessions marked.
 */
#include "exchange/filing.h"

#include <fmt/format.h>

#include "elements/counts.h"
#include "exchange/notices.h"
#include "frame/progress_window.h"
#include "frame/session_record.h"
#include "frame/startup.h"
#include "platform/formats.h"
#include "print/document.h"
#include "sessions/working_set.h"
#include "store/layout.h"
#include "sessions/session_list.h"

namespace koba::exchange {

using frame::Program;
using frame::Step;

namespace {

// The screens' texts, as they show them.
constexpr const char* kMarkingTitle = "Generating FCC filing data";
constexpr const char* kCurrentTitle = "FCC Data Generation";
constexpr const char* kMarkedSessions = "Generating FCC data for the marked sessions";
constexpr const char* kMarkedSession = "Generating FCC data for session ";
constexpr const char* kFinishing = "Merging FCC session and candidate records";

constexpr const char* kUnverified =
    "{} candidate(s) with a new class are not verified (Identity Verified \"N\"): they are neither filed nor held.";
constexpr const char* kCountErrors =
    "{} session(s) have element counts that do not add up (passed + failed differs from taking): the file says so.";

// filing_lines fills the six places in this order. The text goes through fmt::runtime, so a
// mismatch between places and arguments shows up only when the line is formatted.
constexpr const char* kWritten = "Written to {} ({} session{}: {} candidate{} filed, {} held).";
// Once the file is written: the sessions of the run unmarked, in one step.
StepResult unmark_all(Program& p, const std::vector<SessionId>& ids, frame::StepOptions options) {
  return run_step(p, [&]() -> Step {
    Step all = frame::written();
    for (const SessionId& id : ids) {
      // A session deleted meanwhile has nothing to unmark.
      Step s = frame::edit_session_record(p, id, [](store::SessionRecord& session) {
        session.Marked = 0;
        return frame::written();
      }, frame::written());
      // Leaving here ends the shared step with this session's result, so the sessions before it
      // are not unmarked on their own.
      if (s.end != frame::StepEnd::Written) return s;
      all = frame::also_tell(std::move(all), std::move(s.tell));
    }
    return all;
  }, options);
}

}  // namespace

StepResult read_filing_session(Program& p, const SessionId& id, FilingSession& out, bool& missing,
                               frame::StepOptions options) {
  missing = false;
  bool read = false, purged = false;
  StepResult r = run_step(p, [&]() -> Step {
    out = {};
    // Reset with out inside the body, so that a body run again cannot keep the result of an
    // earlier pass.
    read = false;
    const std::optional<store::SessionRecord> found = frame::read_session_record(p, id);
    if (!found) {
      missing = p.SESSION().error() == store::Err::RecordNotFound;
      return missing ? frame::refused() : frame::failed(p.SESSION());
    }
    const store::SessionRecord& stored = *found;
    SessionPeople people;
    if (Step st = read_session_people(p, id, stored, people); st.end != frame::StepEnd::Written) {
      // people lives only inside the body; the flag is carried out so that the purged text can
      // replace the failure after the step.
      purged = people.purged;
      return st;
    }
    // The counters rebuilt from the candidates the file is made of.
    store::SessionRecord s = stored;
    // Zeroed first because count_candidate adds to what is there; the stored totals would
    // otherwise be counted twice.
    elements::zero_counters(s);
    s.VeCount = static_cast<store::Short>(people.examiners.size());
    for (const store::CandidateRecord& c : people.candidates) elements::count_candidate(s, c);
    store::OwnRecord<store::VecRecord> vec(p.store, store::FileId::VecList);
    vec.record.Name = s.Vec;
    // A Vec without a record is no error: coordinator keeps the value it got from the reset of
    // out. Another read error fails the step.
    if (vec.file.get(1)) {
      out.coordinator = vec.record.Flag;
    } else if (vec.file.error() != store::Err::RecordNotFound) {
      return frame::failed(vec.file);
    }
    out.session = s;
    out.candidates = std::move(people.candidates);
    sort_by_last_name(out.candidates);
    read = true;
    // Counters that were exact already are not written again: the step then has nothing to
    // commit and ends as a refusal without a word, which rolls it back.
    if (store::same_record(store::layout_of(store::FileId::Session), &s, &stored)) return frame::refused();
    return frame::edit_session_record(p, id, [&s](store::SessionRecord& record) {
      record = s;
      return frame::written();
    });
  }, options);
  // read tells the two refusals apart: unchanged counters refuse after it is set and count as
  // success, while a missing session returns before it and stays refused.
  if (read && r.end == frame::StepEnd::Refused) r.end = frame::StepEnd::Written;
  if (purged) r.failure = purged_text(id);
  return r;
}

bool GENFCCDATA(Program& p, std::unique_ptr<FilingRun>& run, FilingMode mode, bool first, const SessionId& id,
                FilingOutcome& outcome, frame::StepOptions options) {
  auto fail = [&](std::string why) {
    outcome.ok = false;
    outcome.error = std::move(why);
    return false;
  };
  if (mode == FilingMode::Finish) {
    // Finishing without a run succeeds. That is how an empty list of marked sessions ends with ok
    // set and no file.
    if (run && !run->finish()) return fail(run->error());
    return true;
  }
  FilingSession session;
  bool missing = false;
  const StepResult read = read_filing_session(p, id, session, missing, options);
  if (!read.written()) return fail(missing ? "There is no session " + session_label(id) + "." : read.failure);
  // Reached only once the session has been read, so a first session that cannot be read starts no
  // run.
  if (first) {
    const std::string name = mode == FilingMode::MarkedSession ? filing_file_name(p.today())
                                                               : filing_file_name(id.date, id.letter.view());
    run = std::make_unique<FilingRun>(p.folder, name,
                                      print::version_line(p.gVersion.trimmed(), p.gRelDate, kFilingFileKind));
    outcome.file = name;
    run->start();
  }
  if (!run) return fail("The filing data run was not started.");
  const FilingBlock block = filing_block(session);
  run->add(block);
  // The tallies add up over the calls of a run, so the caller must pass the same outcome each
  // time.
  ++outcome.sessions;
  outcome.filed += block.filed;
  outcome.held += block.held;
  outcome.unverified += block.unverified;
  if (block.counts_differ) ++outcome.count_errors;
  if (mode == FilingMode::CurrentSession) return GENFCCDATA(p, run, FilingMode::Finish, false, id, outcome, options);
  return true;
}

FilingOutcome file_session(Program& p, const SessionId& id, frame::StepOptions options) {
  std::unique_ptr<FilingRun> run;
  FilingOutcome outcome;
  // Named before the generator is called, so the outcome carries the file name even when reading
  // the session fails. The generator's result can be dropped because ok and error hold it.
  outcome.file = filing_file_name(id.date, id.letter.view());
  (void)GENFCCDATA(p, run, FilingMode::CurrentSession, true, id, outcome, options);
  return outcome;
}

FilingOutcome file_marked_sessions(Program& p, frame::StepOptions options, platform::Progress* progress) {
  std::unique_ptr<FilingRun> run;
  FilingOutcome outcome;
  // The list is taken once and used again for unmarking, so only sessions that went into the file
  // lose their mark.
  const std::vector<SessionId> marked = marked_sessions(p);
  if (progress != nullptr) progress->start(kMarkedSessions, static_cast<long>(marked.size()), "sessions");
  bool first = true;
  for (const SessionId& id : marked) {
    if (progress != nullptr) progress->doing(kMarkedSession + session_name(id));
    if (!GENFCCDATA(p, run, FilingMode::MarkedSession, first, id, outcome, options)) return outcome;
    first = false;
    if (progress != nullptr) progress->advance();
  }
  if (progress != nullptr) {
    progress->doing(kFinishing);
    progress->draw();
  }
  if (!GENFCCDATA(p, run, FilingMode::Finish, false, {}, outcome, options)) return outcome;
  if (!marked.empty()) {
    // The file is already finished here. A failure turns ok off, which suppresses the "Written to"
    // line, so the error itself has to say that the file exists.
    if (const StepResult r = unmark_all(p, marked, options); !r.written()) {
      outcome.ok = false;
      outcome.error = outcome.file + " was written, but the sessions could not be unmarked. " + r.failure;
    }
  }
  return outcome;
}

std::vector<std::string> filing_lines(const FilingOutcome& o) {
  std::vector<std::string> lines;
  // With 1 session, 12 filed and 0 held, the brackets read "1 session: 12 candidates filed, 0
  // held".
  if (o.ok && o.sessions > 0) {
    lines.push_back(fmt::format(fmt::runtime(kWritten), o.file, platform::format_count(o.sessions),
                                o.sessions == 1 ? "" : "s", platform::format_count(o.filed), o.filed == 1 ? "" : "s",
                                platform::format_count(o.held)));
  }
  // This warning and the next do not depend on ok: a run that failed partway still reports what it
  // found in the sessions it added.
  if (o.unverified > 0) lines.push_back(fmt::format(fmt::runtime(kUnverified), o.unverified));
  if (o.count_errors > 0) lines.push_back(fmt::format(fmt::runtime(kCountErrors), o.count_errors));
  if (!o.ok && !o.error.empty()) lines.push_back(o.error);
  return lines;
}

void GEN1FCCDATA(Program& p) {
  frame::ProgressWindow w(p, kCurrentTitle);
  // The counters made exact first, with the working files checked by the sort program.
  std::vector<std::string> lines;
  // When the recount returns false nothing is filed, but the lines it left are still shown below.
  if (elements::recompute_session_counts(p, w.progress(), lines)) {
    w.progress().start(kMarkedSession + session_name({p.gSesDate, p.gSesLetter}), 0);
    const FilingOutcome o =
        file_session(p, {p.gSesDate, p.gSesLetter}, {.working_files = frame::WorkingFiles::Checked});
    for (std::string& line : filing_lines(o)) lines.push_back(std::move(line));
  }
  if (!lines.empty()) w.summary(lines);
}

void GENMULTFCC(Program& p) {
  p.gMessage = kMarkingTitle;
  // A false return leaves before the progress window is opened and before the current session is
  // cleared.
  if (!sessions::SESSIONLIST2(p)) return;
  frame::ProgressWindow w(p, kMarkingTitle);
  const FilingOutcome o = file_marked_sessions(p, {}, &w.progress());
  p.gSesDate = 0;
  p.gSesLetter.clear();
  frame::blank_status_rows(p);
  std::vector<std::string> lines = filing_lines(o);
  // filing_lines gives nothing for a successful run without sessions, so the summary would be
  // empty without this line.
  if (o.ok && o.sessions == 0) lines.push_back("No session was marked; no file was written.");
  w.summary(lines);
}

}  // namespace koba::exchange
