// The Element Status browse (ELEMSTAT): who is waiting for which element, a group moved from
// "Wants" to "Taking" as a test starts (Alt-T), and the list printed (Alt-P).
//
// The selection: the candidates ("Pending": not yet completed, or "All"), an element, a value
// (a status word or a code slot, given as -k or hh:mm-k) and how to match: "All" lists every
// candidate, "Any" those whose element holds the value, "First" those for whom it is also the
// next test: no higher-speed code element up to 1C, nor for a written element an earlier
// written element from 2 on, is still pending. The selection is kept for the run.
//
// The list holds the session's candidates that meet it, in last-name order, with the two-letter
// codes of their elements and how many they are; it is made again whenever the selection
// changes and after each key. Tab, Enter and Shift-Tab move between the selection fields; the
// cursor keys move the bar; Alt-F opens the highlighted candidate's full record.
//
// Alt-T is allowed for Pending, First and a value "Wants" or a code slot (otherwise message 32):
// every candidate selected gets "Taking" in the element, all in one step (the element counts
// stay as they are: both values count as active; a candidate whose element makes a fee due
// once taken leaves the no-fee count; the session counts one more unmerged change).
//
// Alt-P prints on the reports printer, appended to an output file: the heading with the session
// and the selection, then one numbered line per candidate, then the page number.
#pragma once
#include <functional>
#include <utility>
#include <vector>

#include "frame/form.h"
#include "frame/program.h"
#include "print/output.h"

namespace koba::grading {

// The selection as the browse keeps it.
struct Selection {
  store::Str<7> candidates = "Pending";
  store::Str<5> match = "First";
  int element = 3;  // 1 .. 8
  store::Str<8> value = "Wants";
};
[[nodiscard]] Selection selection_of(const frame::Program& p);
// Whether a candidate meets the selection, in a session with `slots` code slots.
[[nodiscard]] bool selected(const store::CandidateRecord& c, const Selection& s, store::Short slots);
// ELSTATOK: the candidate in HAM meets the program's selection.
[[nodiscard]] bool ELSTATOK(frame::Program& p);

// ELSTATCALC for the Value field: the value completed as a slot value (-2 or 10:15-2 becomes
// the slot's hh:mm-k), accepted as a slot value or a status word (in any case), or else chosen
// from the pick list; false when the pick list was left with Esc.
[[nodiscard]] bool ELSTATCALC(frame::Program& p, store::Str<8>& value);

// ELSTATTAKE: "Wants" (or the slot) to "Taking" for the selected candidates; message 32 outside
// its conditions. True when the step was written.
bool ELSTATTAKE(frame::Program& p);
// ELSTATPRINT, and the list on an open output.
void ELSTATPRINT(frame::Program& p);
void print_element_status(frame::Program& p, const std::function<bool()>& aborted, print::Output& out);

void ELEMSTAT(frame::Program& p);
// The browse's own keys, with their labels on its key-help line (for tests).
[[nodiscard]] std::vector<std::pair<screen::Key, frame::TextDef>> element_status_keys();

}  // namespace koba::grading
