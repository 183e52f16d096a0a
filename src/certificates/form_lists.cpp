/*
 * Runs the two lists of candidates with a form to print, certificates and Form 610, from one
 * browse layout, and the view that shows a single form. A constant record per list names its
 * switch, due field, print, view and toggle functions, and the shared code reaches them through
 * member and function pointers. The print functions and views work on the candidate in HAM, so the
 * list reads the highlighted record before it prints. The number shown as the total is shared by
 * the callbacks and is counted again after a form is viewed or printed, the switch is toggled or a
 * full record is opened.
 */
#include "certificates/form_lists.h"

#include <memory>
#include <optional>

#include "certificates/certificate.h"
#include "certificates/due_prints.h"
#include "certificates/form610.h"
#include "frame/menu.h"
#include "frame/messages.h"
#include "frame/write.h"
#include "platform/formats.h"
#include "candidates/candidate_lists.h"
#include "candidates/registration.h"
#include "platform/text.h"

namespace koba::certificates {

using frame::Action;
using frame::Program;
using screen::Key;

namespace {

// What differs between the certificate list and the Form 610 list.
struct ListKind {
  std::string_view title;
  std::string_view printing_off;
  store::Short Program::*all;  // the list's switch
  // "Y" in this field marks the candidate's form as due.
  store::Flag store::CandidateRecord::*state;
  Printed (*print)(Program&);
  frame::Ended (*view)(Program&, Action);
  void (*toggle)(Program&);
  std::string_view help;
  bool pdf_each;  // Alt-W writes each candidate's form as a PDF of its own
};
// The callbacks of the browse layout keep a reference to this record, so it has to outlive any
// open list; at namespace scope it does.
const ListKind kCertificates{"Display/Print CSCE information", "Printing Disabled", &Program::gCsceListAll,
                             &store::CandidateRecord::CsceState, PRINTCSCE, SHOWCSCE, TOGGLECSCE, "SHOWCSCELIST", true};
const ListKind kForms610{"Display/Print FCC Form 610 information", "Printing disabled", &Program::g610ListAll,
                         &store::CandidateRecord::Req610, PRINT610, SHOW610, TOGGLE610, "SHOW610LIST", false};

// Gives spaces of the same length when the text is not to show, so that drawing it wipes what
// stood there before: "All Candidates" becomes 14 spaces.
std::string blank_as(bool shown, std::string_view text) {
  return shown ? std::string(text) : std::string(text.size(), ' ');
}

// With the list's switch on, a candidate is listed whatever their state. With it off, they must be
// completed and marked for this form.
bool listed(const Program& p, const ListKind& k, const store::CandidateRecord& c) {
  return p.*k.all != 0 || (c.Completed == "Y" && c.*k.state == "Y");
}

// Counting reads into a record of its own and leaves the file where it was: after a form, the
// list puts its bar on the record the file stands at.
long listed_count(Program& p, const ListKind& k) {
  long n = 0;
  store::OwnRecord<store::CandidateRecord> candidate(p.store, store::FileId::Victims);
  store::RecordFile& candidates = candidate.file;
  const store::RecNo at = candidates.recno();
  // A count needs no sorting, so the records are read in physical order and the filter is applied
  // to each one read.
  candidates.set_physical();
  while (candidates.next()) n += listed(p, k, candidate.record) ? 1 : 0;
  // A record number of 0 means there was no place to go back to. A failure to return is ignored,
  // as the count itself is already made.
  if (at != 0) (void)candidates.get_recno(at);
  return n;
}

// Builds the layout for either list. The callbacks share ownership of the total through the shared
// pointer, so it stays valid after this function has returned; the list kind is held by reference.
frame::BrowseDef due_list(const ListKind& k, const std::shared_ptr<long>& total) {
  // After a key: the list read again; left without a candidate, it says so and shows all.
  auto refill = [&k, total](frame::Browse& b) {
    *total = listed_count(b.p, k);
    b.refill();
    if (!b.empty()) return;
    (void)k.view(b.p, Action::Add);
    *total = listed_count(b.p, k);
    // The request to add made the view turn the list's switch on, so this second pass lists
    // candidates whatever their state. There is no third pass: with no candidates in the file the
    // list simply stays empty.
    b.refill();
  };
  return {
      .file = store::FileId::Victims,
      .key = 1,  // last name
      .rows = 21,
      .cols = 70,
      .title = std::string(k.title),
      .texts = {{5, 3, "Last                 First            M      Call   73 C 6 $ V"},
                {17, 3, "Lookup Last Name:"},
                {17, 59, "Total:"}},
      .first_row = 6,
      .page_rows = 11,
      .bar_col = 2,
      .bar_width = 68,
      .shows = [&k](Program& q) { return listed(q, k, q.HAM); },
      .draw_row = [](frame::Browse& b, int row) { candidates::draw_standing_row(b.window(), row, b.p.HAM, 48); },
      .draw_extra =
          [&k, total](frame::Browse& b) {
            b.window().put(3, 3, blank_as(b.p.*k.all != 0, "All Candidates"));
            b.window().put(3, 50, blank_as(!(b.p.gPrintEnabled == "Y"), k.printing_off));
            b.window().put(17, 66, platform::format_number(*total, 3));
          },
      .update =
          [&k, total](Program& q, Action request) {
            // The add an empty list opens is the view's, which says there is no one to show; Ins beeps.
            if (request == Action::Add && q.last_key().code == Key::Ins) {
              q.beep();
              return frame::Ended::Abandoned;
            }
            // The recount is needed even when the view was abandoned, because a refused request
            // turns the switch on and changes who is listed.
            const frame::Ended e = k.view(q, request);
            *total = listed_count(q, k);
            return e;
          },
      .can_delete = false,
      .locator = frame::BrowseDef::Locator{17, 21, 20, [](Program& q, std::string_view text) { q.HAM.LastName = platform::upper(text); }},
      .keys = {{Key::alt('p'), {19, 3, "ALT-P to  Print"},
                [&k, refill](frame::Browse& b) {
                  // The print function is given no candidate, so the highlighted record is read
                  // first. The test for an empty list comes before the highlighted record is asked
                  // for; an empty list or a failed read beeps and prints nothing.
                  if (b.empty() || !b.p.VICTIMS().get_recno(b.highlighted())) return b.p.beep();
                  (void)k.print(b.p);
                  // If printing changed the candidate's due mark, they drop out here, and when
                  // they were the last one listed the list falls back to showing all.
                  refill(b);
                }},
               {Key::alt('a'), {19, 42, "ALT-A Toggles Unprinted/ALL"},
                [&k, refill](frame::Browse& b) {
                  k.toggle(b.p);
                  refill(b);
                }},
               {Key::alt('f'), {20, 3, "ALT-F for Full Record"},
                [refill](frame::Browse& b) {
                  // The record number is kept from before the full record opens, so the list can
                  // be rebuilt at the same candidate afterwards, also when opening failed and
                  // beeped.
                  const store::RecNo r = b.highlighted();
                  if (b.empty() || !b.p.VICTIMS().get_recno(r) || !candidates::open_full_record(b.p, r)) b.p.beep();
                  b.rebuild_at(r);
                  refill(b);
                }},
               {Key::Enter, {20, 53, "Enter to Display"}}},
      .help = std::string(k.help),
  };
}

void run_due_list(Program& p, const ListKind& k) {
  // The switch is cleared before the first count, so a list left showing all candidates opens
  // again on the due ones, with a total that matches.
  p.*k.all = 0;
  auto total = std::make_shared<long>(listed_count(p, k));
  frame::BrowseDef d = due_list(k, total);
  if (k.pdf_each) {
    // The hint fits on row 20 between the two already there: it takes columns 27 to 42, after the
    // one at column 3 and before the one at column 53.
    d.keys.push_back({Key::alt('w'), {20, 27, "ALT-W a PDF each"}, [](frame::Browse& b) {
                        (void)CSCEPDFS(b.p);
                        b.redraw();
                      }});
  }
  frame::run_browse(p, d);
}

// A view on the whole screen but the last row, which the status line keeps.
frame::Ended show_view(Program& p, Action request, store::Short Program::*shown,
                       void (*draw)(Program&, const store::CandidateRecord&), store::Short Program::*all,
                       std::string_view help) {
  // A request other than a change has no candidate to show. It gives the message and turns the
  // switch on, which the list relies on when it reads itself again.
  if (request != Action::Change) {
    frame::ERRPROC(p, frame::Msg::NoCandidates);
    p.*all = 1;
    return frame::Ended::Abandoned;
  }
  // This result stands when the view is left with Esc; a successful Enter replaces it.
  frame::Ended ended = frame::Ended::Abandoned;
  // The view shows the candidate in HAM; a change found at another station is shown in it.
  const store::RecNo r = p.VICTIMS().recno();
  const std::string saved_help = p.help_topic;
  p.help_topic = help;
  p.*shown = 1;
  {
    // The inner block limits the life of this window: it is gone before the shown flag is cleared
    // and the help topic put back.
    screen::Window cover(p.screen(), screen::Rect{1, 1, 24, screen::kCols}, screen::kMenuAttr, screen::Frame::Single);
    for (;;) {
      // Drawn on each pass, so a candidate reloaded after a change elsewhere appears at once; a
      // beep for an unknown key also comes back here.
      draw(p, p.HAM);
      const Key k = p.read_key();
      if (k.code == Key::Esc || k.code == Key::CtrlEsc) break;
      if (k.code != Key::Enter && k.code != Key::CtrlEnter) {
        p.beep();
        continue;
      }
      // Ended as a change form ends: the record as stored compared with the one shown.
      std::optional<store::CandidateRecord> changed;
      const frame::StepEnd end = frame::write_step(p, [&]() -> frame::Step {
        // If the step is run again, a difference found by an earlier run must not be taken for a
        // result of this one.
        changed.reset();
        store::OwnRecord<store::CandidateRecord> stored(p.store, store::FileId::Victims);
        stored.file.hold(store::Wait::No);
        if (!stored.file.get_recno(r)) {
          // A candidate deleted meanwhile leaves nothing to compare, so the view may end as done.
          // Another read error is passed on as a failure.
          return stored.file.error() == store::Err::RecordNotFound ? frame::written() : frame::failed(stored.file);
        }
        // The record is only compared, not written, so the hold is given up before the comparison.
        stored.file.release();
        if (store::same_record(stored.file.layout(), &stored.record, &p.HAM)) return frame::written();
        changed = stored.record;
        // Refusing keeps the view open, and the copy in changed tells this case from a failure.
        return frame::refused();
      }, {.working_files = frame::WorkingFiles::Checked});
      if (end == frame::StepEnd::Written) {
        ended = frame::Ended::Done;
        break;
      }
      if (changed) {
        // The next Enter compares with this newer version, so it ends the view unless the record
        // has changed yet again.
        p.HAM = *changed;
        frame::show_notice(p, "CHANGED BY ANOTHER STATION");
      }
    }
  }
  p.*shown = 0;
  p.help_topic = saved_help;
  return ended;
}

// These four wrappers drop the result of the functions they call, because a menu entry takes a
// function returning nothing.
void test_csce(Program& p) { (void)CSCETEST(p); }
void test_610(Program& p) { (void)FCC610TEST(p); }
void align_csce(Program& p) { (void)CSCEALIGN(p); }
void align_610(Program& p) { (void)FCC610ALIGN(p); }

}  // namespace

// Unlike opening the list from the menu, this leaves the switch as it stands and adds no Alt-W
// key.
frame::BrowseDef certificate_list(Program& p) {
  return due_list(kCertificates, std::make_shared<long>(listed_count(p, kCertificates)));
}
frame::BrowseDef form610_list(Program& p) { return due_list(kForms610, std::make_shared<long>(listed_count(p, kForms610))); }

void SHOWCSCELIST(Program& p) { run_due_list(p, kCertificates); }
void SHOW610LIST(Program& p) { run_due_list(p, kForms610); }

frame::Ended SHOWCSCE(Program& p, Action request) {
  return show_view(p, request, &Program::gCsceShown, draw_csce_view, &Program::gCsceListAll, "SHOWCSCE");
}
frame::Ended SHOW610(Program& p, Action request) {
  return show_view(p, request, &Program::g610Shown, draw_fcc610_view, &Program::g610ListAll, "SHOW610");
}

// Subtracting from 1 swaps 0 and 1, the two values this code stores in the switch.
void TOGGLECSCE(Program& p) { p.gCsceListAll = static_cast<store::Short>(1 - p.gCsceListAll); }
void TOGGLE610(Program& p) { p.g610ListAll = static_cast<store::Short>(1 - p.g610ListAll); }

void CSCE610RPTS(Program& p) {
  frame::run_menu(p, {"CSCE610RPTS", 19, 40, "Print/Display CSCE's and 610's", {"Enter to Select      Esc to Exit"},
                      {{" CSCE Display/Print ", SHOWCSCELIST},
                       {" Test CSCE Print ", test_csce},
                       {" Print CSCE-like data ", PRINTCSCEDAT},
                       {" Test FCC-610 Print ", test_610},
                       {" FCC-610 Display/Print ", SHOW610LIST},
                       {" CSCE Alignment Page ", align_csce},
                       {" FCC-610 Alignment Page ", align_610}}});
}

}  // namespace koba::certificates
