// Completing a candidate at the session: the class earned and the forms due (FINISHVIC), Done
// (ALLDONE), re-registration for a retake (REREGISTER), and the signers (DUPVE, SAVEVELIST).
//
// Completion works out the new class from the effective class and the results: passes,
// exemptions, credits and CSCE dates count; a test still wanted or scheduled in a slot was not
// taken and is cleared; "Taking" and "Grading" are left as they are. A pass makes a certificate
// due; so does an exemption that raises the class. A class above the effective class needs a
// Form 610; otherwise the new class is "None". A form already printed is not made due again.
// When the configuration says so, blank signers are filled from the session's last signers (the
// Form 610's only where a Form 610 is due or printed).
// A candidate with no fee-bearing element (fees/fees.h) who paid is asked about the refund
// (message 21).
//
// Re-registration splits the candidate in two: the finished attempt keeps only the failures and
// is completed; the new attempt, one number higher, wants the failed elements again (code
// elements placed in a slot where the session has slots; message 20 when none is free) and
// keeps everything else but the notes, which it keeps only where they say why the identity was
// taken as an exception (verified "*"). Where the session numbers its candidates the new attempt
// is a registration with a sequence number of its own. Both records and the session counters are
// written in the form's one save, so that either both attempts are stored or neither. The new
// attempt owes a fee of its own: it starts at $0.00 (the fee collection check asks for it once
// the retake is under way), except that a finished attempt which needed no fee hands its fee on
// (message 22). A candidate who failed nothing is not re-registered, and the operator is told so.
#pragma once
#include <memory>

#include "frame/form.h"
#include "frame/program.h"
#include "frame/write.h"

namespace koba::grading {

enum class Reregistering : std::uint8_t { No, Yes };

// What completing did to a candidate, for the caller's messages.
struct Finished {
  bool no_fee = false;  // no fee was due (fees::no_fee): a fee paid is to be refunded
};
// The rules of completion on a completed candidate (nothing for one not completed), in a session
// whose last signers are `session` when `use_last_ves` is "Y".
Finished finish_candidate(store::CandidateRecord& c, const store::SessionRecord& session, const store::Flag& use_last_ves);

// FINISHVIC on the candidate in HAM (the session record read afresh for its last signers), with
// the refund question (message 21) or, re-registering, the refund applied (message 22).
void FINISHVIC(frame::Program& p, Reregistering reregistering);

// The results as typed taken in before a completion (a field jumped from with F2 to F10 was not
// checked yet): the entry check on each non-blank element, then the effective class. The first
// element refused (its message shown), or 0.
int settle_elements(frame::Program& p);

// ALLDONE (Alt-D) in the Update Candidate Status form: the elements checked and the effective
// class worked out as typed, the candidate completed; the cursor on the first certificate
// signer, where the form stays when a certificate is due; otherwise the form completes.
void ALLDONE(frame::Form& f);

// The new attempt a re-registration keeps for the form's save.
struct NewAttempt {
  bool pending = false;
  store::CandidateRecord record;
};
// REREGISTER (Alt-R): HAM becomes the finished attempt and `attempt` holds the new one, to be
// added by the save (add_new_attempt); true, the form is to save. A candidate who failed nothing
// has no retake: a notice says so, nothing changes, false.
[[nodiscard]] bool REREGISTER(frame::Program& p, NewAttempt& attempt);
// Inside the save's step, after the finished attempt was written: the new attempt added with
// its sequence number, and counted. HAM and the file's position are the finished attempt's
// again afterwards.
[[nodiscard]] frame::Step add_new_attempt(frame::Form& f, const store::CandidateRecord& attempt);

// DUPVE (Alt-V): the certificate signers copied to the Form 610 signers, where the candidate in
// HAM has a Form 610 (due or printed); false, nothing copied, where there is none to sign.
[[nodiscard]] bool DUPVE(frame::Program& p);

// The session remembers the signers of a completed candidate (SES:CsceVEs from a certificate
// due, SES:VEs610 from a class earned), written inside the candidate's save step.
[[nodiscard]] frame::Step remember_signers(frame::Program& p);
// SAVEVELIST, after the candidate's save: when printing is on and the candidate completed and
// verified, the Form 610 and then the certificate are printed (and marked printed) as the
// configuration's auto-print options ask.
void SAVEVELIST(frame::Program& p);

}  // namespace koba::grading
