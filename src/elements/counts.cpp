/*
 * Keeps the counters in a session record in step with its candidates, in two ways. A saved, added
 * or deleted candidate is counted by the difference between the record before and after; a recount
 * sets the counters to zero and reads the session's examiners and candidates again. Both ways
 * judge element values by the same tests and share the helpers for element and class counters, so
 * a new counter has to be added to both or the totals drift apart. The interactive recount first
 * checks the working files and goes no further if that fails.
 */
#include "elements/counts.h"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "fees/fees.h"
#include "frame/log.h"
#include "frame/messages.h"
#include "frame/progress_window.h"
#include "frame/sorting.h"
#include "frame/startup.h"
#include "frame/working_files.h"
#include "platform/dates.h"
#include "slots/code_slots.h"

namespace koba::elements {

using frame::Action;
using frame::Program;
using frame::Step;

namespace {

// The recount's window and what it says.
constexpr std::string_view kRecomputeTitle = "Recompute Session Counts";
constexpr std::string_view kCounting = "Counting the candidates of session ";
constexpr std::string_view kNotRecounted = "The counts were not recomputed.";

void add(Short& counter, int change) { store::add_to_counter(counter, change); }

// The counter of each new class ("None" has none).
struct ClassCounter {
  std::string_view cls;
  Short SessionRecord::*counter;
};
constexpr ClassCounter kClassCounters[] = {
    {"Novice", &SessionRecord::NewNovice},   {"Tech", &SessionRecord::NewTech},
    {"TechPlus", &SessionRecord::NewTechPlus}, {"General", &SessionRecord::NewGeneral},
    {"Advanced", &SessionRecord::NewAdvanced}, {"Extra", &SessionRecord::NewExtra},
};
// A class without a row, "None" included, changes nothing, so callers may pass the class of a
// candidate who is not completed.
void add_to_class(SessionRecord& s, const Str<8>& cls, int change) {
  for (const ClassCounter& c : kClassCounters) {
    if (cls == c.cls) add(s.*c.counter, change);
  }
}

bool completed(const CandidateRecord& c) { return c.Completed == "Y"; }
bool is_result(Value v) { return v == Value::Pass || v == Value::Fail; }

// The element counters of one value, counted (+1) or taken back (-1).
void count_value(SessionRecord& s, std::size_t i, Value v, int change) {
  if (v == Value::Pass) add(s.ElPassed[i], change);
  if (v == Value::Fail) add(s.ElFailed[i], change);
  if (is_active(v)) add(s.ElTaking[i], change);
}

// Reads the records of f in the order of `key` from the position the buffer's key fields give,
// while they belong to the session; false when a read failed.
bool each_of_session(store::RecordFile& f, int key, const std::function<bool()>& of_session,
                     const std::function<void()>& visit) {
  // The caller must have filled the key fields of the record buffer beforehand, as they decide
  // where reading starts.
  f.set(key);
  while (f.next()) {
    // The key keeps a session's records together, so the first record of another session ends the
    // reading, and that counts as success.
    if (!of_session()) return true;
    visit();
  }
  // Running off the end of the file is the normal finish for the last session in key order; any
  // other error means the count is incomplete.
  return f.error() == store::Err::NotAvailable;
}

}  // namespace

// Applies the difference to the session record in memory and writes nothing itself. For an add the
// before record is ignored, for a delete the after record.
CountChange count_change(SessionRecord& s, Action mode, const CandidateRecord& before, const CandidateRecord& after) {
  CountChange r;
  const bool added = mode == Action::Add, deleted = mode == Action::Delete;
  // Blank elements stand for the side that does not exist, so an add and a delete go through the
  // same loop as a change.
  const Elements none;
  const Elements& old_elements = added ? none : before.Elements;
  const Elements& new_elements = deleted ? none : after.Elements;
  if (added) add(s.CandCount, 1);
  if (deleted) add(s.CandCount, -1);

  bool elements_changed = false;
  std::array<slots::CodeChange, 3> code{};
  for (int n = 1; n <= 8; ++n) {
    const std::size_t i = static_cast<std::size_t>(n - 1);
    const Str<8>& was = old_elements[i];
    const Str<8>& is = new_elements[i];
    // Filled before the test for equality, so the slot count gets all three code elements even
    // when just one of them changed.
    if (n <= 3) code[i] = {was, is, is_result(value_kind(n, is, s.Slots))};
    if (was == is) continue;
    elements_changed = true;
    // The old value is taken back and the new one counted. An element going from failed to passed
    // lowers its failed counter by 1 and raises its passed counter by 1.
    count_value(s, i, value_kind(n, was, s.Slots), -1);
    count_value(s, i, value_kind(n, is, s.Slots), +1);
  }
  if (s.Slots > 0 && (added || deleted || elements_changed)) r.released = slots::UPDATECWCNTS(s, code);

  // Each line subtracts two yes/no values, giving -1, 0 or +1. A candidate who becomes free of the
  // fee gives 1 - 0 = +1; deleting such a candidate gives 0 - 1 = -1.
  add(s.NoFeeCount, (!deleted && fees::no_fee(new_elements)) - (!added && fees::no_fee(old_elements)));
  add(s.PendCsce, (!deleted && after.CsceState == "Y") - (!added && before.CsceState == "Y"));
  add(s.Pend610, (!deleted && after.Req610 == "Y") - (!added && before.Req610 == "Y"));

  // Completion and the new class, counted as a pair: a completed candidate counts in the
  // counter of their new class.
  const bool was_done = !added && completed(before);
  const bool is_done = !deleted && completed(after);
  add(s.DoneCount, is_done - was_done);
  const Str<8> was_class = was_done ? before.NewClass : Str<8>("None");
  const Str<8> is_class = is_done ? after.NewClass : Str<8>("None");
  // A completed candidate corrected from Tech to General leaves the done count alone, lowers the
  // Tech counter and raises the General one. If completion is withdrawn instead, the class becomes
  // "None" and just the old counter goes down.
  if (!(was_class == is_class)) {
    add_to_class(s, was_class, -1);
    add_to_class(s, is_class, +1);
  }
  // The whole record is compared, so a corrected address counts as a change although no counter
  // moves.
  r.changed = added || deleted || !store::same_record(store::layout_of(store::FileId::Victims), &before, &after);
  return r;
}

Step UPDATECOUNTS(Program& p, Action mode, const CandidateRecord& before, const CandidateRecord& after, Which which) {
  // A deleted candidate is identified by the record as it was; otherwise the new version names the
  // session.
  const CandidateRecord& named = mode == Action::Delete ? before : after;
  const bool session_candidate = which == Which::SessionCandidate;
  const frame::SessionId session = session_candidate ? frame::current_session(p) : frame::SessionId{named.SesDate, named.SesLetter};
  // No session record to count in: the save goes on.
  return frame::edit_session_record(p, session, [&](SessionRecord& record) {
    // The limit is tested against the session record being edited, before anything is counted, so
    // a refused add leaves the counters untouched.
    if (mode == Action::Add && record.CandCount >= kMaxSessionCandidates) {
      return frame::refused([](Program& q) { frame::show_notice(q, kNoMoreCandidates); });
    }
    CountChange change = count_change(record, mode, before, after);
    // A negative value is left alone; from 0 up, each real change to a session candidate adds 1.
    if (session_candidate && change.changed && record.Unmerged >= 0) store::add_to_counter(record.Unmerged, 1);
    if (change.released.empty()) return frame::written();
    // The closure takes its own copies of the record and the released slots, because the change it
    // draws on ends with this block.
    return frame::written([record, released = std::move(change.released)](Program& q) {
      slots::tell_released(q, record, released);
    });
  }, frame::written());
}

// Matches the counting rule that a new class counts just for completed candidates, so a stale
// class does not stay in the record.
void settle_new_class(CandidateRecord& candidate) {
  if (!completed(candidate)) candidate.NewClass = "None";
}

// The number of slots and the unmerged counter are not reset: the recount needs the first to judge
// values and adds to the second.
void zero_counters(SessionRecord& s) {
  s.VeCount = s.CandCount = s.DoneCount = s.NoFeeCount = 0;
  s.PendCsce = s.Pend610 = 0;
  s.NewNovice = s.NewTech = s.NewTechPlus = s.NewGeneral = s.NewAdvanced = s.NewExtra = 0;
  s.ElTaking.fill(0);
  s.ElPassed.fill(0);
  s.ElFailed.fill(0);
  s.SlotAssigned.fill(0);
}

// Adds one candidate to counters that must have started from zero. Slot placement is worked out on
// the session as filled so far, so the order in which candidates are counted can affect it.
void count_candidate(SessionRecord& s, const CandidateRecord& c) {
  add(s.CandCount, 1);
  if (completed(c)) add(s.DoneCount, 1);
  if (c.CsceState == "Y") add(s.PendCsce, 1);
  if (c.Req610 == "Y") add(s.Pend610, 1);
  if (fees::no_fee(c.Elements)) add(s.NoFeeCount, 1);
  for (int n = 1; n <= 8; ++n) {
    const std::size_t i = static_cast<std::size_t>(n - 1);
    const Value v = value_kind(n, c.Elements[i], s.Slots);
    count_value(s, i, v, +1);
    // Just the code elements, 1 to 3, occupy slots; the others are finished once their value is
    // counted.
    if (n > 3 || s.Slots <= 0) continue;
    int k = 0;
    if (v == Value::Slot) {
      k = slots::slot_in_use(s, c.Elements[i]);
    } else if (is_active(v)) {
      // Placed as the allocation would place them; one who sat the test, in a closed slot too.
      k = slots::allocate_for_recount(s, n, v == Value::Wants ? slots::ClosedSlots::Skipped : slots::ClosedSlots::Counted);
    }
    // Slots are numbered from 1 and stored from 0, so slot 3 adds to entry 2. A result of 0, or
    // one beyond the session's slots, is not counted.
    if (k >= 1 && k <= s.Slots) add(s.SlotAssigned[static_cast<std::size_t>(k - 1)], 1);
  }
  if (completed(c)) add_to_class(s, c.NewClass, 1);
}

// Acts just on the day of the session; on another day the record is left as it is and the step
// still succeeds.
Step release_free_slots(Program& p, SessionRecord& record) {
  if (record.Date != p.today()) return frame::written();
  std::vector<int> released = slots::release_unused_slots(record);
  return frame::written([record, released](Program& q) { slots::tell_released(q, record, released); });
}

namespace {
Step recount_step(Program& p, platform::Progress* progress) {
  if (progress != nullptr) {
    progress->start(std::string(kCounting) + platform::format_date_short(p.gSesDate) + ":" + p.gSesLetter.str(),
                    p.VICTIMS().count(), "candidates");
  }
  return frame::edit_session_record(p, frame::current_session(p), [&](SessionRecord& record) -> Step {
      // The date and letter are kept as the fixed pair that each examiner and candidate read is
      // compared with.
      const store::Long date = record.Date;
      const Str<1> letter = record.Letter;
      zero_counters(record);
      store::OwnRecord<store::AttendRecord> examiner(p.store, store::FileId::AttVe);
      examiner.record.SesDate = date;
      examiner.record.SesLetter = letter;
      const bool examiners_read = each_of_session(
          examiner.file, 2, [&] { return examiner.record.SesDate == date && examiner.record.SesLetter == letter; },
          [&] { add(record.VeCount, 1); });
      // The counters are already zeroed and partly filled here, so the step must fail and not pass
      // them off as a finished recount.
      if (!examiners_read) return frame::failed(examiner.file);
      store::OwnRecord<CandidateRecord> candidate(p.store, store::FileId::Victims);
      candidate.record.SesDate = date;
      candidate.record.SesLetter = letter;
      const bool candidates_read = each_of_session(
          candidate.file, 3, [&] { return candidate.record.SesDate == date && candidate.record.SesLetter == letter; },
          [&] {
            count_candidate(record, candidate.record);
            if (progress != nullptr) progress->advance();
          });
      if (!candidates_read) return frame::failed(candidate.file);
      // Unused slots are known just when the last candidate has been counted, so this has to
      // follow both reading loops.
      Step released = release_free_slots(p, record);
      if (record.Unmerged >= 0) store::add_to_counter(record.Unmerged, 1);
      // A missing session is refused with a message here, whereas a candidate's save carries on
      // without one.
      return released;
    }, frame::refused([](Program& q) { frame::ERRPROC(q, frame::Msg::InvalidSession); }));
}

}  // namespace

frame::StepEnd recount_session(Program& p, platform::Progress* progress) {
  return frame::write_step(p, [&] { return recount_step(p, progress); }, {.working_files = frame::WorkingFiles::Checked});
}

// Two separate verdicts are used: a report that is not clean is logged, but ok alone decides
// whether the caller may go on. The report's lines are added to the remarks in either case.
bool check_working_files(Program& p, platform::Progress& progress, std::vector<std::string>& remarks,
                         WorkingSort how) {
  const frame::SortReport sort = how == WorkingSort::InProcess
                                     ? frame::pack_in_process(p, frame::SortGroup::Working, progress)
                                     : frame::run_sort_program(p, frame::SortGroup::Working, progress);
  for (std::string& line : sort.lines(false)) remarks.push_back(std::move(line));
  if (!sort.clean()) frame::log_event(p, std::string(kRecomputeTitle) + ": " + sort.log_text());
  return sort.ok();
}

bool recompute_session_counts(Program& p, platform::Progress& progress, std::vector<std::string>& remarks,
                              WorkingSort how) {
  if (p.gSesDate == 0) {
    frame::ERRPROC(p, frame::Msg::SelectSessionFirst);
    return false;
  }
  // The working files are checked first; counting files found damaged, or that could
  // not check, would only spread the damage.
  if (!check_working_files(p, progress, remarks, how)) {
    remarks.emplace_back(kNotRecounted);
    return false;
  }
  // The status line is drawn once with this switch at 0, right after the recount, and then the
  // former setting returns, whether or not the recount succeeded.
  const Short status_off = p.gStatusOff;
  p.gStatusOff = 0;
  const frame::StepEnd end = recount_session(p, &progress);
  if (p.status_line) p.status_line(p);
  p.gStatusOff = status_off;
  return end == frame::StepEnd::Written;
}

bool recompute_session_counts(Program& p) {
  // Tested here as well as in the function called, so that no progress window opens just to say
  // that no session is selected.
  if (p.gSesDate == 0) {
    frame::ERRPROC(p, frame::Msg::SelectSessionFirst);
    return false;
  }
  frame::ProgressWindow w(p, std::string(kRecomputeTitle));
  std::vector<std::string> remarks;
  const bool done = recompute_session_counts(p, w.progress(), remarks);
  if (!remarks.empty()) w.summary(remarks);
  return done;
}

void UNFUBAR(Program& p) {
  if (p.gSesDate == 0) {
    frame::ERRPROC(p, frame::Msg::SelectSessionFirst);
    return;
  }
  frame::ProgressWindow w(p, std::string(kRecomputeTitle));
  std::vector<std::string> remarks;
  if (recompute_session_counts(p, w.progress(), remarks)) {
    const store::SessionRecord& s = p.SES;
    // The result goes in front of the remarks already collected by the file check, and the lines
    // on overfull slots follow at the end. The plural "s" is left out for exactly 1, so 0 reads "0
    // candidates".
    remarks.insert(remarks.begin(),
                   fmt::format("Session {}:{} recounted: {} candidate{}, {} completed, {} examiner{}.",
                               platform::format_date_short(s.Date), s.Letter.str(), s.CandCount,
                               s.CandCount == 1 ? "" : "s", s.DoneCount, s.VeCount, s.VeCount == 1 ? "" : "s"));
    // A slot the recount found over its maximum, with what to do.
    for (std::string& line : slots::over_maximum_lines(s)) remarks.push_back(std::move(line));
  } else if (remarks.empty()) {
    return;  // the step told why itself
  }
  // Also reached after a failure that left remarks, so the operator sees why the counts were not
  // recomputed.
  w.summary(remarks);
}

}  // namespace koba::elements
