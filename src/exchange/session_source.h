// Where the export and the filing data take a session's candidates and examiners from, without
// ever changing the working files (they are shared by every station, and may hold another
// session's work that is not merged yet):
//
// - from the working files while they hold the session: the newest state of a session being
//   worked on, at this station or another;
// - otherwise from the history, each candidate as the working files would hold it once the
//   session was chosen (a certificate due "Y" as printed "P", a missing sequence number given),
//   and the examiners from the session record's list.
//
// The readers run inside the caller's step, so that what they read belongs together.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "frame/program.h"
#include "frame/working_files.h"
#include "frame/write.h"

namespace koba::exchange {

using frame::SessionId;

enum class Source : std::uint8_t { WorkingFiles, History };

struct SessionPeople {
  Source source = Source::History;
  std::vector<store::CandidateRecord> candidates;  // in the order of the session key (record order)
  // The examiners in call order, each with their class at the session.
  std::vector<std::pair<store::Call, store::Str<8>>> examiners;
  bool purged = false;
};

// Inside a step: the candidates and examiners of session `id`, whose record is `session`.
// Refused, with `purged` set, when the session's candidates were purged from the history (and
// the working files do not hold it): there is nothing left to read, and its counters must stay.
[[nodiscard]] frame::Step read_session_people(frame::Program& p, const SessionId& id,
                                              const store::SessionRecord& session, SessionPeople& out);

// Candidates in last-name order, as the last-name key orders them (capitals and small letters
// alike, then record order).
void sort_by_last_name(std::vector<store::CandidateRecord>& candidates);

// The sessions marked for a batch operation, in date and letter order.
[[nodiscard]] std::vector<SessionId> marked_sessions(frame::Program& p);

// A step's end and, for a failure, the text that names the file and the store's reason.
struct StepResult {
  frame::StepEnd end = frame::StepEnd::Written;
  std::string failure;
  [[nodiscard]] bool written() const { return end == frame::StepEnd::Written; }
};
[[nodiscard]] StepResult run_step(frame::Program& p, const std::function<frame::Step()>& body,
                                  frame::StepOptions options);
// A step that only reads, so that what it reads belongs together: it runs as any step (waiting
// for another station's hold, checking the working files when asked), but its transaction is
// rolled back rather than committed once the body has read everything. There is nothing to
// commit, and a commit over the nine attached files would cost a super-journal and its syncs.
[[nodiscard]] StepResult read_step(frame::Program& p, const std::function<frame::Step()>& body,
                                   frame::StepOptions options);

// " 3/08/95:A" as the windows show a session, and "03/08/1995 A" as messages name it.
[[nodiscard]] std::string session_name(const SessionId& id);
[[nodiscard]] std::string session_label(const SessionId& id);
// Why a purged session cannot be exported or filed.
[[nodiscard]] std::string purged_text(const SessionId& id);

}  // namespace koba::exchange
