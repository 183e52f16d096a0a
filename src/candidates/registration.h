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
#include "frame/form.h"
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

// The layout, for tests and help.
[[nodiscard]] frame::FormDef registration_form(frame::Program& p);

}  // namespace koba::candidates
