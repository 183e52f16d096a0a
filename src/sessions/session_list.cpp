#include "sessions/session_list.h"

#include <optional>

#include "frame/messages.h"
#include "sessions/warnings.h"
#include "platform/dates.h"
#include "platform/formats.h"
#include "sessions/session_form.h"
#include "sessions/working_set.h"

namespace koba::sessions {

using frame::Program;
using platform::format_number;
using screen::Key;

namespace {

std::string place(const store::SessionRecord& s) {
  return std::string(s.City.trimmed()) + ", " + s.State.str();
}

// A new session starts from the active configuration, dated today, letter "A".
void prefill_new_session(Program& p) {
  p.SESSION().clear();
  store::SessionRecord& s = p.SES;
  const store::DefaultsRecord& d = p.DEF;
  s.Vec = d.Vec.view();
  s.City = d.City.view();
  s.State = d.State;
  s.Sponsor = d.Sponsor.view();
  s.Liaison = d.Liaison;
  s.CsceVE1 = d.CsceVE1, s.CsceVE2 = d.CsceVE2, s.CsceVE3 = d.CsceVE3;
  s.VE610_1 = d.VE610_1, s.VE610_2 = d.VE610_2, s.VE610_3 = d.VE610_3;
  s.CallDistrict = d.CallDistrict;
  s.Fee = d.Fee;
  s.Retained = d.Retained;
  s.SeqMax = d.SeqMax;
  s.HistoryDeleted = "N";
  s.Date = p.today();
  s.Letter = "A";
  for (auto& status : s.SlotStatus) status = "C";
  s.Unmerged = -1;
}

// The previous session's examiners, from ATTVE.DAT in physical order, as its stored list.
struct ExaminerList {
  SessionId session;
  std::vector<std::pair<store::Call, store::Str<8>>> examiners;
};

ExaminerList working_examiners(Program& p) {
  ExaminerList list;
  p.ATTVE().set_physical();
  while (p.ATTVE().next()) {
    if (list.examiners.empty()) list.session = {p.ATT.SesDate, p.ATT.SesLetter};
    if (list.examiners.size() < 50) list.examiners.emplace_back(p.ATT.Call, p.ATT.Class);
  }
  return list;
}

}  // namespace

void SETSESSION(Program& p) {
  using frame::Action;
  const Action request = p.gAction;
  const bool choose = request == Action::Change && p.last_key().code == Key::CtrlEnter;
  if (!choose) {
    if (request == Action::Add) prefill_new_session(p);
    if (request == Action::Delete) {
      if (p.SES.Unmerged != 0) {
        if (!LOSSOFDATA(p, p.SES)) return;
      } else if (!(p.SES.HistoryDeleted == "Y")) {
        if (frame::ERRFUNC(p, frame::Msg::DeleteSession, frame::Box::A).code == Key::CtrlEsc) return;
      }
    }
    p.gAction = request;
    GETSESSION(p);
    if (p.gAction != Action::Done) return;  // abandoned
  }
  if (request != Action::Delete && p.SES.HistoryDeleted == "Y") {
    frame::ERRPROC(p, frame::Msg::DeletedSession);
    return;
  }
  const store::SessionRecord chosen = p.SES;
  const SessionId id{chosen.Date, chosen.Letter};
  if (request == Action::Delete) {
    // The form deleted the record together with its history (and the working files when they
    // held it): no session is current.
    no_current_session(p);
    p.gAction = Action::Done;
    return;
  }

  // Leave the session the working files hold: an examiner list without candidates is kept in
  // that session's record, and candidates not merged yet are given up only when the operator
  // agrees. The questions come first; the writes go into the same step as the loading, so that a
  // crash never leaves a half-loaded working set.
  std::optional<ExaminerList> keep_examiners;
  std::optional<SessionId> give_up;
  const std::optional<SessionId> previous = working_session(p);
  if (previous && *previous == id) {
    p.SES = chosen;
    p.gSesDate = chosen.Date;
    p.gSesLetter = chosen.Letter;
    p.gAction = Action::Done;  // loaded already
    return;
  }
  const long candidates = p.VICTIMS().count();
  if (candidates == 0 && p.ATTVE().count() > 0) {
    keep_examiners = working_examiners(p);
  } else if (candidates > 0) {
    const bool known = read_session(p, *previous);
    if (!known) {
      // The working files' session has no record any more (its date or letter was changed, or
      // another station deleted it): its candidates are not known to be merged, so the
      // operator is warned before they are given up.
      p.SESSION().clear();
      p.SES.Date = previous->date;
      p.SES.Letter = previous->letter;
      p.SES.Unmerged = -1;
    }
    if (p.SES.Unmerged != 0) {
      if (!LOSSOFDATA(p, p.SES)) {
        no_current_session(p);
        p.SES = chosen;
        return;
      }
      if (known) give_up = previous;
    }
  }
  if (!others_agree(p, kChoosingSession)) {
    p.SES = chosen;
    (void)frame::ensure_working_session(p);
    return;
  }

  screen::Window box(p.screen(), 6, 46, screen::kMenuAttr, screen::Frame::Double);
  box.put_centred(3, "Loading the Candidate records for this");
  box.put_centred(4, "session.  Please Wait...");
  p.console.show();
  const frame::StepEnd end = frame::write_step(p, [&]() -> frame::Step {
    // What the operator answered about must still be so.
    if (working_session(p) != previous) {
      return frame::refused([](Program& q) { frame::show_notice(q, kWorkingFilesChanged); });
    }
    if (keep_examiners) {
      p.SESSION().hold(store::Wait::No);
      if (read_session(p, keep_examiners->session)) {
        p.SES.VeCall.fill(store::Call());
        p.SES.VeFlag.fill(store::Str<1>());
        p.SES.VeCount = static_cast<store::Short>(keep_examiners->examiners.size());
        for (std::size_t i = 0; i < keep_examiners->examiners.size(); ++i) {
          p.SES.VeCall[i] = keep_examiners->examiners[i].first;
          p.SES.VeFlag[i] = std::string(keep_examiners->examiners[i].second.view().substr(0, 1));
        }
        if (!p.SESSION().put()) return frame::failed(p.SESSION());
      } else if (p.SESSION().error() != store::Err::RecordNotFound) {
        return frame::failed(p.SESSION());
      } else {
        p.SESSION().release();
      }
    }
    if (give_up) {
      p.SESSION().hold(store::Wait::No);
      if (!read_session(p, *give_up)) return frame::failed(p.SESSION());
      p.SES.Unmerged = 0;  // its unmerged changes are given up
      if (!p.SESSION().put()) return frame::failed(p.SESSION());
    }
    // Then the chosen session: its record read again, its candidates from the history and its
    // examiners into the working files.
    p.SES = chosen;
    if (!read_session(p, id)) p.SES = chosen;
    return load_working_files(p);
  }, {.working_files = frame::WorkingFiles::Untouched});
  if (end != frame::StepEnd::Written) {
    p.SES = chosen;
    (void)frame::ensure_working_session(p);
    return;
  }
  p.gSesDate = chosen.Date;
  p.gSesLetter = chosen.Letter;
  if (!read_session(p, id)) p.SES = chosen;
  p.gAction = Action::Done;
}

// Box 19 x 76 titled "Session List"; eleven rows on box rows 5 to 15.
frame::BrowseDef session_list(Program& p, long total) {
  return {
      .file = store::FileId::Session,
      .key = 1,
      .rows = 19,
      .cols = 76,
      .title = "Session List",
      .texts = {{4, 3, "Date     Location              Sponsor                    Cand  VE's D"},
                {16, 3, "Current Session:"},
                {16, 44, "Total sessions defined:"}},
      .first_row = 5,
      .page_rows = 11,
      .bar_col = 2,
      .bar_width = 74,
      .draw_row =
          [](frame::Browse& b, int row) {
            const store::SessionRecord& s = b.p.SES;
            b.window().put(row, 3, platform::format_date_short(s.Date));
            b.window().put(row, 11, ":" + s.Letter.str());
            b.window().put(row, 14, platform::pad_text(place(s), 21));
            b.window().put(row, 36, platform::pad_text(s.Sponsor.view(), 25));
            b.window().put(row, 63, format_number(s.CandCount, 4));
            b.window().put(row, 69, format_number(s.VeCount, 3));
            b.window().put(row, 74, s.HistoryDeleted == "Y" ? "Y" : " ");
          },
      .draw_extra =
          [&p, total](frame::Browse& b) {
            b.window().put(16, 20, platform::format_date_short(p.gSesDate));
            b.window().put(16, 68, format_number(total, 4));
          },
      .update = SETSESSION,
      .close_after_update = true,
      .keys = {{Key::Ins, {18, 4, "Ins to Add"}},
               {Key::Enter, {18, 18, "Enter to Modify"}},
               {Key::CtrlEnter, {18, 37, "CNTL-Enter to Select"}},
               {Key::Del, {18, 60, "Del to Delete"}}},
      .help = "SESSIONLIST",
  };
}

void SESSIONLIST(Program& p) {
  const long total = p.SESSION().count();
  const frame::BrowseDef d = session_list(p, total);
  frame::run_browse(p, d);
}

void RESTSESSION(Program& p) {
  p.gAction = frame::Action::Done;
  SESSIONLIST(p);
  if (p.gSesDate != 0 && (p.SES.Date != p.gSesDate || !(p.SES.Letter == p.gSesLetter))) {
    (void)read_session(p, {p.gSesDate, p.gSesLetter});
  }
}

void MARKSESS(Program& p) {
  if (p.SES.Marked == 0 && p.SES.HistoryDeleted == "Y") {
    frame::ERRPROC(p, frame::Msg::DeletedSession);
    return;
  }
  // The mark is turned over on the record as stored now (another station may have marked it).
  const store::RecNo r = p.SESSION().recno();
  (void)frame::write_step(p, [&]() -> frame::Step {
    p.SESSION().hold(store::Wait::No);
    if (!p.SESSION().get_recno(r)) return frame::failed(p.SESSION());
    if (p.SES.Marked == 0 && p.SES.HistoryDeleted == "Y") {
      return frame::refused([](Program& q) { frame::ERRPROC(q, frame::Msg::DeletedSession); });
    }
    p.SES.Marked = p.SES.Marked == 0 ? 1 : 0;
    return frame::checked(p.SESSION().put(), p.SESSION());
  });
}

frame::BrowseDef marking_list(Program& p, const std::shared_ptr<Marking>& marking) {
  return {
      .file = store::FileId::Session,
      .key = 1,
      .rows = 20,
      .cols = 74,
      .title = std::string(p.gMessage.trimmed()),
      .texts = {{4, 6, "Date     Location             Sponsor                Cand  VE's D"}},
      .first_row = 5,
      .page_rows = 11,
      .bar_width = 72,
      .draw_row =
          [](frame::Browse& b, int row) {
            const store::SessionRecord& s = b.p.SES;
            b.window().put(row, 4, s.Marked == 1 ? "*" : " ");
            b.window().put(row, 6, platform::format_date_short(s.Date));
            b.window().put(row, 14, ":" + s.Letter.str());
            b.window().put(row, 17, platform::pad_text(place(s), 20));
            b.window().put(row, 38, platform::pad_text(s.Sponsor.view(), 22));
            b.window().put(row, 61, format_number(s.CandCount, 4));
            b.window().put(row, 67, format_number(s.VeCount, 3));
            b.window().put(row, 72, s.HistoryDeleted == "Y" ? "Y" : " ");
          },
      .draw_extra =
          [marking](frame::Browse& b) {
            b.window().put(17, 3, "Total sessions: " + format_number(marking->total, 4));
            b.window().put(17, 40, "Marked Sessions: " + format_number(marking->marked, 4));
          },
      .update =
          [marking](Program& q) {
            marking->go_on = true;
            q.gAction = frame::Action::Done;
          },
      .can_insert = false,
      .can_delete = false,
      .close_after_update = true,
      .keys = {{Key::alt('m'), {19, 3, "ALT-M to Mark/Unmark"},
                [marking](frame::Browse& b) {
                  if (b.empty()) return;
                  const store::RecNo r = b.highlighted();
                  if (!b.p.SESSION().get_recno(r)) return;
                  const store::Long before = b.p.SES.Marked;
                  MARKSESS(b.p);
                  if (b.p.SESSION().get_recno(r)) marking->marked += b.p.SES.Marked - before;
                  b.rebuild_at(r);
                }},
               {Key::Esc, {19, 31, "Escape to Abort"}},
               {Key::Enter, {19, 54, "Enter to Continue"}}},
      .help = "SESSIONLIST2",
  };
}

bool SESSIONLIST2(Program& p) {
  if (p.gSesDate != 0) {
    frame::ERRPROC(p, frame::Msg::ActiveSession);
    return false;
  }
  // The marks have no key: they are counted once, then followed as they are turned over.
  auto marking = std::make_shared<Marking>();
  marking->total = p.SESSION().count();
  p.SESSION().set_physical();
  while (p.SESSION().next()) {
    if (p.SES.Marked == 1) ++marking->marked;
  }
  const frame::BrowseDef d = marking_list(p, marking);
  frame::run_browse(p, d);
  return marking->go_on;
}

}  // namespace koba::sessions
