// The examiners at the current session: the list "Administering VE List" (ATTENDVELIST), its
// form "Add/Delete Attending VE" (ATTENDVE), registering or modifying an examiner from there
// (FINDVE, MODVE), the right of an examiner to sign for a candidate (NGVE), and the recount of
// every examiner's attendance (VECOUNTS).
//
// Adding an examiner counts one more at the session (SES:VeCount), one more session for the
// examiner (VES:Attended) and one more unmerged change (SES:Unmerged, unless -1); removing one
// undoes the first two and counts a change too. The attending record, the session record and
// the examiner record are written in one transaction. A session holds at most 50 examiners.
#pragma once
#include <cstdint>
#include <string_view>

#include "frame/browse.h"
#include "frame/form.h"
#include "frame/program.h"

namespace koba::examiners {

void ATTENDVELIST(frame::Program& p);
frame::Ended ATTENDVE(frame::Program& p, frame::Action request);
// The layouts, for the list and form machinery (and their tests).
[[nodiscard]] frame::BrowseDef attending_list(frame::Program& p);
[[nodiscard]] frame::FormDef attending_form(frame::Program& p);
// The check of the attending form's call sign (the form's request given); Leave::next() when the
// examiner may attend.
[[nodiscard]] frame::Leave FINDVE(frame::Program& p, frame::Action request);
void MODVE(frame::Program& p);
// The candidate a signer signs for: the one in HAM at the current session, or the history
// record in VIC (whose session's examiner list is read).
enum class SignedFor : std::uint8_t { SessionCandidate, HistoryRecord };
// 0 when the examiner with this call sign may sign for the candidate, 1 when not (message shown).
int NGVE(frame::Program& p, SignedFor candidate, std::string_view call);
void VECOUNTS(frame::Program& p);

// License or accreditation expired before the session date, two-digit years 00 to 79 counting
// as the 21st century (dates before 3 June 1980 move a hundred years on); 0 dates never expire.
[[nodiscard]] bool credentials_expired(store::Long session_date, store::Long lic_till, store::Long ve_till);

inline constexpr int kMaxExaminers = 50;
inline constexpr std::string_view kSessionFull = "A session has room for 50 examiners; no more can be added.";

}  // namespace koba::examiners
