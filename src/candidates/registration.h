// Registering candidates for the current session: the form "Add/Modify/Delete a Candidate"
// (REGVICTIM), opened from the candidate list, the Update Candidate Status list and the
// certificate printing, and the full record form it opens (MODVIC).
//
// A new candidate's record is prepared for the session (PREPVICTIM). Leaving the call sign
// checks it and fills the form from the history by call sign, leaving the middle initial by name
// (candidates/history_fill.h); city, state and ZIP code fill from the places
// (places/locations.h). Element values follow the entry rules. Every save is one step:
// the candidate and the session counters land together (candidates/candidate_save.h).
//
// Keys: F2 to F9 the elements, F10 the day phone; Alt-T both written elements wanted and save;
// Alt-U un-complete and save; Alt-F the full record form; Alt-L a forced place lookup. Alt-F
// while adding stores the new record first (once, as an add with its counters) and opens the
// full record on it; the form then goes on as a change of that record.
#pragma once
#include <string_view>
#include <vector>

#include "frame/form.h"
#include "frame/messages.h"
#include "frame/program.h"

namespace koba::candidates {

// The form, on the candidate in HAM for the request (Add, Change, Delete). For an add the
// caller clears the buffer (or leaves defaults in it); for a change or delete HAM holds the
// record last read from VICTIMS.DAT.
frame::Ended REGVICTIM(frame::Program& p, frame::Action request);
// The same on the candidate in HAM as a change, with the place fill-ins acting as for a new
// candidate (gLocFilled 255): the printing asks for a missing address this way. True when the
// record was written.
bool register_missing_address(frame::Program& p);

// A new record for the current session (while adding one): a blank record starts
// afresh (no history fill or place fill-in yet, no notes, class "None"); every new record gets
// the session's date and letter, fee and default items, a sequence number when the session
// numbers its candidates (SES:SeqMax), and is verified when the session is today or past.
void PREPVICTIM(frame::Program& p);

// The full record form (ALLREGVICTIM) as a change of the candidate last read from VICTIMS.DAT.
// A form of this station open on the same record is no other station: what the full record
// writes becomes that form's reference copy, and typing still pending in it is written together.
// Abandoned, HAM is left as it was.
void MODVIC(frame::Program& p);
// The same on record r (false, nothing opened, when it cannot be read: deleted meanwhile).
bool open_full_record(frame::Program& p, store::RecNo r);

// The registration's own rules at completion, without a screen: a call sign goes with a licence
// class (message 35), and while DEF:RequireAddress is "Y" the address (message 10), city and
// state (message 9) are given. Every rule the candidate c breaks, in the order the form checks
// them; the form stops at the first, on its field.
enum class RegistrationRule : std::uint8_t { ClassWithCall, Address, CityAndState };
struct BrokenRule {
  RegistrationRule rule;
  frame::Msg message;
  std::string_view field;
};
[[nodiscard]] std::vector<BrokenRule> broken_registration_rules(const frame::Program& p, const store::CandidateRecord& c);

// The registration's save, inside the caller's step, in the two parts that the form's write runs
// around its own add, change or delete of HAM (`request`): before it, the candidate settled for
// the write (candidates/candidate_save.h) and, when added, given the next sequence number; after
// it, the session counters moved by the difference from `before` (the record as the form read it;
// not used for an add).
[[nodiscard]] frame::Step before_registration_write(frame::Program& p, frame::Action request);
[[nodiscard]] frame::Step after_registration_write(frame::Program& p, frame::Action request,
                                                   const store::CandidateRecord& before);
// The same save of the new candidate in HAM as one call inside the caller's step: settled,
// numbered, added to VICTIMS.DAT and counted, exactly as the form stores a candidate it adds.
[[nodiscard]] frame::Step add_new_candidate(frame::Program& p);

// The layout, for tests and help.
[[nodiscard]] frame::FormDef registration_form(frame::Program& p);

}  // namespace koba::candidates
