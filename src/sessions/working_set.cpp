#include "sessions/working_set.h"

#include "frame/startup.h"

namespace koba::sessions {

using frame::Program;

std::optional<SessionId> working_session(Program& p) {
  p.VICTIMS().set_physical();
  if (p.VICTIMS().next()) return SessionId{p.HAM.SesDate, p.HAM.SesLetter};
  p.ATTVE().set_physical();
  if (p.ATTVE().next()) return SessionId{p.ATT.SesDate, p.ATT.SesLetter};
  return std::nullopt;
}

bool empty_working_files(Program& p) { return p.VICTIMS().erase_all() && p.ATTVE().erase_all(); }

bool read_session(Program& p, const SessionId& s) {
  p.SES.Date = s.date;
  p.SES.Letter = s.letter;
  return p.SESSION().get(1);
}

bool load_working_files(Program& p) {
  const SessionId id{p.SES.Date, p.SES.Letter};
  if (!empty_working_files(p)) return false;
  store::RecordFile& history = p.VICTIMG();
  history.clear();
  p.VIC.SesDate = id.date;
  p.VIC.SesLetter = id.letter;
  history.set(3);
  long loaded = 0;
  while (history.next() && p.VIC.SesDate == id.date && p.VIC.SesLetter == id.letter) {
    p.HAM = p.VIC;
    if (p.HAM.CsceState == "Y") p.HAM.CsceState = "P";
    if (p.HAM.SeqNo == 0 && p.SES.SeqMax > 0) p.HAM.SeqNo = static_cast<store::Byte>(loaded % p.SES.SeqMax + 1);
    if (!p.VICTIMS().add()) return false;
    ++loaded;
  }
  if (history.error() != store::Err::None && history.error() != store::Err::NotAvailable) return false;
  for (int i = 0; i < p.SES.VeCount && i < 50; ++i) {
    const auto n = static_cast<std::size_t>(i);
    p.ATTVE().clear();
    p.ATT.Call = p.SES.VeCall[n];
    const store::Str<1>& flag = p.SES.VeFlag[n];
    p.ATT.Class = flag == "G" ? "General" : flag == "A" ? "Advanced" : flag == "E" ? "Extra" : "";
    p.ATT.SesDate = id.date;
    p.ATT.SesLetter = id.letter;
    if (!p.ATTVE().add()) return false;
  }
  return true;
}

bool delete_history_of(Program& p, const SessionId& s) {
  store::RecordFile& history = p.VICTIMG();
  history.clear();
  p.VIC.SesDate = s.date;
  p.VIC.SesLetter = s.letter;
  history.set(3);
  // Read forward while the date is the session's; other letters of that date are passed over.
  while (history.next() && p.VIC.SesDate == s.date) {
    if (p.VIC.SesLetter == s.letter && !history.erase()) return false;
  }
  return history.error() == store::Err::None || history.error() == store::Err::NotAvailable;
}

void no_current_session(Program& p) {
  p.gSesDate = 0;
  p.gSesLetter = "?";
  frame::blank_status_rows(p);
}

}  // namespace koba::sessions
