// Filling a new candidate from the candidate history (FINDVICTIM): a returning candidate is
// found by call sign (when the call sign field is left) or by name (when the middle initial is
// left), and their record of an earlier session fills the form, with the credits they bring to
// this session.
//
// - By call sign, a history record matches when its call sign is the typed one; by name, when
//   last and first name (without regard to case), suffix and middle initial (the same) are the
//   typed ones. Of the matching records, the one of the latest session before the current one
//   (date, then letter) is chosen: a record of the current session or of a later one brings
//   nothing to this session.
// - By name, a record whose call sign differs from a typed one asks first (message 36):
//   Ctrl-Enter keeps what was typed, C takes the history's call sign with its address and
//   telephones. A record without a call sign fills the rest but keeps a typed call sign and class.
// - Credits (carried_credits): a pass becomes the certificate date of that session, and a CSCE
//   date stays, while the current session is at most 365 days after it; "Credit" and "Exempt"
//   stay; anything else goes. The class earned then becomes the effective class; the session's
//   own items are prepared afresh (PREPVICTIM); signers and notes are cleared.
// - Only while the form adds (`request`), once per form (gFromHistory), and as DEF:FillFromCall and
//   DEF:FillFromName allow ("N": off). Message 37 then asks to check the class on the licence.
#pragma once
#include <functional>
#include <optional>

#include "elements/values.h"
#include "frame/program.h"
#include "frame/working_files.h"

namespace koba::candidates {

using store::CandidateRecord;

enum class FillBy : int { CallSign = 1, Name = 2 };

// Whether session a comes before session b (date, then letter).
[[nodiscard]] bool earlier(const frame::SessionId& a, const frame::SessionId& b);
// Whether the history record is the same person as the typed candidate by name.
[[nodiscard]] bool same_name(const CandidateRecord& typed, const CandidateRecord& history);
// The elements a candidate brings to a session dated `session_date` from their record of the
// session dated `then`.
[[nodiscard]] elements::Elements carried_credits(const elements::Elements& then_values, store::Long then,
                                                 store::Long session_date);

// The history record to fill the typed candidate from (read through a record of its own): the
// latest matching one of a session before the current one. Nothing when there is none (or the
// history cannot be read).
[[nodiscard]] std::optional<CandidateRecord> find_in_history(frame::Program& p, const CandidateRecord& typed,
                                                             FillBy mode);

// The candidate in HAM filled from the history record find_in_history chose: the history's
// record with the credits it brings, prepared for this session (PREPVICTIM), signers and notes
// cleared; a history record without a call sign keeps the call sign and a class typed in HAM.
// Sets gFromHistory.
void fill_from_history(frame::Program& p, const CandidateRecord& history);

// FINDVICTIM on the candidate in HAM; `redisplay` shows the filled form before message 37. By
// call sign, one that breaks the U.S. call sign rule is refused (message 6) and the result is
// false: the cursor stays on it. Otherwise true.
bool FINDVICTIM(frame::Program& p, FillBy mode, frame::Action request, const std::function<void()>& redisplay = {});

}  // namespace koba::candidates
