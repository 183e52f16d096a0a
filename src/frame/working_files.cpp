#include "frame/working_files.h"

#include <string>
#include <vector>

#include "frame/log.h"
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

// The session of the first record of a working file in physical order (one record read, none
// ahead): found, the file empty, or it could not be read.
enum class First : std::uint8_t { Found, Empty, Failed };
template <class R>
First first_session(Program& p, store::FileId file, std::optional<SessionId>& out) {
  store::OwnRecord<R> first(p.store, file);
  first.file.set_physical();
  first.file.expect(1);
  if (first.file.next()) {
    out = SessionId{first.record.SesDate, first.record.SesLetter};
    return First::Found;
  }
  return first.file.error() == store::Err::NotAvailable ? First::Empty : First::Failed;
}
}  // namespace

bool known_working_session(Program& p, std::optional<SessionId>& out) {
  out.reset();
  First f = first_session<store::CandidateRecord>(p, store::FileId::Victims, out);
  if (f == First::Empty) f = first_session<store::AttendRecord>(p, store::FileId::AttVe, out);
  if (f != First::Empty) return f == First::Found;
  // Empty: the session they were given last, as the shared control data keeps it.
  return kept_working_session(p, out);
}

bool kept_working_session(Program& p, std::optional<SessionId>& out) {
  out.reset();
  store::Store::WorkingSession kept;
  if (p.store.working_session(&kept) != store::Err::None || !kept.kept) return false;
  if (kept.date != 0) out = SessionId{static_cast<store::Long>(kept.date), store::Str<1>(kept.letter)};
  return true;
}

std::optional<SessionId> working_session(Program& p) {
  std::optional<SessionId> held;
  (void)known_working_session(p, held);
  return held;
}

Step keep_working_session(Program& p, const std::optional<SessionId>& s) {
  const store::Err e = s ? p.store.set_working_session(s->date, s->letter.str()) : p.store.set_working_session(0, "");
  if (e != store::Err::None) return failed_transaction(e);
  return written();
}

namespace {
// Whether the current session's record counts no candidates and no examiners (true when it cannot
// be read): only such a session is held by empty working files. Once it counts some, empty files
// mean that another station merged or cleared it.
bool current_session_counts_no_one(Program& p) {
  const std::optional<store::SessionRecord> s = read_session_record(p, current_session(p));
  return !s || (s->CandCount == 0 && s->VeCount == 0);
}
}  // namespace

bool working_files_current(Program& p, std::optional<SessionId>& held) {
  held = working_session(p);
  if (!held) return p.gSesDate == 0 || current_session_counts_no_one(p);
  // A station with no session (gSesDate 0) does not match files that hold one, so it takes that
  // session over.
  return p.gSesDate != 0 && held->date == p.gSesDate && held->letter == p.gSesLetter;
}

void take_over_working_session(Program& p, const std::optional<SessionId>& held) {
  if (held) {
    p.gSesDate = held->date;
    p.gSesLetter = held->letter;
    if (!read_current_session(p)) {
      p.SES = store::SessionRecord{};
      p.SES.Date = held->date;
      p.SES.Letter = held->letter;
    }
  } else {
    p.gSesDate = 0;
    p.gSesLetter = "?";
  }
  blank_status_rows(p);
  if (p.status_line) p.status_line(p);
}

namespace {
// What the operator and the log are told when the session changed at another station.
std::vector<std::string> taken_over_lines(const std::optional<SessionId>& held) {
  if (!held) return {std::string(kCleared), std::string(kNoneCurrent)};
  return {std::string(kChanged),
          std::string(kWorksOn) + platform::format_date_short(held->date) + ":" + held->letter.str() + "."};
}
}  // namespace

void follow_working_session(Program& p, const std::optional<SessionId>& held) {
  take_over_working_session(p, held);
  const std::vector<std::string> lines = taken_over_lines(held);
  log_event(p, lines[0] + " " + lines[1]);
}

void report_session_taken_over(Program& p, const std::optional<SessionId>& held) {
  follow_working_session(p, held);
  show_notice(p, taken_over_lines(held));
}

bool ensure_working_session(Program& p) {
  std::optional<SessionId> held;
  if (working_files_current(p, held)) return true;
  report_session_taken_over(p, held);
  return false;
}

bool others_agree(Program& p, std::string_view what) {
  const store::OtherStations others = p.store.other_stations();
  // A failed query does not count as nobody running: the operator is still asked, with the error
  // text in place of names.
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
      // Room is kept for a separator (2) and a closing ", ..." (5): after 30 characters, a name of
      // 23 makes exactly 60 and fits, one of 24 does not.
      if (names.size() + 2 + one.size() + 5 > kAskLineWidth) break;
      names += (names.empty() ? "" : ", ") + one;
    }
    if (named < n) names += names.empty() ? "..." : ", ...";
  }
  return ask(p, {count, names, std::string(what),
                        "Press Control-Enter to go on, Escape to abort."});
}

}  // namespace koba::frame
