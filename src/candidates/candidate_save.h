// What every form on a session candidate (HAM, VICTIMS.DAT) shares: the element fields with
// their entry check and cursor rule, and the rules of a save.
//
// A save of a candidate:
// - before its step, outside it (checks_before_save): the call sign and every non-blank element
//   value are checked again (the first refused keeps the cursor on its field and nothing is
//   written), the effective class is worked out afresh where the form only shows it, and the fee
//   collection check may ask for the fee (message 33);
// - in its step, before the write (prepare_candidate_write): a candidate who is not completed
//   has no new class, one without a call sign holds no licence (class "None", the effective
//   class worked out again), and one without a Form 610 (due or printed) has no Form 610
//   signers, so the record is written once and never claims a signature on a form not made;
// - in the same step after the write (count_candidate_write): the session counters, from the
//   difference between the record as the form read it (its reference copy) and as written;
// - after the step (candidate_saved): a candidate whose identity is an exception ("*") needs
//   notes that say why (message 23): the form then stays open on the notes as a change of the
//   record just written, its reference copy taken from what was written.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "elements/entry.h"
#include "examiners/attending.h"
#include "frame/form.h"
#include "frame/program.h"

namespace koba::candidates {

// The values a candidate's flags take, as the forms offer them (in the order shown): completed,
// the Form 610 items and signatures (N or Y); the certificate and Form 610 states (N, Y: due,
// P: printed); the identity (N, Y, or * for an exception the notes explain); item 6 (N, Y, Q).
inline constexpr std::array<std::string_view, 2> kNoYes{"N", "Y"};
inline constexpr std::array<std::string_view, 2> kYesNo{"Y", "N"};
inline constexpr std::array<std::string_view, 3> kPrintStates{"N", "Y", "P"};
inline constexpr std::array<std::string_view, 3> kVerifiedChoices{"N", "Y", "*"};
inline constexpr std::array<std::string_view, 3> kItem6Choices{"N", "Y", "Q"};

// The box of the registration and full record forms, on VICTIMS.DAT: rows 1 to 22, columns 1
// to 76, the title "Add/Modify/Delete a Candidate" on row 2 at column 25, the message line on
// row 21 at column 24.
[[nodiscard]] frame::FormDef candidate_form_box(std::string help);

// The field names of elements 1 (1A) to 8 (4B).
[[nodiscard]] std::string element_field(int n);

// The eight element fields of a candidate form: labels on `label_row` three columns right of
// each field, the fields on `row` at `cols`. Leaving one runs the entry check (and, for a session
// candidate, the effective class); arriving on one from its neighbours skips the elements the
// held class covers, to the field `before` or `after` the row at its ends. `which` names the
// record the fields edit: the session candidate in HAM or the history record in VIC.
[[nodiscard]] std::vector<frame::FieldDef> element_fields(
    frame::Program& p, int label_row, int row, const std::array<int, 8>& cols, std::string before, std::string after,
    elements::Which which = elements::Which::SessionCandidate);
// The rows the full record forms (of a session candidate and of a history record) share, bound
// to the record c: the call sign (checked by NGCALL) with the held, effective and new classes on
// rows 4 to 6; completion with the certificate and Form 610 states on row 15; the three
// certificate and three Form 610 signers on row 17, each checked by NGVE for the record the form
// edits, and the notes on row 18.
[[nodiscard]] std::vector<frame::FieldDef> class_fields(store::CandidateRecord& c);
[[nodiscard]] std::vector<frame::FieldDef> state_fields(store::CandidateRecord& c);
[[nodiscard]] std::vector<frame::FieldDef> signer_and_notes_fields(store::CandidateRecord& c,
                                                                 examiners::SignedFor signed_for);
// The FRN and the e-mail address that applications ask for, bound to the record c: each checked
// when left (an FRN is 10 digits, an e-mail address one "@" and a dot after it), a value that
// breaks the rule told and the cursor kept. `email_shown` columns of the address are shown.
struct ApplicationPlaces {
  frame::Label frn_label;
  frame::Place frn;
  frame::Label email_label;
  frame::Place email;
  int email_shown;
};
[[nodiscard]] std::vector<frame::FieldDef> application_fields(store::CandidateRecord& c, const ApplicationPlaces& at);
inline constexpr std::string_view kBadFrn = "An FRN (FCC Registration Number) is 10 digits.";
inline constexpr std::string_view kBadEmail = "An e-mail address has one @ and a dot after it.";

// The check of a signer field (a certificate or Form 610 signer) of a session candidate: the
// examiner must be at the session and may sign for the candidate in HAM (NGVE); refused, the
// cursor stays.
[[nodiscard]] frame::LeaveCheck signer_check(store::Call& call);

// F2 to F9 jump to the elements 1A to 4B, F10 to `f10_field`.
[[nodiscard]] std::vector<frame::HotKey> element_jump_keys(std::string f10_field);

// A date of birth mm/dd/yy: a two-digit year that would put the birth after today is of the
// century before (07/04/70 is 1970, not 2070), so a date shown and taken again keeps its year.
[[nodiscard]] frame::Binding birth_date_field(frame::Program& p, store::Long& date);
// The rule of that field on a date read: the date, or the same day a century earlier when it
// lies after today.
[[nodiscard]] store::Long birth_date_not_after(store::Long date, store::Long today);

// The call sign and every non-blank element value of the record (HAM or VIC) checked again;
// false at the first refused, with the cursor moved to its field.
[[nodiscard]] bool recheck_entries(frame::Form& f, elements::Which which);

// The pieces of a save (see above), for FormDef::before_step, before_write, written_in_step and
// after_write. checks_before_save and candidate_saved pass a delete through.
// Worked: the form shows the effective class (worked out again before the save); AsEntered: the
// form edits it (the full record), and it is stored as chosen.
enum class EffectiveClass : std::uint8_t { Worked, AsEntered };
[[nodiscard]] bool checks_before_save(frame::Form& f, EffectiveClass effective = EffectiveClass::Worked);
[[nodiscard]] frame::Step prepare_candidate_write(frame::Form& f);
[[nodiscard]] frame::Step count_candidate_write(frame::Form& f);
// The same two on the candidate in HAM for the request (Add, Change, Delete), without a form:
// `before` is the record as it was read (not used for an add).
[[nodiscard]] frame::Step settle_for_write(frame::Program& p, frame::Action request);
[[nodiscard]] frame::Step count_write(frame::Program& p, frame::Action request, const store::CandidateRecord& before);
[[nodiscard]] std::string candidate_saved(frame::Form& f);
// Installs them on a form: all four (Checked), or only the write's two (WriteOnly: the side
// forms that change items, notes or telephones, whose save must still count whatever the record
// carries from the form they were opened from).
enum class SaveChecks : std::uint8_t { Checked, WriteOnly };
void install_candidate_save(frame::FormDef& d, SaveChecks checks, EffectiveClass effective = EffectiveClass::Worked);

// Whether the candidate has a Form 610 to sign: one due ("Y") or printed ("P").
[[nodiscard]] bool form_610_made(const store::CandidateRecord& c);

// The sequence number of a candidate about to be added to the current session, when the session
// numbers its candidates (SES:SeqMax above 0; otherwise 0). Numbers are given in the order
// records are added: the one after the number of the candidate added last, up to SES:SeqMax and
// round to 1 again, passing over every number a candidate of the session holds, so that a number
// freed by a deletion is never given twice while its neighbours are held; only when every number
// is held is the one after the last given again. Read inside the save's step, so two stations
// adding at once never give one number twice. The file is read through a record of its own (HAM
// is left as it was, the file's position is not); nothing when the file could not be read.
[[nodiscard]] std::optional<store::Byte> next_sequence_number(frame::Program& p);

// The notes rule on the candidate in HAM: false (message 23 shown) for a candidate verified "*"
// without notes.
[[nodiscard]] bool SANITYCHECK(frame::Program& p);

}  // namespace koba::candidates
