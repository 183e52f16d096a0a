/*
 * Lists a session's candidates by the state of one element, on the screen or on paper, and can
 * turn a whole selection from "Wants" to "Taking". The selection lives in the gSel fields of
 * Program; selection_of reads them into one value, and selected_rows walks the candidates and
 * keeps those that selected accepts. The browse, the printed list and the bulk change all start
 * from that walk. Its rows are copies, so the browse rebuilds them after anything that may have
 * changed the candidates. The session's slot count has to be current, because it decides how
 * element values are read.
 */
#include "grading/element_status.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "elements/entry.h"
#include "elements/values.h"
#include "fees/fees.h"
#include "frame/messages.h"
#include "frame/printer_setup.h"
#include "frame/printing.h"
#include "frame/session_record.h"
#include "frame/write.h"
#include "platform/dates.h"
#include "platform/formats.h"
#include "platform/text.h"
#include "print/page.h"
#include "candidates/registration.h"
#include "screen/entry.h"
#include "slots/code_slots.h"

namespace koba::grading {

using elements::Value;
using frame::Program;
using frame::Step;
using screen::Key;
using store::CandidateRecord;

namespace {

// The screen: 21 rows by 78 columns.
constexpr int kRows = 21, kCols = 78;
// The list takes rows 7 to 17, which leaves row 18 for the total and row 20 for the keys.
constexpr int kFirstRow = 7, kListRows = 11;
constexpr std::array<int, 8> kCodeCols = {48, 51, 54, 57, 60, 63, 66, 69};
// Put at column 3, so "First" falls on column 24, "M" on 41 and "1A" on 48, where draw puts the
// values. Change the text and those columns together.
constexpr std::string_view kHeading = "Last                 First            M      1A 1B 1C  2 3A 3B 4A 4B";
constexpr std::string_view kTotal = "Total candidates meeting selection criteria:";

const std::vector<std::string> kCandidateChoices = {"Pending", "All"};
const std::vector<std::string> kMatchChoices = {"First", "Any", "All"};
// The order gives the element number: the position in this list plus one is what gSelElemNo holds.
const std::vector<std::string> kElementChoices = {"1A", "1B", "1C", "2", "3A", "3B", "4A", "4B"};

// The printed list.
constexpr std::array<int, 8> kPrintCodeCols = {51, 55, 59, 62, 66, 70, 74, 78};
// Printed from column 1, which sets "Last Name" at 5, "First Name" at 26 and "1A" at 51, the
// columns print_element_status uses for its lines.
constexpr std::string_view kPrintHeading =
    "    Last Name            First Name      MI       1A  1B  1C  2  3A  3B  4A  4B";

bool pending(int n, const store::Str<8>& v, store::Short slots) { return elements::is_pending(elements::value_kind(n, v, slots)); }

// The candidate's elements between the candidate and the element `n`: for a code element the
// faster ones up to 1C (a pass there settles the slower), for a written element the written ones
// before it.
bool earlier_test_pending(const CandidateRecord& c, int n, store::Short slots) {
  // For 1A (n = 1) this looks at 2 to 3, for 3B (n = 6) at 4 to 5. For 1C and for 2 the range is
  // empty, 4 to 3, so nothing can come before them.
  const int from = n <= 3 ? n + 1 : 4;
  const int to = n <= 3 ? 3 : n - 1;
  for (int k = from; k <= to; ++k) {
    if (pending(k, c.Elements[static_cast<std::size_t>(k - 1)], slots)) return true;
  }
  return false;
}

// The candidates of the session that meet the selection, in last-name order.
struct Row {
  store::RecNo recno;
  // A copy as of the last reading; whoever changes the candidate has to read it again by recno.
  CandidateRecord c;
};
std::vector<Row> selected_rows(Program& p) {
  std::vector<Row> rows;
  const Selection selection = selection_of(p);
  // A record buffer of its own, so walking the candidates does not overwrite HAM, the one the
  // program is working on.
  store::OwnRecord<CandidateRecord> candidate(p.store, store::FileId::Victims);
  store::RecordFile& candidates = candidate.file;
  candidates.clear(store::Fill::Lowest);
  candidates.set(1);
  while (candidates.next()) {
    if (selected(candidate.record, selection, p.SES.Slots)) rows.push_back({candidates.recno(), candidate.record});
  }
  // next also returns false on a failure. NotAvailable is the normal end; any other error is
  // reported, and the rows read so far are still returned.
  if (candidates.error() != store::Err::NotAvailable) frame::ERRPROC(p, frame::Msg::StoreError);
  return rows;
}

// The bulk change needs candidates not yet completed, for whom this is the next test, with a value
// that means it is still to be taken: "Wants" or a slot.
bool take_allowed(const Program& p) {
  if (!(p.gSelCand == "Pending") || !(p.gSelMatch == "First")) return false;
  return p.gSelValue == elements::kWants || slots::is_slot_value(p.gSelValue);
}

// A status word as ELEMSTAT.DAT spells it, found in any case.
bool status_word(Program& p, store::Str<8>& value) {
  store::OwnRecord<store::ElemStatRecord> status(p.store, store::FileId::ElemStat);
  status.record.Status = value;
  // The quick way: a lookup by key with the word as typed. The scan below runs only when that
  // finds nothing.
  bool found = status.file.get(1);
  if (!found) {
    const std::string typed = platform::upper(value.trimmed());
    status.file.set_physical();
    while (!found && status.file.next()) {
      // A blank entry never matches, so it ends as not found and ELSTATCALC goes on to the choice
      // list.
      found = !typed.empty() && platform::upper(status.record.Status.trimmed()) == typed;
    }
  }
  // The file's own spelling replaces what was typed, so that the selection is compared with the
  // candidates' values in that form.
  if (found) value = status.record.Status;
  return found;
}

}  // namespace

// The clamp keeps the element within 1 to 8, because selected uses it as an index: an unset 0
// becomes 1.
Selection selection_of(const Program& p) {
  return {p.gSelCand, p.gSelMatch, std::clamp<int>(p.gSelElemNo, 1, 8), p.gSelValue};
}

// "All" looks at neither element nor value, so it is decided before them. "Any" needs the value
// alone; what is left is "First", which also wants no earlier test pending. A candidate wanting 3A
// with 2 still pending is therefore found by "Any" and not by "First".
bool selected(const CandidateRecord& c, const Selection& s, store::Short slots) {
  if (s.candidates == "Pending" && !(c.Completed == "N")) return false;
  if (s.match == "All") return true;
  if (!(c.Elements[static_cast<std::size_t>(s.element - 1)] == s.value)) return false;
  if (s.match == "Any") return true;
  return !earlier_test_pending(c, s.element, slots);
}

// Applies to the candidate in HAM the same test the list applies to its rows.
bool ELSTATOK(Program& p) { return selected(p.HAM, selection_of(p), p.SES.Slots); }

// Turns what was typed into a value to select by, trying in turn a slot number after a dash, a
// slot as it stands, a status word and at last the choice list. False means that the choice list
// gave nothing either.
bool ELSTATCALC(Program& p, store::Str<8>& value) {
  const std::string_view text = value.trimmed();
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos && p.SES.Slots > 0) {
    const std::string_view number = text.substr(dash + 1);
    // Two digits at most keep the conversion small. In a session with three slots "-2" becomes the
    // text of slot 2, while "-0", "-7" and "-123" stay as typed and go on to the next attempts.
    const bool digits = !number.empty() && number.size() <= 2 &&
                        std::all_of(number.begin(), number.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    const int k = digits ? std::stoi(std::string(number)) : 0;
    if (k >= 1 && k <= p.SES.Slots) value = slots::slot_text(p.SES, k);
  }
  if (elements::ISCWSLOT(p.SES, 1, value)) return true;
  if (status_word(p, value)) return true;
  p.ELE.Status = value;
  if (!elements::ECHOICES2(p)) return false;
  value = p.ELE.Status;
  return true;
}

bool ELSTATTAKE(Program& p) {
  if (!take_allowed(p)) {
    frame::ERRPROC(p, frame::Msg::NotPendingFirstWants);
    return false;
  }
  // The record numbers are gathered before the write step begins; inside it each candidate is read
  // and tested again, since others may have changed meanwhile.
  std::vector<store::RecNo> chosen;
  for (const Row& r : selected_rows(p)) chosen.push_back(r.recno);
  if (chosen.empty()) return false;
  const std::size_t i = static_cast<std::size_t>(std::clamp<int>(p.gSelElemNo, 1, 8) - 1);
  const Selection selection = selection_of(p);
  const frame::StepEnd end = frame::write_step(p, [&]() -> Step {
    store::OwnRecord<CandidateRecord> candidate(p.store, store::FileId::Victims);
    CandidateRecord& c = candidate.record;
    store::RecordFile& candidates = candidate.file;
    bool changed = false;
    // "Wants" makes no fee due and "Taking" does: a candidate may stop being no-fee.
    int no_fee_change = 0;
    for (store::RecNo r : chosen) {
      // Asks for the record to be held by the read that follows, so that it cannot change between
      // the test and the put. With Wait::No a record held elsewhere ends the step as a failure.
      candidates.hold(store::Wait::No);
      if (!candidates.get_recno(r)) {
        if (candidates.error() == store::Err::RecordNotFound) continue;  // deleted meanwhile
        return frame::failed(candidates);
      }
      if (!selected(c, selection, p.SES.Slots)) {
        candidates.release();  // changed meanwhile: no longer selected
        continue;
      }
      // Has to be worked out before the element is overwritten on the next line.
      const bool was_no_fee = fees::no_fee(c.Elements);
      c.Elements[i] = elements::kTaking;
      // Adds -1 for a candidate who stops being no-fee and 0 for one whose state stays. If three
      // of the chosen stop, the session's count goes down by 3.
      no_fee_change += static_cast<int>(fees::no_fee(c.Elements)) - static_cast<int>(was_no_fee);
      if (!candidates.put()) return frame::failed(candidates);
      changed = true;
    }
    // When no candidate was left to change, the session record is not touched, and the step still
    // counts as written.
    if (!changed) return frame::written();
    // In the same step as the candidates, so the no-fee count and the elements it is counted from
    // are written together.
    return frame::edit_session_record(p, frame::current_session(p), [no_fee_change](store::SessionRecord& s) {
      // Goes up by one for the whole step, however many candidates it changed; a negative value is
      // left as it is.
      if (s.Unmerged >= 0) store::add_to_counter(s.Unmerged, 1);
      store::add_to_counter(s.NoFeeCount, no_fee_change);
      return frame::written();
    });
  }, {.working_files = frame::WorkingFiles::Checked});
  return end == frame::StepEnd::Written;
}

namespace {

// The head of the printed list: session s and the selection.
print::Page list_head(const Program& p, const store::SessionRecord& s) {
  print::Page head(8);
  head.text(1, 33, 0, "Element status list");
  head.text(2, 1, 0, "Sponsor:").text(2, 11, 32, s.Sponsor.trimmed()).text(2, 58, 0, "VEC:").text(2, 64, 16, s.Vec.trimmed());
  std::string place(s.City.trimmed());
  // The comma comes only with a state, so a session without one prints the city alone.
  if (!s.State.blank()) place += ", " + std::string(s.State.trimmed());
  head.text(3, 1, 0, "Location:").text(3, 11, 32, place);
  head.text(3, 58, 0, "Session Date:").text(3, 72, 8, platform::format_date_short(s.Date));
  head.text(5, 1, 0, "Candidates:").text(5, 13, 7, p.gSelCand.trimmed());
  head.text(5, 58, 0, "Match:").text(5, 65, 5, p.gSelMatch.trimmed());
  head.text(6, 1, 0, "Element:").text(6, 13, 2, p.gSelElem.trimmed());
  head.text(6, 58, 0, "Value:").text(6, 65, 8, p.gSelValue.trimmed());
  head.text(8, 1, 0, kPrintHeading);
  return head;
}

}  // namespace

void print_element_status(Program& p, const std::function<bool()>& aborted, print::Output& out) {
  const print::Page head = list_head(p, p.SES);
  print::Page foot(1);
  foot.text(1, 72, 0, "Page").text(1, 77, 0, "1");
  print::Document doc(out, 0, head.band(), foot.band());
  int number = 0;
  // Selects afresh and does not use the rows on the screen, so the paper shows the candidates as
  // stored at this moment.
  for (const Row& r : selected_rows(p)) {
    const CandidateRecord& c = r.c;
    print::Page line(1);
    line.text(1, 1, 2, platform::format_number(++number, 2)).text(1, 3, 1, ")");
    line.text(1, 5, 20, c.LastName.trimmed()).text(1, 26, 16, c.FirstName.trimmed());
    line.text(1, 43, 1, c.MI.trimmed()).text(1, 45, 4, c.Suffix.trimmed());
    for (int n = 1; n <= 8; ++n) {
      line.text(1, kPrintCodeCols[static_cast<std::size_t>(n - 1)], 2,
                elements::element_code(n, c.Elements[static_cast<std::size_t>(n - 1)], p.SES.Slots));
    }
    doc.print(line);
    // Asked after each line; the break still leads to doc.close, so a stopped list is ended like a
    // full one.
    if (aborted()) break;
  }
  doc.close();
}

void ELSTATPRINT(Program& p) {
  frame::SETDEVICE(p, "REPORTS");
  frame::PrintJob job(p, frame::appended(p.gPrintPort.trimmed()), frame::job_title(p, "Element status"));
  print_element_status(p, [&job] { return job.aborted(); }, job.output());
  (void)job.finish();
}

// ---- the browse ----
namespace {

// The browse. The cursor stays in one of the four selection fields, and the key that ends the
// editing of a field decides what happens next, so the list can be scrolled without leaving the
// field.
class ElementStatus {
 public:
  explicit ElementStatus(Program& p) : p_(p), w_(p.screen(), kRows, kCols, screen::kMenuAttr, screen::Frame::Double) {}
  void run();

  // The screen's own keys, in a table with their labels.
  void open_full_record();
  void print_list();
  void take_wanted();
  struct OwnKey;
  static const OwnKey kOwnKeys[];

 private:
  void rebuild(store::RecNo keep);
  void draw();
  [[nodiscard]] Key edit_field();
  // Leaving a selection field: its value checked and taken; false keeps the cursor there.
  bool leave_field();
  void move_bar(int by);
  [[nodiscard]] store::RecNo highlighted() const {
    // With an empty list there is no row to index, and 0 stands for no candidate.
    return rows_.empty() ? 0 : rows_[static_cast<std::size_t>(bar_)].recno;
  }

  Program& p_;
  screen::Window w_;
  std::vector<Row> rows_;
  // Rows counted from 0: the highlighted one and the first one shown. After each move or rebuild
  // the bar lies within the 11 rows from top_ on.
  int bar_ = 0, top_ = 0;
  int field_ = 0;  // Candidates, Match, Element, Value
  // What is being typed as the value; gSelValue keeps the old one until leave_field accepts this.
  std::string value_text_;
};

// Each with its label on the key-help line, row 20.
struct ElementStatus::OwnKey {
  Key key;
  int col;
  std::string_view label;
  void (ElementStatus::*run)();
};
// This one table drives the keys in run, the labels in draw and the list from element_status_keys.
// The last label is 32 characters long and ends at column 76, inside the 78 columns of the window.
const ElementStatus::OwnKey ElementStatus::kOwnKeys[] = {
    {Key::alt('f'), 3, "Alt-F to Modify", &ElementStatus::open_full_record},
    {Key::alt('p'), 22, "Alt-P to Print List", &ElementStatus::print_list},
    {Key::alt('t'), 45, "Alt-T Change \"Wants\" to \"Taking\"", &ElementStatus::take_wanted},
};
constexpr int kKeyRow = 20;

// Reads the list again and puts the bar back on the candidate `keep`, or on the first row if that
// one is no longer selected.
void ElementStatus::rebuild(store::RecNo keep) {
  rows_ = selected_rows(p_);
  bar_ = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].recno == keep) bar_ = static_cast<int>(i);
  }
  // A shorter list may end above the old top row, so the top is pulled back first and then moved
  // to take in the bar. With 15 rows the top is at most 4, and a bar on row 14 gives just that: 14
  // - 11 + 1.
  top_ = std::clamp(top_, 0, std::max(0, static_cast<int>(rows_.size()) - kListRows));
  if (bar_ < top_) top_ = bar_;
  if (bar_ >= top_ + kListRows) top_ = bar_ - kListRows + 1;
}

void ElementStatus::draw() {
  const Program& p = p_;
  w_.put(4, 3, "Candidates:");
  w_.put(4, 49, "Match:");
  w_.put(5, 3, "Element   :");
  w_.put(5, 49, "Value:");
  screen::show_entry(p_.screen(), w_.screen_row(4), w_.screen_col(14), 7, p.gSelCand.str(), screen::kMenuAttr);
  screen::show_entry(p_.screen(), w_.screen_row(4), w_.screen_col(56), 5, p.gSelMatch.str(), screen::kMenuAttr);
  screen::show_entry(p_.screen(), w_.screen_row(5), w_.screen_col(14), 2, p.gSelElem.str(), screen::kMenuAttr);
  screen::show_entry(p_.screen(), w_.screen_row(5), w_.screen_col(56), 8, p.gSelValue.str(), screen::kMenuAttr);
  w_.put(6, 3, kHeading);
  for (int i = 0; i < kListRows; ++i) {
    const int row = kFirstRow + i;
    // Blanked before the test for the end of the list, so that rows no longer used lose their old
    // text.
    w_.put(row, 2, std::string(kCols - 2, ' '));
    const std::size_t at = static_cast<std::size_t>(top_ + i);
    if (at >= rows_.size()) continue;
    const CandidateRecord& c = rows_[at].c;
    w_.put(row, 3, c.LastName.str());
    w_.put(row, 24, c.FirstName.str());
    w_.put(row, 41, c.MI.str());
    w_.put(row, 43, c.Suffix.str());
    for (int n = 1; n <= 8; ++n) {
      w_.put(row, kCodeCols[static_cast<std::size_t>(n - 1)],
             elements::element_code(n, c.Elements[static_cast<std::size_t>(n - 1)], p.SES.Slots));
    }
    w_.put(row, 72, c.SeqNo == 0 ? std::string(3, ' ') : platform::format_number(c.SeqNo, 3));
    // Painted last, over the finished texts of the row.
    if (top_ + i == bar_) w_.paint(row, 2, kCols - 2, screen::kBarAttr);
  }
  w_.put(18, 16, kTotal);
  w_.put(18, 61, platform::format_number(static_cast<long long>(rows_.size()), 3));
  for (const OwnKey& k : kOwnKeys) w_.put(kKeyRow, k.col, std::string(k.label));
}

Key ElementStatus::edit_field() {
  Program& p = p_;
  screen::EntryStyle style;
  style.normal = screen::kMenuAttr;
  auto choose = [&](int row, int col, int shown, const std::vector<std::string>& choices, auto& value) {
    std::size_t index = 0;
    // A value that matches no choice leaves the index at 0, so passing through the field sets it
    // to the first choice.
    for (std::size_t i = 0; i < choices.size(); ++i) {
      if (value == choices[i]) index = i;
    }
    const Key k = screen::edit_choice(p.console, w_.screen_row(row), w_.screen_col(col), shown, choices, index, style);
    value = choices[index];
    return k;
  };
  switch (field_) {
    case 0: return choose(4, 14, 7, kCandidateChoices, p.gSelCand);
    case 1: return choose(4, 56, 5, kMatchChoices, p.gSelMatch);
    case 2: {
      const Key k = choose(5, 14, 2, kElementChoices, p.gSelElem);
      // The number follows the text, because the screen shows gSelElem while selection_of reads
      // gSelElemNo: "3A" is at position 4 and gives 5.
      p.gSelElemNo = static_cast<store::Short>(
          std::find(kElementChoices.begin(), kElementChoices.end(), std::string(p.gSelElem.trimmed())) -
          kElementChoices.begin() + 1);
      return k;
    }
    default: {
      value_text_ = p.gSelValue.str();
      // Status words such as "Wants" are in mixed case, so the typing is not turned into capitals.
      style.upper = false;
      return screen::edit_entry(p.console, w_.screen_row(5), w_.screen_col(56), 8, value_text_, 8, style);
    }
  }
}

bool ElementStatus::leave_field() {
  if (field_ != 3) return true;
  store::Str<8> value(value_text_);
  if (!ELSTATCALC(p_, value)) return false;
  p_.gSelValue = value;
  return true;
}

// Page keys and the jumps to either end come through here too, and the clamp stops them at the
// first or last row. The beep tells that the bar was already there.
void ElementStatus::move_bar(int by) {
  if (rows_.empty()) return p_.beep();
  const int last = static_cast<int>(rows_.size()) - 1;
  const int to = std::clamp(bar_ + by, 0, last);
  if (to == bar_ && by != 0) p_.beep();
  bar_ = to;
  if (bar_ < top_) top_ = bar_;
  if (bar_ >= top_ + kListRows) top_ = bar_ - kListRows + 1;
}

void ElementStatus::run() {
  const std::string saved_help = p_.help_topic;
  p_.help_topic = "ELEMSTAT";
  w_.put_centred(2, "Element Status");
  rebuild(0);
  for (;;) {
    draw();
    // Remembered so that the candidates are read again only if the field really changed the
    // selection.
    const Selection before = selection_of(p_);
    const Key k = edit_field();
    const bool moves_on = k.code == Key::Enter || k.code == Key::Tab || k.code == Key::BackTab;
    // The typed value is checked only by keys that leave or accept the field. With others, such as
    // the arrows or Esc, it is dropped, since edit_field starts again from gSelValue.
    if (field_ == 3 && (moves_on || k.code == Key::CtrlEnter)) {
      if (!leave_field()) continue;
    }
    const Selection after = selection_of(p_);
    const bool changed = !(before.candidates == after.candidates) || !(before.match == after.match) ||
                         before.element != after.element || !(before.value == after.value);
    // The bar's candidate is looked up in the old rows before they are replaced, so the bar stays
    // on the same person if still selected.
    if (changed) rebuild(highlighted());
    switch (k.code) {
      case Key::CtrlEsc:
      case Key::Esc:
        p_.help_topic = saved_help;
        return;
      case Key::Enter:
      case Key::Tab: field_ = (field_ + 1) % 4; break;
      // Adding 3 modulo 4 is one step back without going negative: from field 0 to field 3.
      case Key::BackTab: field_ = (field_ + 3) % 4; break;
      case Key::Up: move_bar(-1); break;
      case Key::Down: move_bar(1); break;
      case Key::PgUp: move_bar(-kListRows); break;
      case Key::PgDn: move_bar(kListRows); break;
      case Key::CtrlPgUp: move_bar(-static_cast<int>(rows_.size())); break;
      case Key::CtrlPgDn: move_bar(static_cast<int>(rows_.size())); break;
      default: {
        const auto own =
            std::find_if(std::begin(kOwnKeys), std::end(kOwnKeys), [k](const OwnKey& o) { return o.key == k; });
        // Ctrl-Enter has done its work above by taking the value, so it passes without a beep;
        // other unknown keys get one.
        if (own != std::end(kOwnKeys)) {
          (this->*own->run)();
        } else if (k.code != Key::CtrlEnter) {
          p_.beep();
        }
      }
    }
  }
}

// Those changed no longer hold the selected value and drop out of the list. The rows are read
// again after a refusal or a failure as well.
void ElementStatus::take_wanted() {
  if (ELSTATTAKE(p_)) field_ = 2;  // on to the next element
  rebuild(highlighted());
}

void ElementStatus::open_full_record() {
  if (rows_.empty()) {
    p_.beep();
    return;
  }
  const store::RecNo r = highlighted();
  // Reads the candidate first, and a record that has gone since the list was built gets a beep.
  // Either way the list is rebuilt around the same record number.
  if (!p_.VICTIMS().get_recno(r) || !candidates::open_full_record(p_, r)) p_.beep();
  rebuild(r);
}

void ElementStatus::print_list() {
  ELSTATPRINT(p_);
  rebuild(highlighted());
}

}  // namespace

// Hands out the browse's keys with their places on the screen, taken from the table itself so that
// no window has to be open.
std::vector<std::pair<Key, frame::TextDef>> element_status_keys() {
  std::vector<std::pair<Key, frame::TextDef>> keys;
  for (const auto& k : ElementStatus::kOwnKeys) keys.push_back({k.key, {kKeyRow, k.col, std::string(k.label)}});
  return keys;
}

void ELEMSTAT(Program& p) {
  (void)frame::read_current_session(p);  // the slot table as now stored
  ElementStatus screen(p);
  screen.run();
}

}  // namespace koba::grading
