/*
 * Prepares a candidate for the session, runs the registration form on it and saves it together
 * with the session counters. The form's fields are bound straight to the buffer HAM, so field
 * checks, keys and save hooks work on the same record. A completion passes the rules first, then
 * is settled and numbered, written, and counted, in that order. The place and history flags in
 * Program carry state between the field checks and are reset around each form.
 */
#include "candidates/registration.h"

#include <memory>

#include "elements/classes.h"
#include "places/locations.h"
#include "candidates/standing.h"
#include "frame/key_help.h"
#include "frame/messages.h"
#include "platform/formats.h"
#include "candidates/candidate_lists.h"
#include "candidates/candidate_save.h"
#include "candidates/history_fill.h"

namespace koba::candidates {

using frame::Action;
using frame::Case;
using frame::Form;
using frame::Leave;
using frame::Program;
using screen::Key;

namespace {

// Start columns of the eight element fields, 9 apart: 3 + 7 x 9 = 66 for the last.
constexpr std::array<int, 8> kElementCols = {3, 12, 21, 30, 39, 48, 57, 66};

// Alt-F while adding: the completion it starts opens the full record once the add is written.
struct FullRecordAfterAdd {
  bool asked = false;    // Alt-F pressed; the next completion is its
  bool pending = false;  // this completion is Alt-F's
  std::string return_to;
};

// An identity marked with an asterisk calls for an explanation in the notes.
bool needs_notes(const store::CandidateRecord& c) { return c.Verified == "*" && c.Notes.blank(); }

// The registration's own rules at completion: the first one broken is told, on its field.
bool registration_rules(Form& f) {
  Program& p = f.p;
  // A delete must go through even when the record breaks a rule, for instance one stored before
  // addresses were required.
  if (f.request() == Action::Delete) return true;
  const std::vector<BrokenRule> broken = broken_registration_rules(p, p.HAM);
  if (broken.empty()) return true;
  const BrokenRule& b = broken.front();
  // The beep matches the address field's own check, so the operator gets the same signal either
  // way.
  if (b.rule == RegistrationRule::Address) p.beep();
  frame::ERRPROC(p, b.message);
  f.go_to(b.field);
  return false;
}

}  // namespace

// The order here decides which rule the form reports, since it stops at the first. With addresses
// required, a blank address and state but a city given yield Address, then CityAndState pointing
// at State. The field names are string literals and must stay so: BrokenRule keeps a view, not a
// copy.
std::vector<BrokenRule> broken_registration_rules(const Program& p, const store::CandidateRecord& c) {
  std::vector<BrokenRule> broken;
  if (!c.Call.blank() && (c.Class == "None" || c.Class.blank())) broken.push_back({RegistrationRule::ClassWithCall, frame::Msg::ClassNeedsBlankCall, "Class"});
  if (p.DEF.RequireAddress == "Y") {
    if (c.Address.blank()) broken.push_back({RegistrationRule::Address, frame::Msg::SpecifyAddress, "Address"});
    if (c.City.blank() || c.State.blank()) {
      broken.push_back({RegistrationRule::CityAndState, frame::Msg::SpecifyCityState, c.City.blank() ? "City" : "State"});
    }
  }
  return broken;
}

frame::Step before_registration_write(Program& p, Action request) {
  const frame::Step s = settle_for_write(p, request);
  // A change or delete keeps the number it has; the next one is drawn for an add alone. It
  // replaces the number PREPVICTIM put on the screen, which may be out of date by the time of the
  // save.
  if (request != Action::Add) return s;
  const std::optional<store::Byte> number = next_sequence_number(p);
  if (!number) return frame::failed(p.VICTIMS());
  p.HAM.SeqNo = *number;
  return s;
}

frame::Step after_registration_write(Program& p, Action request, const store::CandidateRecord& before) {
  return count_write(p, request, before);
}

frame::Step add_new_candidate(Program& p) {
  // An end other than Written stops here and goes back to the caller, so nothing is added or
  // counted after a failure.
  if (frame::Step s = before_registration_write(p, Action::Add); s.end != frame::StepEnd::Written) return s;
  if (!p.VICTIMS().add()) return frame::failed(p.VICTIMS());
  return after_registration_write(p, Action::Add, store::CandidateRecord{});
}

void PREPVICTIM(Program& p) {
  store::CandidateRecord& c = p.HAM;
  // A session date of 0 marks a blank buffer. Otherwise the caller left defaults in it, and the
  // notes, class and history flags stay as they are; the session's values below are set in both
  // cases.
  if (c.SesDate == 0) {
    p.gFromHistory = 0;
    p.gLocFilled = 0;
    c.Notes.clear();
    c.EffClass = "None";
    if (c.Class.blank()) c.Class = "None";
  }
  c.NewClass = "None";
  c.SesDate = p.gSesDate;
  c.SesLetter = p.gSesLetter;
  c.Completed = c.CsceState = c.Req610 = "N";
  c.FeePaid = p.SES.Fee;
  c.Attempt = 1;
  c.Item4C = c.Item4D = c.Item4E = c.Item4F = c.Item6 = "N";
  c.Item7B = 0;
  c.Item8 = "Y";
  c.VeSig1 = c.VeSig2 = c.VeSig3 = "Y";
  c.FccReview = "N";
  c.VecInitials = "VET";
  // Without a number this becomes 0, which the form draws as blanks.
  c.SeqNo = next_sequence_number(p).value_or(0);  // shown; given again in the save's step
  // A session dated today or earlier gives Y; one dated tomorrow gives N.
  c.Verified = p.gSesDate <= p.today() ? "Y" : "N";
}

// The registration form, in the candidate forms' box.
frame::FormDef registration_form(Program& p) {
  store::CandidateRecord& c = p.HAM;
  // Shared by the Alt-F key and the save hooks. They run after this function has returned, and
  // copies of the definition must see the same flags, so a local variable would not do.
  auto full_record = std::make_shared<FullRecordAfterAdd>();
  frame::FormDef d = candidate_form_box("REGVICTIM");
  d.texts = {{10, 32, "Element Status"}, {13, 27, "Effective Class:"}};
  // Hands the history lookup a way to redraw the form after filling fields. The inner function
  // holds a reference to the form and is valid only while that form is open.
  auto redisplay = [](Form& f) { return [&f] { f.redisplay(); }; };
  d.fields = {
      {.name = "Call", .label = {"Call:", 4, 4}, .at = {4, 10}, .binding = frame::text_field(c.Call, 6, Case::Upper),
       .check = [redisplay](Form& f) {
         return FINDVICTIM(f.p, FillBy::CallSign, f.request(), redisplay(f)) ? Leave::next() : Leave::stay();
       },
       .help = "VICCALL"},
      {.name = "Class", .label = {"Class:", 4, 18}, .at = {4, 24},
       .binding = frame::choice_field(c.Class, elements::class_choices(elements::Held::Yes),
                                      {33, 38, 45, 50, 59, 67}, 8),
       .check = [](Form& f) {
         // A call sign with class None holds the cursor here; a blank call sign passes with
         // either. Ctrl-Enter from an earlier field can skip this check, which is why
         // registration_rules tests it again.
         if (f.p.HAM.Call.blank() || !(f.p.HAM.Class == "None")) return Leave::next();
         frame::ERRPROC(f.p, frame::Msg::ClassNeedsBlankCall);
         return Leave::stay();
       },
       .help = "VICCLASS"},
      {.name = "LastName", .label = {"Last Name", 6, 13}, .at = {7, 7}, .binding = frame::text_field(c.LastName, 20, Case::Upper)},
      {.name = "Suffix", .label = {"Suffix", 6, 30}, .at = {7, 31}, .binding = frame::text_field(c.Suffix, 4, Case::Upper)},
      {.name = "FirstName", .label = {"-First Name", 6, 41}, .at = {7, 39}, .binding = frame::text_field(c.FirstName, 16, Case::Upper)},
      {.name = "MI", .label = {"M", 6, 57}, .at = {7, 57}, .binding = frame::text_field(c.MI, 1, Case::Upper),
       .check = [redisplay](Form& f) {
         (void)FINDVICTIM(f.p, FillBy::Name, f.request(), redisplay(f));
         // The result of the lookup by name is dropped on purpose: unlike the call sign, a name
         // does not hold the operator in the field.
         return Leave::next();
       },
       .help = "VICNAME"},
      {.name = "BirthDate", .label = {"Date Of Birth", 6, 61}, .at = {7, 64}, .binding = birth_date_field(p, c.BirthDate)},
      {.name = "Address", .label = {"Address", 8, 19}, .at = {9, 7}, .binding = frame::text_field(c.Address, 32, Case::Upper),
       .check = [](Form& f) {
         if (!f.p.HAM.Address.blank() || !(f.p.DEF.RequireAddress == "Y")) return Leave::next();
         f.p.beep();
         frame::ERRPROC(f.p, frame::Msg::SpecifyAddress);
         return Leave::stay();
       }},
      {.name = "City", .label = {"City", 8, 48}, .at = {9, 40}, .binding = frame::text_field(c.City, 20),
       .check = [](Form& f) {
         places::FINDLOCATION(f.p, places::FillFrom::City, places::Place::Candidate, f.request());
         return Leave::next();
       },
       .help = "VICPLACE"},
      {.name = "State", .label = {"ST", 8, 61}, .at = {9, 61}, .binding = frame::text_field(c.State, 2, Case::Upper),
       .check = [](Form& f) {
         // With the state known the lookup can use both values, where the city field had the city
         // alone.
         places::FINDLOCATION(f.p, places::FillFrom::CityAndState, places::Place::Candidate, f.request());
         return Leave::next();
       },
       .help = "VICPLACE"},
      {.name = "Zip", .label = {"Zipcode", 8, 65}, .at = {9, 66}, .binding = frame::zip_field(c.Zip),
       .check = [](Form& f) { return places::ADDCITY(f.p, places::Place::Candidate, f.request()) ? Leave::next() : Leave::stay(); },
       .help = "VICPLACE"},
  };
  // The order of the list is the order of entry, so the elements must be added between the ZIP
  // code and the day phone. Both neighbours are given by field name; renaming either field means
  // changing it here too.
  for (frame::FieldDef& e : element_fields(p, 11, 12, kElementCols, "Zip", "DayPhone")) d.fields.push_back(std::move(e));
  const std::vector<frame::FieldDef> rest = {
      {.name = "DayPhone", .label = {"Day Phone:", 14, 3}, .at = {14, 14}, .binding = frame::phone_field(c.DayPhone)},
      {.name = "NightPhone", .label = {"Night Phone :", 14, 47}, .at = {14, 61}, .binding = frame::phone_field(c.NightPhone)},
      {.name = "FeePaid", .label = {"Fee Paid:", 15, 4}, .at = {15, 14}, .binding = frame::money_field(c.FeePaid, frame::kAmountWidth)},
      {.name = "Verified", .label = {"Identity Verified:", 15, 46}, .at = {15, 64},
       .binding = frame::choice_field(c.Verified, kVerifiedChoices, {68, 70, 72}, 1), .help = "VERIFIED"},
  };
  d.fields.insert(d.fields.end(), rest.begin(), rest.end());
  for (frame::FieldDef& f : application_fields(c, {{"FRN:", 16, 4}, {16, 14}, {"E-mail:", 16, 27}, {16, 35}, 40})) {
    d.fields.push_back(std::move(f));
  }
  d.fields.push_back({.name = "Notes", .label = {"Notes:", 17, 3}, .at = {17, 10}, .binding = frame::memo_field(c.Notes, 3)});
  // Draws what has no field of its own. The effective class goes to column 43, right after its
  // 16-column label at 27.
  d.draw_extra = [](Form& f) {
    const store::CandidateRecord& h = f.p.HAM;
    f.window().put(7, 3, h.SeqNo == 0 ? std::string(3, ' ') : platform::format_number(h.SeqNo, 3));
    f.window().put(13, 43, h.EffClass.str());
  };
  d.hot_keys = element_jump_keys("DayPhone");
  // Alt-T and Alt-U change HAM first and then complete the form, so the change passes the same
  // rules and save as an ordinary Enter. Alt-U completes only if REINCARNATE reports true.
  frame::add_keys(d, {{Key::alt('t'), {20, 3, "Alt-T Wants 2 & 3A"}, [](Form& f) {
                         candidates::NOCODER(f.p);
                         f.complete_after_key();
                       }},
                      {Key::alt('u'), {20, 59, "Alt-U Uncomplete"}, [](Form& f) {
                         if (candidates::REINCARNATE(f.p)) f.complete_after_key();
                       }},
                      {Key::alt('l'), {}, [](Form& f) { places::LOOKUPVICLOC(f.p); }},
                      {Key::alt('f'), {20, 29, "Alt-F for Full record"}, [full_record](Form& f) {
                         // While adding there is no stored record to open yet, so the key just
                         // notes the wish and the field to return to, and completes. The opening
                         // follows in after_write.
                         if (f.request() == Action::Add) {
                           // Stored first, as the add it is; the full record then opens on it.
                           full_record->asked = true;
                           full_record->return_to = f.field_name();
                           f.complete_after_key();
                           return;
                         }
                         // On a stored record the form stays open; a beep tells that the record
                         // could not be read.
                         if (!open_full_record(f.p, f.recno())) f.p.beep();
                       }}});
  // The hooks assigned below come after this call, so they are the ones in force. They call
  // checks_before_save and candidate_saved themselves, and dropping those calls would drop that
  // part of the save.
  install_candidate_save(d, SaveChecks::Checked);
  d.before_step = [full_record](Form& f) {
    // The wish is moved before the rules are tested. If a rule then fails, asked is already false,
    // and the next plain Enter sets pending to false: a refused Alt-F does not open the full
    // record later.
    full_record->pending = full_record->asked;
    full_record->asked = false;
    return registration_rules(f) && checks_before_save(f);
  };
  d.before_write = [](Form& f) { return before_registration_write(f.p, f.request()); };
  // The counters move by the difference from the record as the form read it, so the reference copy
  // is passed, not HAM, which already holds the new values.
  d.written_in_step = [](Form& f) {
    return after_registration_write(f.p, f.request(), f.reference_record<store::CandidateRecord>());
  };
  d.after_write = [full_record](Form& f) {
    // This runs for each save, Alt-F or not. Its answer, the field to go to next, is replaced only
    // when the full record was opened.
    const std::string next = candidate_saved(f);
    if (!full_record->pending) return next;
    full_record->pending = false;
    Program& q = f.p;
    (void)open_full_record(q, q.VICTIMS().recno());
    // HAM is looked at after the full record closes, since that form may have changed the
    // verification or the notes.
    return needs_notes(q.HAM) ? std::string("Notes") : full_record->return_to;
  };
  return d;
}

frame::Ended REGVICTIM(Program& p, Action request) {
  // Other requests leave before HAM or the flags are touched.
  if (request != Action::Add && request != Action::Change && request != Action::Delete) return frame::Ended::Abandoned;
  if (request == Action::Add) {
    PREPVICTIM(p);
  } else {
    p.gFromHistory = 0;
    // The mark set by register_missing_address must survive until the form runs; another value is
    // left over and is cleared.
    if (p.gLocFilled != places::kAddressForPrinting) p.gLocFilled = 0;
  }
  // Taken after PREPVICTIM and before the form is built, so that elements of a candidate handled
  // earlier do not carry over.
  p.gNewEl = p.HAM.Elements;
  const frame::FormDef d = registration_form(p);
  const frame::Ended ended = frame::run_form(p, d, request);
  // The place flags live for one form.
  p.gFromHistory = 0;
  p.gLocFilled = 0;
  return ended;
}

bool register_missing_address(Program& p) {
  p.gLocFilled = places::kAddressForPrinting;
  // Abandoned or otherwise ended forms give false; REGVICTIM clears the mark set above before it
  // returns.
  return REGVICTIM(p, Action::Change) == frame::Ended::Done;
}

bool open_full_record(Program& p, store::RecNo r) {
  // Record number 0 stands for no record.
  if (r == 0) return false;
  {
    // The file positioned on the record, without losing the typing in the buffer.
    store::OwnRecord<store::CandidateRecord> at(p.store, store::FileId::Victims);
    // The inner block ends the separate record access before MODVIC starts, which relies on the
    // file's position and on HAM.
    if (!at.file.get_recno(r)) return false;
  }
  MODVIC(p);
  return true;
}

void MODVIC(Program& p) {
  (void)ALLREGVICTIM(p, Action::Change);
  // The full record form may have changed the elements, so the working copy is taken again from
  // HAM; otherwise the form underneath would go on with old values.
  p.gNewEl = p.HAM.Elements;
}

}  // namespace koba::candidates
