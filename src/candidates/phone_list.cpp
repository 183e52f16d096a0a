/*
 * Describes the telephone list as data and hands it to the general list machinery, which calls
 * back to draw rows, position by last name and open the form. The callbacks share the record
 * buffer HAM: a row is drawn from it, and the lookup puts its text there in upper case, the case
 * in which the registration form takes last names.
 */
#include "candidates/phone_list.h"

#include "platform/formats.h"
#include "candidates/candidate_lists.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace koba::candidates {

using frame::Program;

// Box 21 x 78: title row 2 col 25; heads on row 4 from col 3; twelve rows 5 to 16; the lookup on
// row 17; the key on row 19.
frame::BrowseDef phone_list(Program&) {
  return {
      .file = store::FileId::Victims,
      .key = 1,
      .rows = 21,
      .cols = 78,
      .top = 1,
      .left = 2,
      .title = "Update Candidate Phone Numbers",
      .title_col = 25,
      .texts = {{4, 3, "Last Name            First Name  M      Call   Day   Nite 73 C 6 $ V N"},
                {17, 3, "Lookup Last Name:"}},
      .first_row = 5,
      .page_rows = 12,
      .bar_col = 2,
      .bar_width = 76,
      .draw_row =
          [](frame::Browse& b, int row) {
            const store::CandidateRecord& c = b.p.HAM;
            screen::Window& w = b.window();
            w.put(row, 3, c.LastName.str());
            // The registration form takes 16 letters here; cutting to 11 ends the name at column
            // 34, clear of the initial at 36.
            w.put(row, 24, platform::first_chars(c.FirstName.view(), 11));
            w.put(row, 36, c.MI.str());
            w.put(row, 38, c.Suffix.str());
            w.put(row, 43, c.Call.str());
            // Four blanks are put when the number is known, so the cells are right whatever the
            // row showed before.
            w.put(row, 50, c.DayPhone == 0 ? "Need" : "    ");
            w.put(row, 56, c.NightPhone == 0 ? "Need" : "    ");
            w.put(row, 62, c.Completed.str());
            w.put(row, 64, c.CsceState.str());
            w.put(row, 66, c.Req610.str());
            w.put(row, 68, c.FeePaid > 0 ? "Y" : "N");
            // A verified identity shows as blank, so that the other values stand out.
            w.put(row, 70, c.Verified == "Y" ? " " : c.Verified.str());
            w.put(row, 72, c.Notes.blank() ? " " : "!");
            // A sequence number of 0 means none was given and shows as blanks, not as a zero.
            w.put(row, 74, c.SeqNo == 0 ? "   " : platform::format_number(c.SeqNo, 3));
          },
      .update =
          [](Program& q, frame::Action request) {
            // Change alone reaches PHONEUPD. Another request ends as Abandoned, which tells the
            // list that nothing was written.
            if (request != frame::Action::Change) {
              q.beep();  // Ins and Del only beep
              return frame::Ended::Abandoned;
            }
            return PHONEUPD(q, request);
          },
      .can_insert = false,
      .can_delete = false,
      .locator = frame::BrowseDef::Locator{17, 21, 20, [](Program& q, std::string_view text) { q.HAM.LastName = platform::upper(text); }},
      .keys = {{screen::Key::Enter, {19, 33, "Enter to Modify"}}},
      .help = "PHONELIST",
  };
}

void PHONELIST(Program& p) {
  const frame::BrowseDef d = phone_list(p);
  frame::run_browse(p, d);
}

}  // namespace koba::candidates
