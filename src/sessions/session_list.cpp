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

// A new session starts from the active configuration d, dated today, letter "A".
void prefill_new_session(Program& p, const store::DefaultsRecord& d, store::SessionRecord& s) {
  s = store::SessionRecord{};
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
  store::OwnRecord<store::AttendRecord> examiner(p.store, store::FileId::AttVe);
  const store::AttendRecord& a = examiner.record;
  examiner.file.set_physical();
  while (examiner.file.next()) {
    if (list.examiners.empty()) list.session = {a.SesDate, a.SesLetter};
    if (list.examiners.size() < 50) list.examiners.emplace_back(a.Call, a.Class);
  }
  return list;
}

// Makes the session of record s this station's current session.
void make_current(Program& p, const store::SessionRecord& s) {
  p.SES = s;
  p.gSesDate = s.Date;
  p.gSesLetter = s.Letter;
}

}  // namespace

frame::Ended SETSESSION(Program& p, store::SessionRecord& listed, frame::Action request) {
  using frame::Action;
  using frame::Ended;
  // The form edits the list's record.
  const store::BufferBinding form_record(p.store, store::FileId::Session, listed);
  const bool choose = request == Action::Change && p.last_key().code == Key::CtrlEnter;
  if (!choose) {
    if (request == Action::Add) prefill_new_session(p, p.DEF, listed);
    if (request == Action::Delete) {
      if (listed.Unmerged != 0) {
        if (!LOSSOFDATA(p, listed)) return Ended::Abandoned;
      } else if (!(listed.HistoryDeleted == "Y")) {
        if (frame::ERRFUNC(p, frame::Msg::DeleteSession, frame::Box::A).code == Key::CtrlEsc) return Ended::Abandoned;
      }
    }
    if (GETSESSION(p, listed, request) != Ended::Done) return Ended::Abandoned;
  }
  // From here on the list's record is written when the form was: the list is rebuilt on it even
  // when the session is not then made current.
  const Ended written = choose ? Ended::Abandoned : Ended::Done;
  if (request != Action::Delete && listed.HistoryDeleted == "Y") {
    frame::ERRPROC(p, frame::Msg::DeletedSession);
    return written;
  }
  const store::SessionRecord chosen = listed;
  const SessionId id = frame::session_of(chosen);
  if (request == Action::Delete) {
    // The form deleted the record together with its history (and the working files when they
    // held it): no session is current.
    no_current_session(p);
    return Ended::Done;
  }

  // Leave the session the working files hold: an examiner list without candidates is kept in
  // that session's record, and candidates not merged yet are given up only when the operator
  // agrees. The questions come first; the writes go into the same step as the loading, so that a
  // crash never leaves a half-loaded working set.
  std::optional<ExaminerList> keep_examiners;
  std::optional<SessionId> give_up;
  const std::optional<SessionId> previous = working_session(p);
  if (previous && *previous == id) {
    make_current(p, chosen);
    return Ended::Done;  // loaded already
  }
  const long candidates = p.VICTIMS().count();
  if (candidates == 0 && p.ATTVE().count() > 0) {
    keep_examiners = working_examiners(p);
  } else if (candidates > 0) {
    bool known = false;
    const store::SessionRecord leaving = leaving_record(p, *previous, known);
    if (leaving.Unmerged != 0) {
      if (!LOSSOFDATA(p, leaving)) {
        no_current_session(p);
        return written;
      }
      if (known) give_up = previous;
    }
  }
  if (!others_agree(p, kChoosingSession)) {
    (void)frame::ensure_working_session(p);
    return written;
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
      const frame::Step kept = frame::edit_session_record(p, keep_examiners->session, [&](store::SessionRecord& s) {
        s.VeCall.fill(store::Call());
        s.VeFlag.fill(store::Str<1>());
        s.VeCount = static_cast<store::Short>(keep_examiners->examiners.size());
        for (std::size_t i = 0; i < keep_examiners->examiners.size(); ++i) {
          s.VeCall[i] = keep_examiners->examiners[i].first;
          s.VeFlag[i] = std::string(keep_examiners->examiners[i].second.view().substr(0, 1));
        }
        return frame::written();
      }, frame::written());
      if (kept.end != frame::StepEnd::Written) return kept;
    }
    if (give_up) {
      if (frame::Step s = give_up_unmerged(p, *give_up); s.end != frame::StepEnd::Written) return s;
    }
    // Then the chosen session: its record read again, its candidates from the history and its
    // examiners into the working files.
    return load_working_files(p, frame::read_session_record(p, id).value_or(chosen));
  }, {.working_files = frame::WorkingFiles::Untouched});
  if (end != frame::StepEnd::Written) {
    (void)frame::ensure_working_session(p);
    return written;
  }
  make_current(p, frame::read_session_record(p, id).value_or(chosen));
  return Ended::Done;
}

// Box 19 x 76 titled "Session List"; eleven rows on box rows 5 to 15.
frame::BrowseDef session_list(Program& p, store::SessionRecord& listed, long total) {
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
          [&listed](frame::Browse& b, int row) {
            const store::SessionRecord& s = listed;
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
      .update = [&listed](Program& q, frame::Action request) { return SETSESSION(q, listed, request); },
      .close_after_update = true,
      .keys = {{Key::Ins, {18, 4, "Ins to Add"}},
               {Key::Enter, {18, 18, "Enter to Modify"}},
               {Key::CtrlEnter, {18, 37, "CNTL-Enter to Select"}},
               {Key::Del, {18, 60, "Del to Delete"}}},
      .help = "SESSIONLIST",
  };
}

void SESSIONLIST(Program& p) {
  store::OwnRecord<store::SessionRecord> listed(p.store, store::FileId::Session);
  const long total = listed.file.count();
  const frame::BrowseDef d = session_list(p, listed.record, total);
  frame::run_browse(p, d);
}

void RESTSESSION(Program& p) { SESSIONLIST(p); }

void MARKSESS(Program& p, store::RecNo r) {
  // The mark is turned over on the record as now stored (another station may have marked it).
  (void)frame::write_step(p, [&] {
    return frame::edit_session_record(p, r, [](store::SessionRecord& s) {
      if (s.Marked == 0 && s.HistoryDeleted == "Y") {
        return frame::refused([](Program& q) { frame::ERRPROC(q, frame::Msg::DeletedSession); });
      }
      s.Marked = s.Marked == 0 ? 1 : 0;
      return frame::written();
    }, frame::failed(store::FileId::Session, store::Err::RecordNotFound));
  });
}

frame::BrowseDef marking_list(Program& p, const store::SessionRecord& listed, const std::shared_ptr<Marking>& marking) {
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
          [&listed](frame::Browse& b, int row) {
            const store::SessionRecord& s = listed;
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
          [marking](Program&, frame::Action) {
            marking->go_on = true;
            return frame::Ended::Done;
          },
      .can_insert = false,
      .can_delete = false,
      .close_after_update = true,
      .keys = {{Key::alt('m'), {19, 3, "ALT-M to Mark/Unmark"},
                [marking, &listed](frame::Browse& b) {
                  if (b.empty()) return;
                  const store::RecNo r = b.highlighted();
                  if (!b.p.SESSION().get_recno(r)) return;
                  const store::Long before = listed.Marked;
                  MARKSESS(b.p, r);
                  if (b.p.SESSION().get_recno(r)) marking->marked += listed.Marked - before;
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
  // The list's rows and the marks, in a record of the list's own. The marks have no key: they
  // are counted once, then followed as they are turned over.
  store::OwnRecord<store::SessionRecord> listed(p.store, store::FileId::Session);
  auto marking = std::make_shared<Marking>();
  marking->total = listed.file.count();
  listed.file.set_physical();
  while (listed.file.next()) {
    if (listed.record.Marked == 1) ++marking->marked;
  }
  const frame::BrowseDef d = marking_list(p, listed.record, marking);
  frame::run_browse(p, d);
  return marking->go_on;
}

}  // namespace koba::sessions
