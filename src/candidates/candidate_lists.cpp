/*
 * Builds the browse and form definitions for the current session's candidates and runs them
 * through the frame. Each definition function ties its fields and drawing to the one shared buffer
 * HAM, so whoever opens a form must first have the wanted candidate there. The entry points turn
 * away requests other than add, change or delete, build the definition as a local and hand it to
 * run_form, which works on it until the form ends. Saving is added by install_candidate_save, not
 * written here. The list leads to the full record, which leads to the filing items, and both of
 * these forms are marked nested because they share a buffer with the form outside them.
 */
#include "candidates/candidate_lists.h"

#include "callsigns/callsign.h"
#include "places/locations.h"
#include "candidates/standing.h"
#include "examiners/attending.h"
#include "frame/key_help.h"
#include "frame/working_files.h"
#include "platform/dates.h"
#include "platform/formats.h"
#include "candidates/autoprint.h"
#include "candidates/candidate_save.h"
#include "candidates/registration.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace koba::candidates {

using frame::Action;
using frame::Case;
using frame::Form;
using frame::Leave;
using frame::Program;
using platform::format_number;
using screen::Key;

namespace {

// Box columns for the eight element fields of the full record, nine apart from 3 to 66.
constexpr std::array<int, 8> kElementCols = {3, 12, 21, 30, 39, 48, 57, 66};
// Its length is also the width that is blanked when printing is on, so the text can change without
// leaving remains on the screen.
constexpr std::string_view kPrintingDisabled = "Printing Disabled";

// A candidate without a number gets three spaces, not an empty string, so the result is as wide as
// a formatted number: 12 gives one space and "12".
std::string sequence_text(store::Byte n) { return n == 0 ? std::string(3, ' ') : format_number(n, 3); }

}  // namespace

// Everything right of the names is placed relative to call_col, which lets lists with different
// layouts share the row. With call_col 50 the flags stand at 58, 60, 62, 64 and 66 and the number
// at 68.
void draw_standing_row(screen::Window& w, int row, const store::CandidateRecord& c, int call_col) {
  w.put(row, 3, c.LastName.str());
  w.put(row, 24, c.FirstName.str());
  w.put(row, 41, c.MI.str());
  w.put(row, 43, c.Suffix.str());
  w.put(row, call_col, c.Call.str());
  const int flags = call_col + 8;
  w.put(row, flags, c.Completed.str());
  w.put(row, flags + 2, c.CsceState.str());
  w.put(row, flags + 4, c.Req610.str());
  w.put(row, flags + 6, c.FeePaid != 0 ? "Y" : "N");
  // "Y" is drawn as a blank so that the candidates still needing attention stand out; "N" and "*"
  // are shown as stored.
  w.put(row, flags + 8, c.Verified == "Y" ? std::string(" ") : c.Verified.str());
  w.put(row, flags + 10, sequence_text(c.SeqNo));
}

// ---- "Register/Modify/Delete a Candidate": box rows 1 to 21, columns 1 to 80 ----
frame::BrowseDef candidate_list(Program&) {
  // The twelve list rows fill box rows 5 to 16, just above the lookup on 17, and the bar covers
  // columns 2 to 79. The heading text starts at column 2, so a change to its spacing must go
  // together with the columns in draw_row.
  return {
      .file = store::FileId::Victims,
      .key = 1,  // HAM:KEY1, last name
      .rows = 21,
      .cols = 80,
      .top = 1,
      .left = 1,
      .title = "Register/Modify/Delete a Candidate",
      .title_col = 24,
      .texts = {{4, 2, "Last Name            First Name  M      Call   Class    Earned  73 C 6 $ V"},
                {17, 3, "Lookup Last Name:"}},
      .first_row = 5,
      .page_rows = 12,
      .bar_col = 2,
      .bar_width = 78,
      .draw_row =
          [](frame::Browse& b, int row) {
            // The row is drawn from HAM, so it shows whichever candidate the browse has read into
            // the buffer at that moment.
            const store::CandidateRecord& c = b.p.HAM;
            screen::Window& w = b.window();
            w.put(row, 2, c.LastName.str());
            // Eleven characters fill columns 23 to 33 and leave 34 blank before the initial at 35;
            // ALEXANDRA-MARIE shows as ALEXANDRA-M.
            w.put(row, 23, platform::first_chars(c.FirstName.view(), 11));
            w.put(row, 35, c.MI.str());
            w.put(row, 37, c.Suffix.str());
            w.put(row, 42, c.Call.str());
            w.put(row, 49, c.Class.str());
            w.put(row, 58, c.NewClass.str());
            w.put(row, 67, c.Completed.str());
            w.put(row, 69, c.CsceState.str());
            w.put(row, 71, c.Req610.str());
            // FeePaid is an amount, and the list tells only whether it is other than zero.
            w.put(row, 73, c.FeePaid != 0 ? "Y" : "N");
            w.put(row, 75, c.Verified == "Y" ? std::string(" ") : c.Verified.str());
            w.put(row, 77, sequence_text(c.SeqNo));
          },
      .draw_extra =
          [](frame::Browse& b) {
            // The session record afresh, so that the status line counts the other stations' saves too.
            (void)frame::read_current_session(b.p);
            // A blank setting counts as off too, since only "Y" is taken as on.
            const bool off = !(b.p.gPrintEnabled == "Y");
            // The spaces overwrite the notice when the list is redrawn after printing has been
            // switched on.
            b.window().put(2, 60, off ? std::string(kPrintingDisabled) : std::string(kPrintingDisabled.size(), ' '));
          },
      .update = REGVICTIM,
      .locator = frame::BrowseDef::Locator{17, 21, 20, [](Program& q, std::string_view text) { q.HAM.LastName = platform::upper(text); }},
      .keys = {{Key::Ins, {19, 3, "Ins to Add"}},
               {Key::Enter, {19, 31, "Enter to Modify"}},
               {Key::Del, {19, 66, "Del to Delete"}},
               {Key::alt('f'), {20, 3, "Alt-F for Full Record"},
                [](frame::Browse& b) {
                  // With no rows there is no highlighted record to ask for, so this test must come
                  // before highlighted().
                  if (b.empty()) return b.p.beep();
                  // The record number is taken before the form opens and serves again afterwards:
                  // the list is rebuilt at the same candidate, whether or not the form could be
                  // opened.
                  const store::RecNo r = b.highlighted();
                  if (!open_full_record(b.p, r)) b.p.beep();
                  b.rebuild_at(r);
                }},
               {Key::alt('p'), {20, 42, "Alt-P Toggles Autoprint of CSCE/610's"},
                [](frame::Browse& b) {
                  // Any catch-up printing runs inside this call. The redraw must follow it,
                  // because draw_extra decides on the notice from the switch's new value.
                  TOGGLEPRINT(b.p);
                  b.redraw();
                }}},
      .help = "VICTIMLIST",
  };
}

// The definition is a local that lives until run_browse returns. Its handlers capture nothing and
// reach the program through the browse they are given.
void VICTIMLIST(Program& p) {
  const frame::BrowseDef d = candidate_list(p);
  frame::run_browse(p, d);
}

// ---- the full record, in the candidate forms' box, a separator on row 20 ----
frame::FormDef full_record_form(Program& p) {
  // The fields are bound to HAM itself, so typing changes the shared buffer. They are appended in
  // groups: classes, person, elements, telephones, state, fee, then signers and notes. The helpers
  // that supply some groups are shared with other code, so look there before changing those
  // fields.
  store::CandidateRecord& c = p.HAM;
  frame::FormDef d = candidate_form_box("ALLREGVICTIM");
  d.texts = {{11, 32, "Element Status"}, {16, 3, "Session  :"}, {16, 21, ":"}};
  d.fields = class_fields(c);
  const std::vector<frame::FieldDef> person = {
      {.name = "LastName", .label = {"Last Name", 7, 13}, .at = {8, 7}, .binding = frame::text_field(c.LastName, 20, Case::Upper)},
      {.name = "Suffix", .label = {"Suffix", 7, 30}, .at = {8, 31}, .binding = frame::text_field(c.Suffix, 4, Case::Upper)},
      {.name = "FirstName", .label = {"First Name", 7, 42}, .at = {8, 39}, .binding = frame::text_field(c.FirstName, 16, Case::Upper)},
      {.name = "MI", .label = {"M   Date Of Birth", 7, 57}, .at = {8, 57}, .binding = frame::text_field(c.MI, 1, Case::Upper)},
      {.name = "BirthDate", .at = {8, 64}, .binding = birth_date_field(p, c.BirthDate)},
      {.name = "Address", .label = {"Address", 9, 18}, .at = {10, 7}, .binding = frame::text_field(c.Address, 32, Case::Upper)},
      {.name = "City", .label = {"City", 9, 48}, .at = {10, 40}, .binding = frame::text_field(c.City, 20)},
      {.name = "State", .label = {"ST  Zipcode", 9, 61}, .at = {10, 61}, .binding = frame::text_field(c.State, 2, Case::Upper)},
      {.name = "Zip", .at = {10, 66}, .binding = frame::zip_field(c.Zip)},
  };
  d.fields.insert(d.fields.end(), person.begin(), person.end());
  // "Zip" and "DayPhone" name the fields just before and after the element block. Renaming or
  // moving either field means changing these arguments, and the one given to element_jump_keys
  // below.
  for (frame::FieldDef& e : element_fields(p, 12, 13, kElementCols, "Zip", "DayPhone")) d.fields.push_back(std::move(e));
  const std::vector<frame::FieldDef> phones = {
      {.name = "DayPhone", .label = {"Day Phone:", 14, 3}, .at = {14, 14}, .binding = frame::phone_field(c.DayPhone)},
      {.name = "NightPhone", .label = {"Night Phone:", 14, 48}, .at = {14, 61}, .binding = frame::phone_field(c.NightPhone)},
  };
  d.fields.insert(d.fields.end(), phones.begin(), phones.end());
  for (frame::FieldDef& f : state_fields(c)) d.fields.push_back(std::move(f));
  const std::vector<frame::FieldDef> fee = {
      {.name = "FeePaid", .label = {"Fee Paid:", 16, 28}, .at = {16, 37}, .binding = frame::money_field(c.FeePaid, frame::kAmountWidth)},
      {.name = "Verified", .label = {"Identify Verified:", 16, 47}, .at = {16, 65},
       .binding = frame::choice_field(c.Verified, kVerifiedChoices, {69, 71, 73}, 1), .help = "VERIFIED"},
  };
  d.fields.insert(d.fields.end(), fee.begin(), fee.end());
  for (frame::FieldDef& f : signer_and_notes_fields(c, examiners::SignedFor::SessionCandidate)) {
    d.fields.push_back(std::move(f));
  }
  // Draws what the form shows but does not let the user edit: the sequence number, the session
  // date and the session letter. It reads HAM at each drawing, not a copy taken when the form was
  // built.
  d.draw_extra = [](Form& f) {
    const store::CandidateRecord& h = f.p.HAM;
    screen::Window& w = f.window();
    w.put(8, 3, sequence_text(h.SeqNo));
    w.put(16, 13, platform::format_date_short(h.SesDate));
    w.put(16, 22, h.SesLetter.str());
    // The line runs from column 2 to the last but one, leaving the box's edge columns alone.
    // put_char works on the whole screen, hence the conversion from box to screen positions.
    for (int col = 2; col < f.def.cols; ++col) {
      f.p.screen().put_char(w.screen_row(20), w.screen_col(col), screen::kLineH, w.attr());
    }
  };
  d.hot_keys = element_jump_keys("DayPhone");
  // "Alt-L Lookup,M Misc": the second key on the line is named by its letter alone.
  frame::add_keys(d, {{Key::alt('l'), {21, 3, "Alt-L Lookup"}, [](Form& f) { places::LOOKUPVICLOC(f.p); }},
                      {Key::alt('u'), {21, 58, "Alt-U Uncomplete"}, [](Form& f) {
                         // The form is completed only when REINCARNATE reports success; otherwise
                         // it stays open.
                         if (candidates::REINCARNATE(f.p)) f.complete_after_key();
                       }},
                      {Key::alt('m'), {21, 15, ",M Misc"}, [](Form& f) {
                         (void)FUNKYSTUFF(f.p, f.request() == Action::Add ? Action::Add : Action::Change);
                       }}});
  // AsEntered keeps the effective class the user chose in this form.
  install_candidate_save(d, SaveChecks::Checked, EffectiveClass::AsEntered);
  // Opened on the candidate another form or list has in HAM.
  d.nested = true;
  return d;
}

frame::Ended ALLREGVICTIM(Program& p, Action request) {
  // Turned away before gNewEl or the form is touched, so a wrong request changes nothing.
  if (request != Action::Add && request != Action::Change && request != Action::Delete) return frame::Ended::Abandoned;
  // Starts from the elements of the candidate in HAM, so that those of a candidate handled earlier
  // do not carry over.
  p.gNewEl = p.HAM.Elements;
  const frame::FormDef d = full_record_form(p);
  return frame::run_form(p, d, request);
}

// ---- the filing items: box 20 x 78 ----
void filing_item_fields(frame::FormDef& d, store::CandidateRecord& c) {
  // Texts and fields are assigned, not appended: whatever the form held before is replaced. A
  // caller with texts or fields of its own must add them after this call.
  d.texts = {{4, 21, "- Change name on license.  Use 4C=\"Old name\" in notes."},
             {5, 21, "- Change mailing address"},
             {6, 21, "- Change callsign.  Must have candidate's initials."},
             {7, 21, "- Renewal"},
             {8, 21, "- Environmental impact.  Yes requires statement."},
             {9, 21, "- Pending application.  Use 7A=\"purpose\" in notes."},
             {10, 21, "- Applicant's signature present"}};
  // Makes a one-character choice field and works out where its choices stand: the first two
  // columns right of the field, the others two apart. A field at column 12 with two choices puts
  // them at 14 and 16; one at 33 puts them at 35 and 37.
  auto flag = [](const char* name, frame::Label label, int row, store::Flag& f, const auto& choices, int col = 12) {
    std::vector<int> cols;
    for (std::size_t i = 0; i < choices.size(); ++i) cols.push_back(col + 2 + 2 * static_cast<int>(i));
    return frame::FieldDef{.name = name, .label = std::move(label), .at = {row, col},
                           .binding = frame::choice_field(f, choices, std::move(cols), 1)};
  };
  // Rows 4 to 10 must stay in step with the explanations above, which are separate texts placed by
  // row number.
  d.fields = {
      flag("Item4C", {"Item 4C:", 4, 3}, 4, c.Item4C, kNoYes),
      flag("Item4D", {"Item 4D:", 5, 3}, 5, c.Item4D, kNoYes),
      flag("Item4E", {"Item 4E:", 6, 3}, 6, c.Item4E, kNoYes),
      flag("Item4F", {"Item 4F:", 7, 3}, 7, c.Item4F, kNoYes),
      flag("Item6", {"Item 6 :", 8, 3}, 8, c.Item6, kItem6Choices),
      {.name = "Item7B", .label = {"Item 7B:", 9, 3}, .at = {9, 12}, .binding = frame::date_field(c.Item7B)},
      flag("Item8", {"Item 8 :", 10, 3}, 10, c.Item8, kYesNo),
      flag("VeSig1", {"VE signatures present - VE 1:", 12, 3}, 12, c.VeSig1, kYesNo, 33),
      flag("VeSig2", {"VE 2:", 12, 42}, 12, c.VeSig2, kYesNo, 48),
      flag("VeSig3", {"VE 3:", 12, 57}, 12, c.VeSig3, kYesNo, 63),
      flag("FccReview", {"FCC Review required         :", 13, 3}, 13, c.FccReview, kNoYes, 33),
      {.name = "VecInitials", .label = {"VEC key entry initials      :", 14, 3}, .at = {14, 33},
       .binding = frame::text_field(c.VecInitials, 3, Case::Upper)},
      {.name = "Notes", .label = {"Notes:", 16, 4}, .at = {16, 10}, .binding = frame::memo_field(c.Notes, 3)},
  };
}

frame::FormDef filing_items_form(Program& p) {
  frame::FormDef d;
  d.file = store::FileId::Victims;
  d.rows = 20;
  d.cols = 78;
  d.title = "Miscellaneous Candidate/Electronic Filing Information";
  d.title_col = 13;
  d.message_row = 19;
  d.message_col = 24;
  d.help = "FUNKYSTUFF";
  filing_item_fields(d, p.HAM);
  // WriteOnly, as in the telephone form; the full record form is the one here that asks for
  // Checked.
  install_candidate_save(d, SaveChecks::WriteOnly);
  // Opened from the full record, on its buffer.
  d.nested = true;
  return d;
}

frame::Ended FUNKYSTUFF(Program& p, Action request) {
  if (request != Action::Add && request != Action::Change && request != Action::Delete) return frame::Ended::Abandoned;
  // Not const, unlike in the other entry points, because an add alters the definition below.
  frame::FormDef d = filing_items_form(p);
  if (request == Action::Add) {
    // The record is not stored yet: the items are edited in the buffer and saved with it.
    d.record = false;
    // Both write hooks are emptied after filing_items_form has built the form, as there is no
    // write of its own for them to accompany. The outer form's save stores the items.
    d.before_write = {};
    d.written_in_step = {};
  }
  return frame::run_form(p, d, request);
}

// ---- "Update Phone Numbers": box 14 x 70 ----
frame::FormDef phone_form(Program& p) {
  store::CandidateRecord& c = p.HAM;
  frame::FormDef d;
  d.file = store::FileId::Victims;
  d.rows = 14;
  d.cols = 70;
  d.title = "Update Phone Numbers";
  d.title_col = 25;
  d.message_row = 13;
  d.message_col = 20;
  d.help = "PHONEUPD";
  d.texts = {{4, 16, "Last Name"}, {4, 38, "-First Name"}, {4, 53, "M"}, {4, 56, "Call"}};
  // These three are the only fields; the name and call are drawn as plain text, so this form
  // cannot change who the candidate is.
  d.fields = {
      {.name = "DayPhone", .label = {"Day Phone:", 7, 7}, .at = {7, 17}, .binding = frame::phone_field(c.DayPhone)},
      {.name = "NightPhone", .label = {"Night Phone:", 7, 39}, .at = {7, 51}, .binding = frame::phone_field(c.NightPhone)},
      {.name = "Notes", .label = {"Notes:", 8, 32}, .at = {9, 3}, .binding = frame::memo_field(c.Notes, 3)},
  };
  d.draw_extra = [](Form& f) {
    const store::CandidateRecord& h = f.p.HAM;
    screen::Window& w = f.window();
    w.put(5, 6, sequence_text(h.SeqNo));
    w.put(5, 10, h.LastName.str());
    w.put(5, 31, h.Suffix.str());
    w.put(5, 36, h.FirstName.str());
    w.put(5, 53, h.MI.str());
    w.put(5, 55, h.Call.str());
  };
  frame::add_keys(d, {{Key::alt('d'), {12, 3, "Alt-D Copy Day to Night"}, [](Form& f) {
                         // The copy comes before the completion, so the save that follows already
                         // holds both numbers.
                         DUPDAYFONE(f.p);
                         f.complete_after_key();
                       }},
                      {Key::alt('n'), {12, 43, "Alt-N  Copy Night to Day"}, [](Form& f) {
                         DUPNITEFONE(f.p);
                         f.complete_after_key();
                       }}});
  // The telephones change no count; the save still counts an unmerged change of the session,
  // under a hold on its record read afresh.
  install_candidate_save(d, SaveChecks::WriteOnly);
  return d;
}

frame::Ended PHONEUPD(Program& p, Action request) {
  // The same three requests are accepted as in the other forms; anything else ends as abandoned,
  // with HAM untouched.
  if (request != Action::Add && request != Action::Change && request != Action::Delete) return frame::Ended::Abandoned;
  const frame::FormDef d = phone_form(p);
  return frame::run_form(p, d, request);
}

// Changes the buffer only; storing is left to the form. The day number is copied whatever it is,
// so an empty one empties the night number too.
void DUPDAYFONE(Program& p) { p.HAM.NightPhone = p.HAM.DayPhone; }

void DUPNITEFONE(Program& p) { p.HAM.DayPhone = p.HAM.NightPhone; }

}  // namespace koba::candidates
