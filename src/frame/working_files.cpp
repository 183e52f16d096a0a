#include "frame/working_files.h"

#include "frame/messages.h"
#include "frame/startup.h"
#include "platform/dates.h"

namespace koba::frame {

namespace {
constexpr std::string_view kChanged = "Another station changed the current session.";
constexpr std::string_view kWorksOn = "This station now works on session ";
constexpr std::string_view kCleared = "Another station cleared the current session.";
constexpr std::string_view kNoneCurrent = "No session is current now.";
// The characters a line of the question's box shows.
constexpr std::size_t kAskLineWidth = 60;
}  // namespace

std::optional<SessionId> working_session(Program& p) {
  // One record of either file tells: no more are read ahead.
  p.VICTIMS().set_physical();
  p.VICTIMS().expect(1);
  if (p.VICTIMS().next()) return SessionId{p.HAM.SesDate, p.HAM.SesLetter};
  p.ATTVE().set_physical();
  p.ATTVE().expect(1);
  if (p.ATTVE().next()) return SessionId{p.ATT.SesDate, p.ATT.SesLetter};
  return std::nullopt;
}

namespace {
// Whether the current session's record counts no candidates and no examiners (true when it cannot
// be read): only such a session is held by empty working files. Once it counts some, empty files
// mean that another station merged or cleared it.
bool current_session_counts_no_one(Program& p) {
  const store::SessionRecord in_memory = p.SES;
  p.SES.Date = p.gSesDate;
  p.SES.Letter = p.gSesLetter;
  const bool no_one = !p.SESSION().get(1) || (p.SES.CandCount == 0 && p.SES.VeCount == 0);
  p.SES = in_memory;
  return no_one;
}
}  // namespace

bool working_files_current(Program& p, std::optional<SessionId>& held) {
  held = working_session(p);
  if (!held) return p.gSesDate == 0 || current_session_counts_no_one(p);
  return p.gSesDate != 0 && held->date == p.gSesDate && held->letter == p.gSesLetter;
}

void take_over_working_session(Program& p, const std::optional<SessionId>& held) {
  if (held) {
    p.SESSION().clear();
    p.SES.Date = held->date;
    p.SES.Letter = held->letter;
    (void)p.SESSION().get(1);
    p.gSesDate = held->date;
    p.gSesLetter = held->letter;
  } else {
    p.gSesDate = 0;
    p.gSesLetter = "?";
  }
  blank_status_rows(p);
  if (p.status_line) p.status_line(p);
}

void report_session_taken_over(Program& p, const std::optional<SessionId>& held) {
  take_over_working_session(p, held);
  if (held) {
    show_notice(p, {std::string(kChanged),
                    std::string(kWorksOn) + platform::format_date_short(held->date) + ":" + held->letter.str() + "."});
  } else {
    show_notice(p, {std::string(kCleared), std::string(kNoneCurrent)});
  }
}

bool ensure_working_session(Program& p) {
  std::optional<SessionId> held;
  if (working_files_current(p, held)) return true;
  report_session_taken_over(p, held);
  return false;
}

bool others_agree(Program& p, std::string_view what) {
  const store::OtherStations others = p.store.other_stations();
  if (others.error == store::Err::None && others.stations.empty()) return true;
  std::string count, names;
  if (others.error != store::Err::None) {
    count = "Koba cannot tell which other stations are running:";
    names = std::string(store::error_text(others.error));
  } else {
    const auto n = others.stations.size();
    count = n == 1 ? "1 other station is running:" : std::to_string(n) + " other stations are running:";
    // As many as a line of the box holds.
    std::size_t named = 0;
    for (; named < n; ++named) {
      const std::string one = others.stations[named].host + " (process " + std::to_string(others.stations[named].pid) + ")";
      if (names.size() + 2 + one.size() + 5 > kAskLineWidth) break;
      names += (names.empty() ? "" : ", ") + one;
    }
    if (named < n) names += names.empty() ? "..." : ", ...";
  }
  return ask(p, {count, names, std::string(what),
                        "Press Control-Enter to go on, Escape to abort."});
}

bool read_current_session(Program& p) {
  if (p.gSesDate == 0) return false;
  const store::SessionRecord in_memory = p.SES;
  p.SES.Date = p.gSesDate;
  p.SES.Letter = p.gSesLetter;
  if (p.SESSION().get(1)) return true;
  p.SES = in_memory;
  return false;
}

bool hold_session_record(Program& p, const SessionId& s, Step& outcome) {
  const store::SessionRecord in_memory = p.SES;
  p.SES.Date = s.date;
  p.SES.Letter = s.letter;
  p.SESSION().hold(store::Wait::No);
  if (p.SESSION().get(1)) return true;
  outcome = p.SESSION().error() == store::Err::RecordNotFound ? refused() : failed(p.SESSION());
  p.SESSION().release();
  p.SES = in_memory;
  return false;
}

Step put_held_session(Program& p, const store::SessionRecord& in_memory) {
  const bool ok = p.SESSION().put();
  const store::SessionRecord stored = p.SES;
  p.SES = in_memory;
  if (!ok) return failed(p.SESSION());
  return written([stored](Program& q) { q.SES = stored; });
}

}  // namespace koba::frame
