/*
 * Shows the examiners attending the current session in a list, adds, deletes or modifies them
 * through a form, and decides who may sign for a candidate. The list's update callback runs the
 * form; the form's call check, FINDVE, fills in the class from the register, and write_counters
 * then adjusts the examiner and session records within the same write. The form and list work in
 * the shared buffers ATT and VES, while lookups and counter updates use records of their own so
 * those buffers stay as the screen left them. VECOUNTS rebuilds the examiners' counters from the
 * session records and needs gSesDate to be 0.
 */
#include "examiners/attending.h"

#include <memory>
#include <optional>

#include "callsigns/callsign.h"
#include "examiners/register.h"
#include "frame/browse.h"
#include "frame/key_help.h"
#include "frame/messages.h"
#include "frame/progress_window.h"
#include "frame/session_record.h"
#include "frame/write.h"
#include "platform/dates.h"
#include "platform/formats.h"

namespace koba::examiners {

using frame::Form;
using frame::Leave;
using frame::Program;
using platform::format_number;

// Both comparisons are strict, so a license that runs out on the session date still counts. Either
// date alone is enough to refuse.
bool credentials_expired(store::Long session_date, store::Long lic_till, store::Long ve_till) {
  // The session date goes through the same shift, or a moved license date would be compared with
  // an unmoved session: day 65535 becomes 102059 and sorts after 65536. The zero tests below use
  // the raw value, because a shifted 0 would be 36524 and look expired.
  auto moved = [](store::Long d) { return d < 65536 ? d + 36524 : d; };
  const store::Long session = moved(session_date);
  return (lic_till != 0 && moved(lic_till) < session) || (ve_till != 0 && moved(ve_till) < session);
}

namespace {

// " Recalc VE Session Counts ": its window and what it says.
constexpr const char* kRecountTitle = "Recalc VE Session Counts";
constexpr const char* kClearing = "Clearing the examiners' session counts";
constexpr const char* kCounting = "Counting the examiners of every session";

// Reads the examiner of the register with the call into the register's buffer VES (which its
// form edits).
bool read_examiner(Program& p, const store::Call& call) {
  p.VEINFO().clear();
  p.VES.Call = call;
  return p.VEINFO().get(1);
}

// Reads the examiner with the call into the record `examiner` (of the caller's own).
bool get_examiner(store::OwnRecord<store::ExaminerRecord>& examiner, const store::Call& call) {
  // The buffer is reset first because VECOUNTS calls this again and again on one record. Key 1 is
  // the call sign, so Call has to be set before the read.
  examiner.record = store::ExaminerRecord{};
  examiner.record.Call = call;
  return examiner.file.get(1);
}

// The examiner with the call, looked up without touching VES; nothing when not registered.
std::optional<store::ExaminerRecord> registered_examiner(Program& p, const store::Call& call) {
  store::OwnRecord<store::ExaminerRecord> examiner(p.store, store::FileId::VeInfo);
  if (!get_examiner(examiner, call)) return std::nullopt;
  return examiner.record;
}

// The counter changes of an attending write, inside the form's step: the examiner and the
// session record are read again under a hold, into records of the step's own, so that another
// station's changes to them are kept.
frame::Step write_counters(Form& f) {
  Program& p = f.p;
  const frame::Action request = f.request();
  // FINDVE tests the same limit while the call is being entered; here it is tested at the moment
  // of writing. With 49 stored the add goes through as the 50th, with 50 it is refused and nothing
  // is counted.
  if (request == frame::Action::Add && p.ATTVE().count() >= kMaxExaminers) {
    return frame::refused([](Program& q) { frame::show_notice(q, kSessionFull); });
  }
  {
    store::OwnRecord<store::ExaminerRecord> examiner(p.store, store::FileId::VeInfo);
    store::ExaminerRecord& e = examiner.record;
    // The hold is requested before the read it applies to. When the examiner turns out not to
    // exist, the last branch releases it.
    examiner.file.hold(store::Wait::No);
    if (get_examiner(examiner, p.ATT.Call)) {
      if (request == frame::Action::Add) store::add_to_counter(e.Attended, 1);
      if (request == frame::Action::Delete) --e.Attended;
      // The last session moves forward but not back: working on an older session leaves it alone,
      // and so does a delete, which lowers Attended without knowing which session came before.
      if (request != frame::Action::Delete && p.gSesDate >= e.LastSesDate) {
        e.LastSesDate = p.gSesDate;
        e.LastSesLetter = p.gSesLetter;
      }
      if (!examiner.file.put()) return frame::failed(examiner.file);
    } else if (examiner.file.error() != store::Err::RecordNotFound) {
      return frame::failed(examiner.file);
    } else {
      // An examiner missing from the register has no counters to change, so the step carries on
      // with the session record.
      examiner.file.release();
    }
  }
  // A change leaves the number of examiners as it was, so the session record is not touched.
  if (request == frame::Action::Change) return frame::written();
  // No session record to count in: the write goes on.
  return frame::edit_session_record(p, frame::current_session(p), [request](store::SessionRecord& session) {
    // Only Add and Delete get this far, so anything but Add subtracts. Unmerged counts changes
    // rather than examiners and rises both times: from 2, an add and then a delete leave 4, while
    // VeCount is back where it began.
    session.VeCount = static_cast<store::Short>(session.VeCount + (request == frame::Action::Add ? 1 : -1));
    if (session.Unmerged != -1) store::add_to_counter(session.Unmerged, 1);
    return frame::written();
  }, frame::written());
}

}  // namespace

// Tests run from cheapest to most involved: call format, room at the session, registration,
// expiry. Each refusal keeps the cursor on the call field, and ATT.Class is set only when all of
// them pass.
Leave FINDVE(Program& p, frame::Action request) {
  if (callsigns::NGCALL(p, p.ATT.Call.view()) != 0) return Leave::stay();
  if (request == frame::Action::Add && p.ATTVE().count() >= kMaxExaminers) {
    frame::show_notice(p, kSessionFull);
    return Leave::stay();
  }
  const store::Call call = p.ATT.Call;
  std::optional<store::ExaminerRecord> examiner = registered_examiner(p, call);
  if (!examiner) {
    // Not registered: the register form opens to add the examiner.
    p.VEINFO().clear();
    p.VES.Call = call;
    // The examiner is read back from the file after the form ends, so the expiry test and the
    // class below use what was saved. If the form was abandoned there is still no examiner and the
    // call is refused.
    if (REGVE(p, frame::Action::Add) == frame::Ended::Done) examiner = registered_examiner(p, call);
    if (!examiner) return Leave::stay();
  }
  if (credentials_expired(p.gSesDate, examiner->LicTill, examiner->VeTill)) {
    frame::ERRPROC(p, frame::Msg::CredentialsExpired);
    return Leave::stay();
  }
  // The class is copied into the attending record because NGVE judges a signer at the current
  // session by that copy, not by the register.
  p.ATT.Class = examiner->Class;
  return Leave::next();
}

// Opens the register form for the examiner in ATT.Call and carries a changed class over to the
// attending record. It does nothing when the call is not registered.
void MODVE(Program& p) {
  const store::Call call = p.ATT.Call;
  if (!read_examiner(p, call)) return;
  (void)REGVE(p, frame::Action::Change);
  (void)read_examiner(p, call);
  // VES was read again after the form, so this is the stored class even if the edit was abandoned.
  p.ATT.Class = p.VES.Class;
  // The attending record follows the register, when it is stored already.
  const store::Str<8> wanted = p.VES.Class;
  (void)frame::write_step(p, [&]() -> frame::Step {
    store::OwnRecord<store::AttendRecord> attend(p.store, store::FileId::AttVe);
    attend.record.Call = call;
    attend.file.hold(store::Wait::No);
    if (!attend.file.get(1)) {
      // While an examiner is still being added there is no attending record yet. That is no error:
      // the class already sits in ATT and is stored with the form's own write.
      if (attend.file.error() == store::Err::RecordNotFound) return frame::written();
      return frame::failed(attend.file);
    }
    attend.record.Class = wanted;
    return frame::checked(attend.file.put(), attend.file);
  }, {.working_files = frame::WorkingFiles::Checked});
}

// Box rows 1 to 10, columns 1 to 40.
frame::FormDef attending_form(Program& p) {
  frame::FormDef d;
  d.file = store::FileId::AttVe;
  d.top = 1;
  d.left = 1;
  d.rows = 10;
  d.cols = 40;
  d.title = "Add/Delete Attending VE";
  d.title_col = 10;
  d.message_row = 9;
  d.message_col = 6;
  d.help = "ATTENDVE";
  const frame::LeaveCheck duplicate = frame::unique_key_check(1);
  d.fields = {{.name = "Call", .label = {"CALL:", 5, 15}, .at = {5, 20},
                .binding = frame::text_field(p.ATT.Call, 6, frame::Case::Upper), .check = [duplicate](Form& f) {
                  // The duplicate test comes first, so a call already on the list is refused
                  // before FINDVE can open the register form or show another message.
                  if (duplicate(f).action == Leave::Stay) return Leave::stay();
                  return FINDVE(f.p, f.request());
                }}};
  d.working_files = frame::WorkingFiles::Checked;
  frame::add_keys(d, {{screen::Key::Enter, {8, 3, "Enter to Complete"}},
                      {screen::Key::alt('m'), {8, 24, "Alt-M to Modify"}, [](Form& f) { MODVE(f.p); }}});
  d.before_write = write_counters;
  return d;
}

frame::Ended ATTENDVE(Program& p, frame::Action request) {
  // The session is stamped on the record before the form runs; NGVE later compares this date and
  // letter with the candidate's.
  p.ATT.SesDate = p.gSesDate;
  p.ATT.SesLetter = p.gSesLetter;
  const frame::FormDef d = attending_form(p);
  return frame::run_form(p, d, request);
}

// Box rows 1 to 18, columns 1 to 66; ten rows 5 to 14 in call-sign order.
frame::BrowseDef attending_list(Program& p) {
  using screen::Key;
  // The callbacks outlive this function, so they share the total through a shared pointer.
  auto count = std::make_shared<long>(p.ATTVE().count());
  return {
      .file = store::FileId::AttVe,
      .key = 1,
      .rows = 18,
      .cols = 66,
      .top = 1,
      .left = 1,
      .title = "Administering VE List",
      .title_col = 24,
      .texts = {{4, 4, "Call   Last Name            First Name       M         Class"},
                {15, 10, "Session:"},
                {15, 38, "VE's at session :"}},
      .first_row = 5,
      .page_rows = 10,
      .bar_col = 3,
      .bar_width = 62,
      .draw_row =
          [](frame::Browse& b, int row) {
            Program& q = b.p;
            screen::Window& w = b.window();
            w.put(row, 3, q.ATT.Call.str());
            w.put(row, 57, q.ATT.Class.str());
            // The names are not taken from the attending record but looked up in the register for
            // each row. Without an entry, blanks of the column's width are written instead.
            const std::optional<store::ExaminerRecord> e = registered_examiner(q, q.ATT.Call);
            w.put(row, 11, e ? e->LastName.str() : std::string(20, ' '));
            w.put(row, 32, e ? e->FirstName.str() : std::string(16, ' '));
            w.put(row, 49, e ? e->MI.str() : " ");
            w.put(row, 51, e ? e->Suffix.str() : "    ");
          },
      .draw_extra =
          [count](frame::Browse& b) {
            b.window().put(15, 19, platform::format_date_short(b.p.gSesDate));
            b.window().put(15, 27, ":" + b.p.gSesLetter.str());
            b.window().put(15, 56, format_number(*count, 2));
          },
      .update =
          [count](Program& q, frame::Action request) {
            // The buffer is cleared before ATTENDVE, which then sets the session date and letter
            // in it.
            if (request == frame::Action::Add) q.ATTVE().clear();
            const frame::Ended e = ATTENDVE(q, request);
            if (e != frame::Ended::Done) return e;
            if (request == frame::Action::Add) ++*count;
            if (request == frame::Action::Delete) --*count;
            return e;
          },
      .keys = {{Key::Ins, {17, 10, "Ins to Add"}},
               {Key::Del, {17, 26, "Del to Delete"}},
               {Key::alt('m'), {17, 44, "Alt-M to Modify"},
                [count](frame::Browse& b) {
                  if (b.empty()) return;
                  const store::RecNo r = b.highlighted();
                  // MODVE works from ATT.Call, and drawing the rows uses the same buffer, so the
                  // highlighted record is read into it first.
                  if (!b.p.ATTVE().get_recno(r)) return;
                  MODVE(b.p);
                  *count = b.p.ATTVE().count();
                  b.rebuild_at(r);
                }}},
      .help = "ATTENDVELIST",
  };
}

void ATTENDVELIST(Program& p) {
  const frame::BrowseDef d = attending_list(p);
  frame::run_browse(p, d);
}

int NGVE(Program& p, SignedFor candidate, std::string_view call) {
  if (callsigns::NGCALL(p, call) != 0) return 1;
  const store::Call wanted(call);
  // A blank signer is accepted, so an empty signature field passes without a message.
  if (wanted.blank()) return 0;
  bool found = false;
  bool extra = false;
  const std::array<store::Str<8>, 8>* elements = nullptr;
  if (candidate == SignedFor::SessionCandidate) {
    store::OwnRecord<store::AttendRecord> attend(p.store, store::FileId::AttVe);
    attend.record.Call = wanted;
    // Being on the attending list is not enough: the record must carry the candidate's own session
    // date and letter.
    found = attend.file.get(1) && attend.record.SesDate == p.HAM.SesDate && attend.record.SesLetter == p.HAM.SesLetter;
    extra = found && attend.record.Class == "Extra";
    elements = &p.HAM.Elements;
  } else {
    if (const auto s = frame::read_session_record(p, {p.VIC.SesDate, p.VIC.SesLetter})) {
      // The loop stops at 50 even if VeCount is larger. If the session record cannot be read,
      // found stays false and the signer is refused as not at the session.
      for (int i = 0; i < s->VeCount && i < 50 && !found; ++i) {
        const auto n = static_cast<std::size_t>(i);
        if (s->VeCall[n] == wanted) {
          found = true;
          extra = s->VeFlag[n] == "E";
        }
      }
    }
    elements = &p.VIC.Elements;
  }
  if (!found) {
    frame::ERRPROC(p, frame::Msg::VeNotAtSession);
    return 1;
  }
  if (extra) return 0;
  // General and Advanced examiners sign only for candidates who passed no more than 1A, 2, 3A.
  for (int e : {1, 2, 5, 6, 7}) {
    // The indices count from 0, so 1, 2, 5, 6 and 7 are 1B, 1C, 3B, 4A and 4B. Only the word
    // "Pass" refuses; "Credit" or a certificate date in the same place does not.
    if ((*elements)[static_cast<std::size_t>(e)] == "Pass") {
      frame::ERRPROC(p, frame::Msg::VeIneligible);
      return 1;
    }
  }
  return 0;
}

void VECOUNTS(Program& p) {
  if (p.gSesDate != 0) {
    frame::ERRPROC(p, frame::Msg::ActiveSession);
    return;
  }
  frame::ProgressWindow w(p, kRecountTitle);
  platform::Progress& progress = w.progress();
  long examiners_counted = 0, sessions_counted = 0;
  // Clearing and counting share one write step, so a failure in either ends the step as failed and
  // no summary is shown. Clearing has to finish first, since the counting pass moves the same
  // examiner record by keyed reads.
  const frame::StepEnd end = frame::write_step(p, [&]() -> frame::Step {
    store::OwnRecord<store::ExaminerRecord> examiner(p.store, store::FileId::VeInfo);
    store::ExaminerRecord& e = examiner.record;
    store::RecordFile& examiners = examiner.file;
    progress.start(kClearing, examiners.count(), "examiners");
    examiners_counted = sessions_counted = 0;
    examiners.set_physical();
    while (examiners.next()) {
      e.Attended = 0;
      e.LastSesDate = 0;
      e.LastSesLetter = "A";
      if (!examiners.put()) return frame::failed(examiners);
      ++examiners_counted;
      progress.advance();
    }
    // NotAvailable is the normal end of the loop; any other error fails the step.
    if (examiners.error() != store::Err::NotAvailable) return frame::failed(examiners);
    store::OwnRecord<store::SessionRecord> session(p.store, store::FileId::Session);
    const store::SessionRecord& s = session.record;
    store::RecordFile& sessions = session.file;
    progress.start(kCounting, sessions.count(), "sessions");
    sessions.set_physical();
    while (sessions.next()) {
      for (int i = 0; i < s.VeCount && i < 50; ++i) {
        if (!get_examiner(examiner, s.VeCall[static_cast<std::size_t>(i)])) {
          if (examiners.error() != store::Err::RecordNotFound) return frame::failed(examiners);
          // A session may list a call that is no longer registered; it is skipped.
          continue;
        }
        store::add_to_counter(e.Attended, 1);
        // Sessions arrive in physical order, so the latest is found by comparison. With B stored
        // before A on one date, B beats the cleared date 0, and A then fails the letter test,
        // leaving B.
        if (s.Date > e.LastSesDate || (s.Date == e.LastSesDate && s.Letter > e.LastSesLetter)) {
          e.LastSesDate = s.Date;
          e.LastSesLetter = s.Letter;
        }
        if (!examiners.put()) return frame::failed(examiners);
      }
      ++sessions_counted;
      progress.advance();
    }
    if (sessions.error() != store::Err::NotAvailable) return frame::failed(sessions);
    return frame::written();
  });
  if (end != frame::StepEnd::Written) return;
  w.summary({"Recounted the sessions of " + platform::format_count(examiners_counted) + " examiner" +
             (examiners_counted == 1 ? "" : "s") + " over " + platform::format_count(sessions_counted) + " session" +
             (sessions_counted == 1 ? "" : "s") + "."});
}

}  // namespace koba::examiners
