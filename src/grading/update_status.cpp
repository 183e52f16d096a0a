/*
 * Builds the graders' list and its form as tables of fields, keys and callbacks, which run_browse
 * and run_form then drive. The list hands each request to candidate registration or to UPDATESTAT,
 * and both screens work on the one candidate buffer, p.HAM. In the form, field checks steer the
 * cursor, while a save goes through the checks before the step, the writes within it and the
 * follow-up after it. A NewAttempt shared by the form's callbacks carries a re-registration from
 * its key to the step that writes it.
 */
#include "grading/update_status.h"

#include <functional>
#include <memory>

#include "elements/classes.h"
#include "elements/entry.h"
#include "fees/fees.h"
#include "frame/key_help.h"
#include "frame/messages.h"
#include "frame/working_files.h"
#include "grading/completion.h"
#include "platform/formats.h"
#include "candidates/autoprint.h"
#include "candidates/candidate_lists.h"
#include "candidates/candidate_save.h"
#include "candidates/registration.h"
#include "platform/text.h"

namespace koba::grading {

using frame::Action;
using frame::Form;
using frame::Leave;
using frame::Program;
using frame::Step;
using candidates::element_field;
using screen::Key;

namespace {

constexpr std::string_view kPrintingDisabled = "Printing Disabled";
constexpr std::string_view kAllCandidates = "All Candidates";
constexpr std::string_view kNoForm610 = "NO FORM 610 FOR THIS CANDIDATE";
// One column for each of the eight elements, 9 apart: 3 + 9 * i, so the last stands at 3 + 63 =
// 66.
constexpr std::array<int, 8> kElementCols = {3, 12, 21, 30, 39, 48, 57, 66};

std::string sequence_text(store::Byte n) { return n == 0 ? std::string(3, ' ') : platform::format_number(n, 3); }
// Hidden text becomes blanks of the same length, so putting it wipes what an earlier draw left:
// "All Candidates" gives 14 spaces.
std::string shown_if(bool shown, std::string_view text) {
  return shown ? std::string(text) : std::string(text.size(), ' ');
}

// Runs the next part of a step once the parts before it were written (nothing may be written
// after a part failed: the transaction may be gone); the messages of both, in order.
Step then(Step first, const std::function<Step()>& next) {
  if (first.end != frame::StepEnd::Written) return first;
  Step second = next();
  // If the second part fails, its result alone is returned and the first part's message is
  // dropped, since it would report a write that did not stand.
  if (second.end != frame::StepEnd::Written || !first.tell) return second;
  if (!second.tell) return first;
  // Both messages are moved into the new closure because the two steps are locals that end with
  // this call.
  return frame::written([a = std::move(first.tell), b = std::move(second.tell)](Program& q) {
    a(q);
    b(q);
  });
}

// The checks before the save: every non-blank element again (the first refused keeps the
// cursor on it), the effective class, the fee collection check.
bool checks_before_save(Form& f) {
  Program& p = f.p;
  p.gNewEl = p.HAM.Elements;
  if (const int refused = elements::check_elements(p, elements::Which::SessionCandidate); refused != 0) {
    f.go_to(element_field(refused));
    return false;
  }
  (void)elements::EFFCLASS(p);
  // Nothing is read back from the fee check, so of these three checks only a refused element stops
  // the save.
  fees::collect_fee(p);
  return true;
}

// Where the form starts: the first pending element, else the one after the last result.
std::string start_field(Form& f) {
  const Program& p = f.p;
  // FIRSTELEM counts from 0 and the form's fields from 1: a pending element at index 4 becomes
  // field 5. VALIDELEM then moves on past the elements the held class covers.
  const int n = elements::FIRSTELEM(p.HAM.Elements, p.SES.Slots) + 1;
  const int to = elements::VALIDELEM(n, elements::Direction::Forwards, p.HAM.Class);
  // 9 is one past the eight elements: none is left to grade, so the cursor goes to the completion
  // flag.
  if (to >= 9) return "Completed";
  return element_field(std::max(1, to));
}

// Holds what the six signer fields have in common (row 14, six capitals, the help topic); the
// caller gives the name, call, column and check.
frame::FieldDef signer(const char* name, store::Call& call, int col, frame::LeaveCheck check) {
  return {.name = name, .at = {14, col}, .binding = frame::text_field(call, 6, frame::Case::Upper),
          .check = std::move(check), .help = "SIGNERS"};
}

}  // namespace

// Swaps 0 and 1, and counts on the flag holding one of them; the list's filter takes any nonzero
// value as "all".
void TOGGLEALL(Program& p) { p.gUpdListAll = static_cast<store::Short>(1 - p.gUpdListAll); }

// ---- "Update Candidate Status": 21 rows by 71 columns ----
frame::BrowseDef update_list(Program&) {
  // Designated initializers must keep the order in which BrowseDef declares its members. The page
  // fills rows 6 to 16 (11 rows from row 6), which leaves row 17 to the lookup.
  return {
      .file = store::FileId::Victims,
      .key = 1,  // last name
      .rows = 21,
      .cols = 71,
      .title = "Update Candidate Status",
      .texts = {{5, 3, "Last                 First            M        Call  73 C 6 $ V"}, {17, 3, "Lookup Last Name:"}},
      .first_row = 6,
      .page_rows = 11,
      .bar_col = 2,
      .bar_width = 69,
      .shows = [](Program& q) { return q.gUpdListAll != 0 || q.HAM.Completed == "N"; },
      .draw_row = [](frame::Browse& b, int row) { candidates::draw_standing_row(b.window(), row, b.p.HAM, 49); },
      .draw_extra =
          [](frame::Browse& b) {
            // The session record afresh: the status line counts the other stations' grading too.
            (void)frame::read_current_session(b.p);
            b.window().put(3, 3, shown_if(b.p.gUpdListAll != 0, kAllCandidates));
            b.window().put(3, 51, shown_if(!(b.p.gPrintEnabled == "Y"), kPrintingDisabled));
          },
      .update =
          [](Program& q, Action request) {
            // Ins registers a candidate; the add that an empty list opens is the form's, which says
            // there is no one to grade.
            if (request == Action::Add && q.last_key().code == Key::Ins) return candidates::REGVICTIM(q, request);
            return UPDATESTAT(q, request);
          },
      .can_delete = false,
      .locator = frame::BrowseDef::Locator{17, 21, 20, [](Program& q, std::string_view text) { q.HAM.LastName = platform::upper(text); }},
      .keys = {{Key::alt('a'), {19, 3, "Alt-A Toggles All/Pending"},
                [](frame::Browse& b) {
                  // The flag decides which records the filter lets through, so the page has to be
                  // filled again after it changes.
                  TOGGLEALL(b.p);
                  b.refill();
                }},
               {Key::Enter, {19, 55, "Enter to Modify"}},
               {Key::alt('p'), {20, 3, "Alt-P Toggles Autoprint"},
                [](frame::Browse& b) {
                  candidates::TOGGLEPRINT(b.p);
                  b.refill();
                }},
               {Key::Ins, {20, 31, "Ins to Register"}},
               {Key::alt('f'), {20, 49, "Alt-F for Full Record"},
                [](frame::Browse& b) {
                  // Tested first, since an empty list has no highlighted record to open.
                  if (b.empty()) return b.p.beep();
                  // Kept before the full record opens, so that the list is rebuilt around the same
                  // record even if a changed last name moves it in the order.
                  const store::RecNo r = b.highlighted();
                  if (!candidates::open_full_record(b.p, r)) b.p.beep();
                  b.rebuild_at(r);
                }}},
      .help = "UPDATELIST",
  };
}

// The flag gUpdListAll is not set here: the list opens on whichever view it was left with.
void UPDATELIST(Program& p) {
  const frame::BrowseDef d = update_list(p);
  frame::run_browse(p, d);
}

// ---- the form: 19 rows by 75 columns ----
frame::FormDef update_form(Program& p) {
  store::CandidateRecord& c = p.HAM;
  // Held by shared pointer because the callbacks that capture it run after this function has
  // returned, and all of them must see the same attempt.
  auto attempt = std::make_shared<NewAttempt>();
  frame::FormDef d;
  d.file = store::FileId::Victims;
  d.working_files = frame::WorkingFiles::Checked;
  d.rows = 19;
  d.cols = 75;
  d.title = "Update Candidate Status";
  d.message_row = 18;
  d.message_col = 24;
  d.help = "UPDATESTAT";
  d.texts = {{5, 7, "Last Name"}, {5, 30, "Suffix"}, {5, 37, "First Name"}, {5, 55, "M    Call:"},
             {6, 59, "Class:"}, {7, 55, "Effective:"},
             {13, 4, "New Class :"}, {13, 31, "CSCE Issued :"}, {13, 62, "FCC-610 :"}};
  d.fields = candidates::element_fields(p, 9, 10, kElementCols, element_field(1), "Completed");
  d.fields.push_back(
      {.name = "Completed", .label = {"COMPLETE :", 12, 31}, .at = {12, 41},
       .binding = frame::choice_field(c.Completed, candidates::kNoYes, {0, 0}, 1),
       .check = [](Form& f) {
         if (f.p.HAM.Completed == "N") return Leave::next();
         // The results are settled before FINISHVIC works out the class earned; a refused element
         // takes the cursor back to it and nothing is completed.
         if (const int refused = settle_elements(f.p); refused != 0) return Leave::go(element_field(refused));
         FINISHVIC(f.p, Reregistering::No);
         f.redisplay();
         // With no CSCE to issue, the form completes here and the signer fields are passed over.
         return f.p.HAM.CsceState == "N" ? Leave::complete() : Leave::next();
       },
       .help = "COMPLETE"});
  d.fields.push_back(signer("CsceVE1", c.CsceVE1, 14, candidates::signer_check(c.CsceVE1)));
  // The label goes to the field just added, so this line must directly follow its push_back.
  d.fields.back().label = {"CSCE VE's :", 14, 3};
  d.fields.push_back(signer("CsceVE2", c.CsceVE2, 22, candidates::signer_check(c.CsceVE2)));
  d.fields.push_back(signer("CsceVE3", c.CsceVE3, 30, [check = candidates::signer_check(c.CsceVE3)](Form& f) {
    const Leave r = check(f);
    // A refused signer keeps the cursor here, even when no class was earned.
    if (r.action == Leave::Stay) return r;
    // No class earned: no Form 610 to sign.
    return f.p.HAM.NewClass == "None" ? Leave::complete() : r;
  }));
  d.fields.push_back(signer("VE610_1", c.VE610_1, 52, candidates::signer_check(c.VE610_1)));
  d.fields.back().label = {"610 VE's :", 14, 41};
  d.fields.push_back(signer("VE610_2", c.VE610_2, 60, candidates::signer_check(c.VE610_2)));
  d.fields.push_back(signer("VE610_3", c.VE610_3, 68, candidates::signer_check(c.VE610_3)));
  d.draw_extra = [](Form& f) {
    const Program& q = f.p;
    const store::CandidateRecord& h = q.HAM;
    screen::Window& w = f.window();
    w.put(3, 55, shown_if(!(q.gPrintEnabled == "Y"), kPrintingDisabled));
    w.put(5, 66, h.Call.str());
    w.put(6, 3, sequence_text(h.SeqNo));
    w.put(6, 7, h.LastName.str());
    w.put(6, 30, h.Suffix.str());
    w.put(6, 37, h.FirstName.str());
    w.put(6, 55, h.MI.str());
    w.put(6, 66, h.Class.str());
    w.put(7, 66, h.EffClass.str());
    if (h.Attempt > 1) {
      w.put(7, 7, "This is registration");
      w.put(7, 28, std::to_string(h.Attempt) + " ");
    } else {
      // 24 blanks from column 7 reach column 30: the 20-character text, the gap, and a number of
      // two digits with its trailing space.
      w.put(7, 7, std::string(24, ' '));
    }
    w.put(13, 16, h.NewClass.str());
    w.put(13, 45, h.CsceState.str());
    w.put(13, 72, h.Req610.str());
  };
  d.start_at = start_field;
  d.hot_keys = candidates::element_jump_keys("Completed");
  frame::add_keys(d, {{Key::alt('d'), {16, 12, "Alt-D for Done"}, [](Form& f) { ALLDONE(f); }},
                      {Key::alt('r'), {16, 44, "Alt-R to Re-register"}, [attempt](Form& f) {
                         // Completing at once puts the new attempt into the same save as the
                         // candidate it was made from.
                         if (REREGISTER(f.p, *attempt)) f.complete_after_key();
                       }},
                      {Key::alt('v'), {17, 16, "Alt-V to copy CSCE VE's into 610 VE's slots"}, [](Form& f) {
                         if (!DUPVE(f.p)) f.message(kNoForm610);
                       }}});
  d.before_step = checks_before_save;
  d.before_write = candidates::prepare_candidate_write;
  d.written_in_step = [attempt](Form& f) {
    Step s = candidates::count_candidate_write(f);
    // The pending mark stays set during the step and is cleared only after the write, so a save
    // that fails and is tried again still adds the attempt.
    if (attempt->pending) s = then(std::move(s), [&] { return add_new_attempt(f, attempt->record); });
    return then(std::move(s), [&] { return remember_signers(f.p); });
  };
  // The attempt was made from the buffer that the reload replaced, so it is dropped; the operator
  // has to re-register again.
  d.reloaded = [attempt](Form&) { attempt->pending = false; };
  d.after_write = [attempt](Form& f) -> std::string {
    Program& q = f.p;
    if (attempt->pending) {
      attempt->pending = false;
      (void)frame::ERRFUNC(q, frame::Msg::Reregistered, frame::Box::B);
    }
    SAVEVELIST(q);
    return {};
  };
  return d;
}

frame::Ended UPDATESTAT(Program& p, Action request) {
  if (request != Action::Change) {
    frame::ERRPROC(p, frame::Msg::NoCandidates);
    // An empty list of pending candidates may only mean that all are completed; the full view then
    // has rows to show.
    p.gUpdListAll = 1;
    return frame::Ended::Abandoned;
  }
  // Only "N" is turned away; any other value opens the form.
  if (p.HAM.Verified == "N") {
    frame::ERRPROC(p, frame::Msg::NotVerified);
    return frame::Ended::Abandoned;
  }
  // Set before the form runs, so it does not start with the elements of the candidate graded
  // before.
  p.gNewEl = p.HAM.Elements;
  // Built anew for each opening, with its own NewAttempt, so an abandoned re-registration cannot
  // carry over to the next candidate.
  const frame::FormDef d = update_form(p);
  return frame::run_form(p, d, request);
}

}  // namespace koba::grading
