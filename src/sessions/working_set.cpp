#include "sessions/working_set.h"

#include "frame/messages.h"
#include "frame/startup.h"

namespace koba::sessions {

using frame::Program;
using frame::Step;

Step empty_working_files(Program& p) {
  if (!p.VICTIMS().erase_all()) return frame::failed(p.VICTIMS());
  return frame::checked(p.ATTVE().erase_all(), p.ATTVE());
}

bool read_session(Program& p, const SessionId& s) {
  p.SES.Date = s.date;
  p.SES.Letter = s.letter;
  return p.SESSION().get(1);
}

Step load_working_files(Program& p) {
  const SessionId id{p.SES.Date, p.SES.Letter};
  if (Step s = empty_working_files(p); s.end != frame::StepEnd::Written) return s;
  store::RecordFile& history = p.VICTIMG();
  history.clear();
  p.VIC.SesDate = id.date;
  p.VIC.SesLetter = id.letter;
  history.set(3);
  history.expect(p.SES.CandCount + 1L);
  long loaded = 0;
  while (history.next() && p.VIC.SesDate == id.date && p.VIC.SesLetter == id.letter) {
    p.HAM = p.VIC;
    if (p.HAM.CsceState == "Y") p.HAM.CsceState = "P";
    if (p.HAM.SeqNo == 0 && p.SES.SeqMax > 0) p.HAM.SeqNo = static_cast<store::Byte>(loaded % p.SES.SeqMax + 1);
    if (!p.VICTIMS().add()) return frame::failed(p.VICTIMS());
    ++loaded;
  }
  if (history.error() != store::Err::None && history.error() != store::Err::NotAvailable) return frame::failed(history);
  for (int i = 0; i < p.SES.VeCount && i < 50; ++i) {
    const auto n = static_cast<std::size_t>(i);
    p.ATTVE().clear();
    p.ATT.Call = p.SES.VeCall[n];
    const store::Str<1>& flag = p.SES.VeFlag[n];
    p.ATT.Class = flag == "G" ? "General" : flag == "A" ? "Advanced" : flag == "E" ? "Extra" : "";
    p.ATT.SesDate = id.date;
    p.ATT.SesLetter = id.letter;
    if (!p.ATTVE().add()) return frame::failed(p.ATTVE());
  }
  return frame::written();
}

Step delete_history_of(Program& p, const SessionId& s, long* removed) {
  store::RecordFile& history = p.VICTIMG();
  history.clear();
  p.VIC.SesDate = s.date;
  p.VIC.SesLetter = s.letter;
  history.set(3);
  // Read forward while the date is the session's; other letters of that date are passed over.
  while (history.next() && p.VIC.SesDate == s.date) {
    if (p.VIC.SesLetter != s.letter) continue;
    if (!history.erase()) return frame::failed(history);
    if (removed != nullptr) ++*removed;
  }
  if (history.error() != store::Err::None && history.error() != store::Err::NotAvailable) return frame::failed(history);
  return frame::written();
}

void no_current_session(Program& p) {
  p.gSesDate = 0;
  p.gSesLetter = "?";
  frame::blank_status_rows(p);
}

}  // namespace koba::sessions
