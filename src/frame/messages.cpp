/*
 * Shows numbered messages, notices, questions and stop boxes, each holding the program until the
 * operator presses a key the box takes. Numbered messages come from a table whose texts are
 * functions of Program, so the fields they name must be filled before ERRFUNC() is called.
 * ERRFUNC(), the notices, show_done() and ask() share run_box(), which draws the lines, waits and
 * returns the key. STOPBOX() has its own loop, because Esc there ends the program by an exception.
 * wrap_text() and remedy_for() prepare text for these boxes.
 */
#include "frame/messages.h"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "frame/log.h"
#include "platform/dates.h"
#include "platform/names.h"
#include "platform/utf8.h"
#include "screen/screen.h"

namespace koba::frame {

using screen::Attr;
using screen::Color;
using screen::Key;

namespace {

// Accepted keys of a message.
enum Accept : unsigned {
  // Single bits, so that a message can combine the keys it takes with |.
  kCtrlEnter = 1, kCtrlEsc = 2, kEnter = 4, kEsc = 8, kLetterC = 16,
  kAll = kCtrlEnter | kCtrlEsc | kEnter | kEsc | kLetterC,
};

using Text = std::function<std::string(Program&)>;
// One line of a message. The text is a function, called when the message is shown, so it can name
// the candidate or slot of that moment.
struct Row {
  int row;
  Text text;
  bool blink = false;  // blinking red on light grey
};
// One entry of the table. The prompt goes to row 7, so the rows of an entry have to stay above it.
struct Message {
  Msg number;
  Box box;  // the box the message is written for: it decides the default prompt
  std::vector<Row> rows;
  Text prompt;  // empty: the box's default prompt
  unsigned keys;
};

// Keeps only the pointer, so it must be given a string that outlives the table, such as a literal.
Text lit(const char* s) {
  return [s](Program&) { return std::string(s); };
}
// The full name of the candidate now in p.HAM, trimmed of the fields' padding.
std::string name(Program& p) {
  return platform::person_name(p.HAM.FirstName.trimmed(), p.HAM.MI.trimmed(), p.HAM.LastName.trimmed(), p.HAM.Suffix.trimmed());
}
std::string slot(Program& p) { return slot_value(p.gSlotTime, p.gSlotNo); }

// The message table, in number order.
const std::vector<Message>& table() {
  // Built once, at the first call. That is early enough for every message, since the entries hold
  // functions and not finished texts.
  static const std::vector<Message> messages = {
      {Msg::StoreError, Box::A, {{4, [](Program& p) { return std::string(p.store.last_error_text()); }}}, {}, kAll},
      {Msg::SelectSessionFirst, Box::A,
       {{4, lit("Select a session first.")}, {5, lit("(Pre-Session Activities, Define/Select Session)")}}, {}, kAll},
      {Msg::NoCandidates, Box::A, {{4, lit("No Candidates Available")}}, {}, kAll},
      {Msg::InvalidCsceDate, Box::A, {{4, lit("Invalid CSCE date or CSCE over 365 days old.")}}, {}, kAll},
      {Msg::InvalidCall, Box::A, {{4, lit("Invalid U.S. Call sign.")}}, {}, kAll},
      {Msg::VeNotAtSession, Box::A,
       {{4, lit("VE specified is not registered at this session.")},
        {5, lit("Add them with Session Activities, Attending VE's.")}},
       {}, kAll},
      {Msg::VeIneligible, Box::A, {{4, lit("VE specified is ineligible to sign forms for this candidate.")}}, {}, kAll},
      {Msg::SpecifyCityState, Box::A, {{4, lit("Please Specify City/State.")}}, {}, kAll},
      {Msg::SpecifyAddress, Box::A, {{4, lit("Please Specify Address.")}}, {}, kAll},
      {Msg::NotVerified, Box::A,
       {{2, lit("Pre-registered candidate not verified")},
        {3, lit("Please Verify this candidate's identification")},
        {4, lit("and the originals of any license/CSCE's presented.")},
        {5, lit("When done, change verified to Yes on the registration form.")}},
       {}, kAll},
      {Msg::SlotsHoldCandidates, Box::A,
       {{4, lit("Cannot delete slots containing candidates.")}, {5, lit("Move their candidates to another slot first.")}},
       {}, kAll},
      {Msg::SlotTimeDiffers, Box::A, {{4, lit("Time does not match specified Slot.")}}, {}, kAll},
      {Msg::SlotSpeedDiffers, Box::A, {{4, lit("Slot is for a different speed. Choose another.")}}, {}, kAll},
      {Msg::SlotClosed, Box::A, {{4, lit("Specified CW Slot is closed.  Choose another.")}}, {}, kAll},
      {Msg::NoSlotFree, Box::A,
       {{4, lit("All slots at this speed are either closed or full.")},
        {5, lit("Open one with Miscellaneous Stuff, Open/Close Code Slots.")}},
       {}, kAll},
      {Msg::SlotAllocated, Box::B,
       {{4, [](Program& p) { return "Allocated CW slot " + slot(p) + " as " + std::to_string(p.gSlotWpm) + " WPM."; }}},
       lit("Press Escape to abort, or Control-Enter to accept."), kCtrlEnter | kEsc},
      {Msg::SlotDeallocated, Box::B,
       {{3, [](Program& p) { return "CW slot " + slot(p) + " has been deallocated."; }},
        {4, lit("It is now available for any code speed.")}},
       {}, kAll},
      {Msg::Reregistered, Box::B,
       {{2, lit("Candidate")}, {3, name}, {4, lit("Has been re-registered.")},
        {6, lit("Candidate must receive a different test version"), true}},
       {}, kAll},
      {Msg::SlotNotReallocated, Box::A,
       {{3, lit("Could not re-allocate a code slot for the candidate.")},
        {4, lit("Manually check and reschedule the CW test.")}},
       {}, kAll},
      {Msg::RefundFee, Box::A,
       {{2, name}, {3, lit("Has taken only Novice elements.")}, {4, lit("The session fee must be refunded.")},
        {5, lit("Press Control-Enter to change the fee to $0.00,")}},
       lit("or Press Escape to leave unchanged."), kCtrlEnter | kEsc},
      {Msg::FeeGoesToRetake, Box::B,
       {{2, name}, {3, lit("Has taken only Novice elements.")}, {4, lit("The session fee must be refunded.")},
        {5, lit("However, it will be applied to re-registration.")}},
       {}, kAll},
      {Msg::NotesNeeded, Box::A,
       {{3, lit("If Verified is '*', then Notes cannot be blank.")}, {4, lit("You must provide a a reason.")}},
       {}, kAll},
      {Msg::Uncompleted, Box::B, {{3, name}, {4, lit("Has been uncompleted.")}}, {}, kAll},
      {Msg::InvalidSession, Box::A, {{4, lit("Invalid Session.")}}, {}, kAll},
      {Msg::ActiveSession, Box::A,
       {{3, lit("Cannot have an active session.")},
        {4, lit("Merge it (Post-Session Activities, Merge Active Session)")},
        {5, lit("or clear it (Maintenance, Clear Current Session) first.")}},
       {}, kAll},
      {Msg::DeletedSession, Box::A, {{4, lit("Cannot use a deleted session.")}}, {}, kAll},
      {Msg::AddressForPrinting, Box::B,
       {{2, lit("Cannot print CSCE or 610 for")}, {3, name}, {4, lit("without address, city, and state.")}},
       lit("Press Enter to update, or escape to abort printing."), kEnter | kEsc},
      {Msg::LastConfiguration, Box::A,
       {{4, lit("Cannot delete the last configuration record.")}, {5, lit("Add another configuration first.")}}, {}, kAll},
      {Msg::CredentialsExpired, Box::A,
       {{4, lit("VE's credentials or license have expired.")}, {5, lit("Update them in Maintenance, VE Database.")}},
       {}, kAll},
      {Msg::NotPendingFirstWants, Box::A,
       {{3, lit("Cannot perform function unless:")}, {4, lit("Candidate = Pending,  Match = First,")},
        {5, lit("and Value = Wants (or code slot).")}},
       {}, kAll},
      {Msg::CollectFee, Box::A,
       {{2, name}, {3, lit("Has taken elements other than 1A and/or 2,")}, {4, lit("A session fee must be collected.")},
        {5, lit("Press Control-Enter when the fee has been paid,")}},
       lit("or Press Escape to leave fee at $0.00."), kCtrlEnter | kEsc},
      {Msg::InvalidCallArea, Box::A,
       {{2, lit("Call area must be one of the following:")},
        {3, lit("01-09 for Districts 1 through 9, 10 for Call district 0,")},
        {4, lit("11 for Alaska, 12 Caribbean, 13 Pacific, or")},
        {5, lit("DX for foreign.  Leading zeros must be specified.")}},
       {}, kAll},
      {Msg::ClassNeedsBlankCall, Box::A, {{4, lit("Class cannot be NONE unless callsign is blank.")}}, {}, kAll},
      {Msg::OtherCallInHistory, Box::B,
       {{2, lit("Are you sure that callsign is correct???  There is a ")},
        {3, [](Program& p) { return name(p) + " in the database with"; }},
        {4, [](Program& p) {
           // Two records meet here: p.VIC holds the call sign found in the database, p.HAM the one
           // entered. Both must be loaded before this message is shown.
           return std::string(p.VIC.Call.trimmed()) + " as their callsign instead of " + std::string(p.HAM.Call.trimmed());
         }},
        {5, [](Program& p) {
           return "Press Contol-Enter to keep " + std::string(p.HAM.Call.trimmed()) + ", or the the letter C to ";
         }}},
       [](Program& p) {
         // The prompt finishes the sentence begun on row 5, so the two texts have to be changed
         // together.
         return "use " + std::string(p.VIC.Call.trimmed()) + " and the address/phone # stored in the database.";
       },
       kCtrlEnter | kLetterC},
      {Msg::CheckLicenceClass, Box::B, {{3, lit("Please verify class matches that shown on license.")}}, {}, kAll},
      {Msg::DeleteSession, Box::A,
       {{3, lit("Deleting the session will result in the loss of all data.")},
        {4, lit("To reduce the history file size, consider purging instead.")}},
       lit("Press Control-Enter to delete, Escape to abort."), kCtrlEnter | kEsc},
  };
  return messages;
}

// The pointer leads into the static table and stays valid. A number without an entry gives null,
// which callers must check.
const Message* find(Msg number) {
  for (const auto& m : table()) {
    if (m.number == number) return &m;
  }
  return nullptr;
}

constexpr Attr kBoxA{Color::White, Color::Red};
constexpr Attr kBoxB{Color::Yellow, Color::LightGrey};
constexpr Attr kBlinkRed{Color::Red, Color::LightGrey, true};
// The text area is 60 columns from column 7, so it ends at column 66 of 72 and leaves the same
// margin on both sides.
constexpr int kBoxRows = 8, kBoxCols = 72, kLineCol = 7, kLineWidth = 60;

// Reduces keys that mean the same to one code: Esc becomes Ctrl-Esc, and a small letter its
// capital ('c', 99, becomes 'C', 67). Callers of run_box() therefore see Ctrl-Esc even when Esc
// was pressed.
Key normalise(Key k) {
  if (k.code == Key::Esc || k.code == Key::CtrlEsc) return Key::CtrlEsc;
  if (k.code >= 'a' && k.code <= 'z') return Key(k.code - 32);
  return k;
}

// Expects a key that has been through normalise(); a plain Esc would fall to the default and be
// refused. Since both escapes arrive as Ctrl-Esc, either of the two bits lets either key through.
bool accepted(unsigned keys, Key k) {
  switch (k.code) {
    case Key::CtrlEnter: return keys & kCtrlEnter;
    case Key::CtrlEsc: return keys & (kCtrlEsc | kEsc);
    case Key::Enter: return keys & kEnter;
    case 'C': return keys & kLetterC;
    default: return false;
  }
}

// Shows lines in a message box and waits for an accepted key.
enum class Bell : std::uint8_t { Ring, Silent };
// Draws each line centred on its own row, then reads keys until one is in `keys`, and returns it
// normalised. `keys` must hold at least one bit, or the box could not be left. Bell::Silent only
// leaves out the opening beep; a refused key still beeps.
Key run_box(Program& p, Attr attr, const std::vector<MessageLine>& lines, unsigned keys,
            const std::vector<int>& blinking = {}, Bell bell = Bell::Ring) {
  screen::Window w(p.screen(), kBoxRows, kBoxCols, attr, screen::Frame::Double);
  if (bell == Bell::Ring) p.beep();
  for (const auto& line : lines) {
    const bool blink = std::find(blinking.begin(), blinking.end(), line.row) != blinking.end();
    // Cut by characters and not by bytes, so that a UTF-8 character is not split at the edge.
    const std::string text(platform::first_chars(line.text, kLineWidth));
    p.screen().put_centred(w.screen_row(line.row), w.screen_col(kLineCol), kLineWidth, text, blink ? kBlinkRed : attr);
  }
  for (;;) {
    const Key k = normalise(p.read_key());
    if (accepted(keys, k)) return k;
    p.beep();
  }
}

}  // namespace

// The seconds are dropped: 9:05:00 with slot 2 gives "09:05-2".
std::string slot_value(Long time, int slot) {
  const platform::Hms t = platform::hms_from_time(time);
  return fmt::format("{:02d}:{:02d}-{}", t.hours, t.minutes, slot);
}

// Works out the texts from the program's present state and adds the prompt last, on row 7. The
// default prompt follows the box in the table, not the one a caller of ERRFUNC() asks for. An
// unknown number gives no lines.
std::vector<MessageLine> message_lines(Program& p, Msg number) {
  std::vector<MessageLine> lines;
  const Message* m = find(number);
  if (m == nullptr) return lines;
  for (const auto& r : m->rows) lines.push_back({r.row, r.text(p)});
  const std::string prompt = m->prompt ? m->prompt(p)
                             : m->box == Box::A ? "Press Escape to continue"
                                             : "Press Return to continue";
  lines.push_back({7, prompt});
  return lines;
}

// Returns the key that closed the message, with Esc reported as Ctrl-Esc. An unknown number shows
// nothing and counts as an escape, so a caller that waits for Ctrl-Enter takes it as a refusal.
// `box` chooses only the colours; keys and prompt come from the table.
Key ERRFUNC(Program& p, Msg number, Box box) {
  const Message* m = find(number);
  if (m == nullptr) return Key::CtrlEsc;
  std::vector<int> blinking;
  for (const auto& r : m->rows) {
    // message_lines() hands on just row and text, so the blinking rows travel beside it by number.
    if (r.blink) blinking.push_back(r.row);
  }
  return run_box(p, box == Box::A ? kBoxA : kBoxB, message_lines(p, number), m->keys, blinking);
}

// For messages whose answer makes no difference: the key is dropped, so a message that offers a
// choice needs ERRFUNC().
void ERRPROC(Program& p, Msg number) { (void)ERRFUNC(p, number, Box::A); }

// The single line goes on row 4 and is cut at 60 characters; longer text belongs in wrap_text()
// and the overload for several lines.
void show_notice(Program& p, std::string_view text) {
  run_box(p, kBoxA, {{4, std::string(text)}, {7, "Press Escape to continue"}}, kAll);
}

void show_notice(Program& p, const std::vector<std::string>& lines) {
  std::vector<MessageLine> rows;
  // One or two lines start at row 3, more at row 2. Two lines take rows 3 and 4, four take rows 2
  // to 5, and a fifth is left out to keep clear of the prompt.
  int row = lines.size() <= 2 ? 3 : 2;
  for (const auto& line : lines) {
    if (row > 5) break;
    rows.push_back({row++, line});
  }
  rows.push_back({7, "Press Escape to continue"});
  run_box(p, kBoxA, rows, kAll);
}

// Places its lines as show_notice() does, but in the other colours and without the opening beep,
// as it reports a success.
void show_done(Program& p, const std::vector<std::string>& lines) {
  std::vector<MessageLine> rows;
  int row = lines.size() <= 2 ? 3 : 2;
  for (const auto& line : lines) {
    if (row > 5) break;
    rows.push_back({row++, line});
  }
  rows.push_back({7, std::string(kDonePrompt)});
  // The letter C is not among these keys, unlike in a notice, where kAll lets it close the box.
  run_box(p, kBoxB, rows, kEnter | kCtrlEnter | kEsc | kCtrlEsc, {}, Bell::Silent);
}

// The last line is the prompt on row 7, and up to four lines before it fill rows 2 to 5: with
// three lines, the first two go to rows 2 and 3. Only Ctrl-Enter means yes. Plain Enter is refused
// with a beep, so a habitual Enter cannot confirm anything.
bool ask(Program& p, const std::vector<std::string>& lines) {
  std::vector<MessageLine> rows;
  // Written as i + 1 < size() because size() - 1 would wrap round to a huge number for an empty
  // list.
  for (std::size_t i = 0; i + 1 < lines.size() && i < 4; ++i) rows.push_back({static_cast<int>(i) + 2, lines[i]});
  if (!lines.empty()) rows.push_back({7, lines.back()});
  return run_box(p, kBoxA, rows, kCtrlEnter | kCtrlEsc | kEsc).code == Key::CtrlEnter;
}

// With an empty remedy, row 4 of the box stays blank.
void STOPBOX(Program& p, std::string_view text) { STOPBOX(p, text, {}); }

// Returns only when the operator chooses to go on with Enter or Ctrl-Enter. Otherwise ProgramExit
// passes up through the callers, so code after the call does not run.
void STOPBOX(Program& p, std::string_view text, std::string_view remedy) {
  constexpr Attr kStop{Color::White, Color::Magenta};
  // Logged before the box is drawn, so the event is on file whatever the operator does next, and a
  // notice about an unwritable log is closed before this box opens.
  log_event(p, "Stop box: " + std::string(text));
  screen::Window w(p.screen(), 7, 72, kStop, screen::Frame::Double);
  p.screen().put_centred(w.screen_row(3), w.screen_col(2), 70, text, kStop);
  if (!remedy.empty()) p.screen().put_centred(w.screen_row(4), w.screen_col(2), 70, remedy.substr(0, 70), kStop);
  p.screen().put_centred(w.screen_row(5), w.screen_col(2), 70, "Press Esc to quit program, Enter to continue", kStop);
  p.beep();
  for (;;) {
    const Key k = p.read_key();
    if (k.code == Key::Esc || k.code == Key::CtrlEsc) {
      // Has to come before the throw, which leaves the function at once.
      log_event(p, "The operator quit at the stop box.");
      throw ProgramExit{};
    }
    if (k.code == Key::Enter || k.code == Key::CtrlEnter) return;
    p.beep();
  }
}

// An error without an entry gives an empty view, which STOPBOX() takes as no remedy. The views
// point at literals, so the result may be kept.
std::string_view remedy_for(store::Err error) {
  // What to do about a store error, where something can be done.
  struct Remedy {
    store::Err error;
    std::string_view what_to_do;
  };
  static constexpr Remedy kRemedies[] = {
      {store::Err::FileNotFound, "Restore the file from the last backup (see the README)."},
      {store::Err::Damaged, "Restore the file from the last backup (see the README)."},
      {store::Err::NotADataFile, "Restore the file from the last backup (see the README)."},
      {store::Err::WrongLayout, "Restore the file from the last backup (see the README)."},
      {store::Err::IoError, "Check the disk, then restore the file from the last backup."},
      {store::Err::DiskFull, "Make room on the disk, then press Enter to go on."},
      {store::Err::AccessDenied, "This login may not write the data files: see the README, The data folder."},
      {store::Err::Busy, "Another station keeps the file: press Enter to go on, and try again."},
      {store::Err::LockedByOther, "Another station keeps the file: press Enter to go on, and try again."},
      {store::Err::HeldByOther, "Another station holds the record: press Enter to go on, and try again."},
      {store::Err::ConnectionLost, "Press Enter to go on: Koba connects again at the next step."},
      {store::Err::WriteInDoubt, "Press Enter, then look whether the last change is there."},
      {store::Err::CannotConnect, "Start the server or mend the network, then press Enter to try again."},
      {store::Err::ModuleUnavailable, "Press Esc: Koba then names the module and why it cannot be loaded."},
  };
  for (const Remedy& r : kRemedies) {
    if (r.error == error) return r.what_to_do;
  }
  return {};
}

// Fills each line with as many whole words as fit, counting characters and not bytes. With width
// 10, "sort files done" gives "sort files" (4 + 1 + 5 = 10 still fits) and "done". `width` must be
// at least 1, or a long word could never be used up. Empty text gives no lines.
std::vector<std::string> wrap_text(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    // Without a further blank, find() gives npos; the limit makes the last word end with the text,
    // and `at` then passes the end and stops the loop.
    const std::size_t blank = std::min(text.find(' ', at), text.size());
    std::string_view word = text.substr(at, blank - at);
    // The 1 is the blank that would join the word to the line.
    if (!line.empty() && platform::char_count(line) + 1 + platform::char_count(word) > width) {
      lines.push_back(line);
      line.clear();
    }
    // A word longer than a line (a folder's path) is broken where the line ends.
    while (line.empty() && platform::char_count(word) > width) {
      // The line is empty here, since the test above has already put away what came before an
      // overlong word. At width 10, a word of 25 characters gives two full lines, and its last 5
      // start the next line, where further words may join them.
      const std::size_t cut = platform::first_chars(word, width).size();
      lines.emplace_back(word.substr(0, cut));
      word.remove_prefix(cut);
    }
    // Two blanks in a row yield an empty word; skipping it reduces them to one and drops blanks at
    // the start.
    if (!word.empty()) line += (line.empty() ? "" : " ") + std::string(word);
    at = blank + 1;
  }
  // The loop stores a line only when the next word overflows it, so the last one is still waiting
  // here.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace koba::frame
