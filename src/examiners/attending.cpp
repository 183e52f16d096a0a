#include "examiners/attending.h"

#include "callsigns/callsign.h"
#include "examiners/register.h"
#include "frame/browse.h"
#include "frame/messages.h"
#include "frame/progress_window.h"
#include "frame/write.h"
#include "platform/dates.h"
#include "platform/formats.h"

namespace koba::examiners {

using frame::Form;
using frame::Leave;
using frame::Program;
using platform::format_number;

bool credentials_expired(store::Long session_date, store::Long lic_till, store::Long ve_till) {
  auto moved = [](store::Long d) { return d < 65536 ? d + 36524 : d; };
  const store::Long session = moved(session_date);
  return (lic_till != 0 && moved(lic_till) < session) || (ve_till != 0 && moved(ve_till) < session);
}

namespace {

// " Recalc VE Session Counts ": its window and what it says.
constexpr const char* kRecountTitle = "Recalc VE Session Counts";
constexpr const char* kClearing = "Clearing the examiners' session counts";
constexpr const char* kCounting = "Counting the examiners of every session";

bool read_examiner(Program& p, const store::Call& call) {
  p.VEINFO().clear();
  p.VES.Call = call;
  return p.VEINFO().get(1);
}

// The counter changes of an attending write, inside the form's step: the examiner and the
// session record are read again under a hold, so that another station's changes to them are
// kept. The step starts from the attending record the form holds each time it runs.
frame::Step write_counters(Form& f) {
  Program& p = f.p;
  const frame::Action request = f.request();
  const store::AttendRecord attend = p.ATT;
  if (request == frame::Action::Add && p.ATTVE().count() >= kMaxExaminers) {
    return frame::refused([](Program& q) { frame::show_notice(q, kSessionFull); });
  }
  p.VEINFO().hold(store::Wait::No);
  if (read_examiner(p, attend.Call)) {
    if (request == frame::Action::Add) ++p.VES.Attended;
    if (request == frame::Action::Delete) --p.VES.Attended;
    if (request != frame::Action::Delete && p.gSesDate >= p.VES.LastSesDate) {
      p.VES.LastSesDate = p.gSesDate;
      p.VES.LastSesLetter = p.gSesLetter;
    }
    if (!p.VEINFO().put()) return frame::failed(p.VEINFO());
  } else if (p.VEINFO().error() != store::Err::RecordNotFound) {
    return frame::failed(p.VEINFO());
  } else {
    p.VEINFO().release();
  }
  if (request != frame::Action::Change) {
    p.SESSION().hold(store::Wait::No);
    p.SES.Date = p.gSesDate;
    p.SES.Letter = p.gSesLetter;
    if (p.SESSION().get(1)) {
      p.SES.VeCount = static_cast<store::Short>(p.SES.VeCount + (request == frame::Action::Add ? 1 : -1));
      if (p.SES.Unmerged != -1) ++p.SES.Unmerged;
      if (!p.SESSION().put()) return frame::failed(p.SESSION());
    } else if (p.SESSION().error() != store::Err::RecordNotFound) {
      return frame::failed(p.SESSION());
    } else {
      p.SESSION().release();
    }
  }
  p.ATT = attend;
  return frame::written();
}

}  // namespace

Leave FINDVE(Program& p) {
  if (callsigns::NGCALL(p, p.ATT.Call.view()) != 0) return Leave::stay();
  if (p.gAction == frame::Action::Add && p.ATTVE().count() >= kMaxExaminers) {
    frame::show_notice(p, kSessionFull);
    return Leave::stay();
  }
  const store::AttendRecord attend = p.ATT;
  if (!read_examiner(p, attend.Call)) {
    // Not registered: the register form opens to add the examiner.
    const frame::Action saved = p.gAction;
    p.VEINFO().clear();
    p.VES.Call = attend.Call;
    p.gAction = frame::Action::Add;
    REGVE(p);
    const bool registered = p.gAction == frame::Action::Done;
    p.gAction = saved;
    p.ATT = attend;
    if (!registered || !read_examiner(p, attend.Call)) return Leave::stay();
  }
  if (credentials_expired(p.gSesDate, p.VES.LicTill, p.VES.VeTill)) {
    frame::ERRPROC(p, 31);
    return Leave::stay();
  }
  p.ATT.Class = p.VES.Class;
  return Leave::next();
}

void MODVE(Program& p) {
  const store::AttendRecord attend = p.ATT;
  if (!read_examiner(p, attend.Call)) return;
  const frame::Action saved = p.gAction;
  p.gAction = frame::Action::Change;
  REGVE(p);
  p.gAction = saved;
  (void)read_examiner(p, attend.Call);
  p.ATT = attend;
  p.ATT.Class = p.VES.Class;
  // The attending record follows the register, when it is stored already.
  const store::AttendRecord wanted = p.ATT;
  (void)frame::write_step(p, [&]() -> frame::Step {
    p.ATT = wanted;
    p.ATTVE().hold(store::Wait::No);
    if (!p.ATTVE().get(1)) {
      if (p.ATTVE().error() == store::Err::RecordNotFound) return frame::written();
      return frame::failed(p.ATTVE());
    }
    p.ATT.Class = wanted.Class;
    return frame::checked(p.ATTVE().put(), p.ATTVE());
  }, {.working_files = frame::WorkingFiles::Checked});
  p.ATT = wanted;
}

// Box rows 1 to 10, columns 1 to 40.
void ATTENDVE(Program& p) {
  p.ATT.SesDate = p.gSesDate;
  p.ATT.SesLetter = p.gSesLetter;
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
  d.texts = {{8, 3, "Enter to Complete    Alt-M to Modify"}};
  const frame::LeaveCheck duplicate = frame::unique_key_check(1);
  d.fields = {{.name = "Call", .label = {"CALL:", 5, 15}, .at = {5, 20},
                .binding = frame::text_field(p.ATT.Call, 6, frame::Case::Upper), .check = [duplicate](Form& f) {
                  if (duplicate(f).action == Leave::Stay) return Leave::stay();
                  return FINDVE(f.p);
                }}};
  d.working_files = frame::WorkingFiles::Checked;
  d.hot_keys = {{screen::Key::alt('m'), [](Form& f) { MODVE(f.p); }}};
  d.before_write = write_counters;
  frame::run_form(p, d);
}

// Box rows 1 to 18, columns 1 to 66; ten rows 5 to 14 in call-sign order.
void ATTENDVELIST(Program& p) {
  long count = p.ATTVE().count();
  frame::BrowseDef d;
  d.file = store::FileId::AttVe;
  d.key = 1;
  d.top = 1;
  d.left = 1;
  d.rows = 18;
  d.cols = 66;
  d.title = "Administering VE List";
  d.title_col = 24;
  d.texts = {{4, 4, "Call   Last Name            First Name       M         Class"},
             {15, 10, "Session:"},
             {15, 38, "VE's at session :"},
             {17, 10, "Ins to Add      Del to Delete     Alt-M to Modify"}};
  d.first_row = 5;
  d.page_rows = 10;
  d.bar_col = 3;
  d.bar_width = 62;
  d.draw_row = [](frame::Browse& b, int row) {
    Program& q = b.p;
    screen::Window& w = b.window();
    w.put(row, 3, q.ATT.Call.str());
    w.put(row, 57, q.ATT.Class.str());
    const store::AttendRecord attend = q.ATT;
    const bool registered = read_examiner(q, attend.Call);
    w.put(row, 11, registered ? q.VES.LastName.str() : std::string(20, ' '));
    w.put(row, 32, registered ? q.VES.FirstName.str() : std::string(16, ' '));
    w.put(row, 49, registered ? q.VES.MI.str() : " ");
    w.put(row, 51, registered ? q.VES.Suffix.str() : "    ");
    q.ATT = attend;
  };
  d.draw_extra = [&count](frame::Browse& b) {
    b.window().put(15, 19, platform::format_date_short(b.p.gSesDate));
    b.window().put(15, 27, ":" + b.p.gSesLetter.str());
    b.window().put(15, 56, format_number(count, 2));
  };
  d.update = [&count](Program& q) {
    const frame::Action request = q.gAction;
    if (request == frame::Action::Add) q.ATTVE().clear();
    ATTENDVE(q);
    if (q.gAction != frame::Action::Done) return;
    if (request == frame::Action::Add) ++count;
    if (request == frame::Action::Delete) --count;
  };
  d.keys = {{screen::Key::alt('m'), [&count](frame::Browse& b) {
               if (b.empty()) return;
               const store::RecNo r = b.highlighted();
               if (!b.p.ATTVE().get_recno(r)) return;
               MODVE(b.p);
               count = b.p.ATTVE().count();
               b.rebuild_at(r);
             }}};
  d.help = "ATTENDVELIST";
  frame::run_browse(p, d);
}

int NGVE(Program& p, int mode, std::string_view call) {
  if (callsigns::NGCALL(p, call) != 0) return 1;
  const store::Call wanted(call);
  if (wanted.blank()) return 0;
  bool found = false;
  bool extra = false;
  const std::array<store::Str<8>, 8>* elements = nullptr;
  if (mode == 1) {
    const store::AttendRecord saved = p.ATT;
    p.ATT.Call = wanted;
    found = p.ATTVE().get(1) && p.ATT.SesDate == p.HAM.SesDate && p.ATT.SesLetter == p.HAM.SesLetter;
    extra = found && p.ATT.Class == "Extra";
    p.ATT = saved;
    elements = &p.HAM.Elements;
  } else {
    const store::SessionRecord saved = p.SES;
    p.SES.Date = p.VIC.SesDate;
    p.SES.Letter = p.VIC.SesLetter;
    if (p.SESSION().get(1)) {
      for (int i = 0; i < p.SES.VeCount && i < 50 && !found; ++i) {
        const auto n = static_cast<std::size_t>(i);
        if (p.SES.VeCall[n] == wanted) {
          found = true;
          extra = p.SES.VeFlag[n] == "E";
        }
      }
    }
    p.SES = saved;
    elements = &p.VIC.Elements;
  }
  if (!found) {
    frame::ERRPROC(p, 7);
    return 1;
  }
  if (extra) return 0;
  // General and Advanced examiners sign only for candidates who passed no more than 1A, 2, 3A.
  for (int e : {1, 2, 5, 6, 7}) {
    if ((*elements)[static_cast<std::size_t>(e)] == "Pass") {
      frame::ERRPROC(p, 8);
      return 1;
    }
  }
  return 0;
}

void VECOUNTS(Program& p) {
  if (p.gSesDate != 0) {
    frame::ERRPROC(p, 26);
    return;
  }
  frame::ProgressWindow w(p, kRecountTitle);
  platform::Progress& progress = w.progress();
  long examiners_counted = 0, sessions_counted = 0;
  const frame::StepEnd end = frame::write_step(p, [&]() -> frame::Step {
    store::RecordFile& examiners = p.VEINFO();
    progress.start(kClearing, examiners.count(), "examiners");
    examiners_counted = sessions_counted = 0;
    examiners.set_physical();
    while (examiners.next()) {
      p.VES.Attended = 0;
      p.VES.LastSesDate = 0;
      p.VES.LastSesLetter = "A";
      if (!examiners.put()) return frame::failed(examiners);
      ++examiners_counted;
      progress.advance();
    }
    if (examiners.error() != store::Err::NotAvailable) return frame::failed(examiners);
    store::RecordFile& sessions = p.SESSION();
    progress.start(kCounting, sessions.count(), "sessions");
    sessions.set_physical();
    while (sessions.next()) {
      const store::SessionRecord s = p.SES;
      for (int i = 0; i < s.VeCount && i < 50; ++i) {
        if (!read_examiner(p, s.VeCall[static_cast<std::size_t>(i)])) {
          if (examiners.error() != store::Err::RecordNotFound) return frame::failed(examiners);
          continue;
        }
        ++p.VES.Attended;
        if (s.Date > p.VES.LastSesDate || (s.Date == p.VES.LastSesDate && s.Letter > p.VES.LastSesLetter)) {
          p.VES.LastSesDate = s.Date;
          p.VES.LastSesLetter = s.Letter;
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
