// The data folder of the whole-process and terminal benchmarks, as a station meets it on exam
// day, with a history of `rows` records:
// - the history: sessions 70000..70499 A (fill_record), and session 80000 A with 300 candidates
//   and 5 examiners, its record and counters as a merge left them (exports and filings read it);
// - the current session 81000 A in the working files: the same 5 examiners and 300 verified
//   candidates who paid and want elements 2 and 3A (the registration and grading saves work on
//   them), its record unmerged.
#pragma once
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "app/data_folder.h"
#include "elements/counts.h"
#include "support/test_station.h"
#include "workload.h"

namespace koba::bench {

// Raised whenever the fill below changes, so that the folders filled before are filled again.
inline constexpr int kStationFolderVersion = 3;
inline constexpr store::Long kFiledSession = 80'000, kCurrentSession = 81'000;
inline constexpr int kSessionCandidates = 300, kSessionExaminers = 5, kHistorySessions = 500;

inline std::string examiner_call(int i) { return fmt::format("W{}VE", i); }

inline void add_session(frame::Program& p, store::Long date, store::Long unmerged) {
  p.SESSION().clear();
  p.SES.Date = date;
  p.SES.Letter = "A";
  p.SES.City = "DOVER";
  p.SES.State = "DE";
  p.SES.Vec = "ARRL VEC";
  p.SES.CallDistrict = "03";
  p.SES.Fee = 15.0;
  p.SES.Unmerged = unmerged;
  if (date == kFiledSession || date == kCurrentSession) {
    p.SES.VeCount = kSessionExaminers;
    p.SES.CandCount = kSessionCandidates;
    for (int i = 0; i < kSessionExaminers; ++i) {
      p.SES.VeCall[static_cast<std::size_t>(i)] = examiner_call(i);
      p.SES.VeFlag[static_cast<std::size_t>(i)] = "E";
    }
  }
  if (!p.SESSION().add()) std::abort();
}

inline void make_station_folder(const std::string& folder, int rows) {
  platform::FakeClock clock{1'800'000'000'000};
  if (!app::create_data_folder(folder, app::supplied_folder()).ok) std::abort();
  frame::TestStation s(folder, clock);
  s.open_all();
  frame::Program& p = s.p;
  store::Transaction t(p.store);
  for (int i = 0; i < rows - kSessionCandidates; ++i) {
    fill_record(p.VIC, i);
    if (!p.VICTIMG().add()) std::abort();
  }
  for (int i = 0; i < kSessionCandidates; ++i) {
    fill_session_candidate(p.VIC, i, kFiledSession);
    if (!p.VICTIMG().add()) std::abort();
  }
  for (int i = 0; i < kHistorySessions; ++i) add_session(p, 70'000 + i, 0);
  add_session(p, kFiledSession, 0);
  add_session(p, kCurrentSession, kSessionCandidates);
  for (int i = 0; i < kSessionExaminers; ++i) {
    p.VEINFO().clear();
    p.VES.Call = examiner_call(i);
    p.VES.LastName = "EXAMINER";
    p.VES.FirstName = "VE";
    p.VES.Class = "Extra";
    if (!p.VEINFO().add()) std::abort();
    p.ATTVE().clear();
    p.ATT.Call = examiner_call(i);
    p.ATT.Class = "Extra";
    p.ATT.SesDate = kCurrentSession;
    p.ATT.SesLetter = "A";
    if (!p.ATTVE().add()) std::abort();
  }
  for (int i = 0; i < kSessionCandidates; ++i) {
    store::CandidateRecord& c = p.HAM;
    fill_session_candidate(c, i, kCurrentSession);
    c.Call = "";  // new to the hobby
    c.Class = c.EffClass = c.NewClass = "None";
    c.Completed = c.Item8 = c.VeSig1 = c.VeSig2 = c.VeSig3 = "N";
    c.CsceState = c.Req610 = "N";
    c.Elements[5] = "";
    c.Elements[3] = c.Elements[4] = "Wants";
    if (!p.VICTIMS().add()) std::abort();
  }
  if (t.commit() != store::Err::None) std::abort();
  // The current session's counters as its candidates stand.
  p.gSesDate = p.SES.Date = kCurrentSession;
  p.gSesLetter = p.SES.Letter = "A";
  if (!p.SESSION().get(1) || elements::recount_session(p) != frame::StepEnd::Written) std::abort();
}

}  // namespace koba::bench
