// The numbered operator messages, their two message boxes and the stop box.
//
// ERRFUNC(number, box) shows a message in box A (white on red) or box B (yellow on light grey),
// sounds the bell and waits for one of the message's accepted keys, which it returns
// normalised: Esc and Ctrl-Esc both as Ctrl-Esc, letters in upper case. ERRPROC(number) shows a
// message in box A and waits. The stop box shows a store error on one line: Esc ends the
// program (ProgramExit), Enter returns to the caller.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/program.h"
#include "screen/keys.h"

namespace koba::frame {

// The messages, named, with the system's own numbers; their texts stand in the message table of
// messages.cpp, in number order.
enum class Msg : std::uint8_t {
  StoreError = 1,
  SelectSessionFirst = 3,
  NoCandidates = 4,
  InvalidCsceDate = 5,
  InvalidCall = 6,
  VeNotAtSession = 7,
  VeIneligible = 8,
  SpecifyCityState = 9,
  SpecifyAddress = 10,
  NotVerified = 11,
  SlotsHoldCandidates = 12,
  SlotTimeDiffers = 13,
  SlotSpeedDiffers = 14,
  SlotClosed = 15,
  NoSlotFree = 16,
  SlotAllocated = 17,
  SlotDeallocated = 18,
  Reregistered = 19,
  SlotNotReallocated = 20,
  RefundFee = 21,
  FeeGoesToRetake = 22,
  NotesNeeded = 23,
  Uncompleted = 24,
  InvalidSession = 25,
  ActiveSession = 26,
  DeletedSession = 27,
  AddressForPrinting = 29,
  LastConfiguration = 30,
  CredentialsExpired = 31,
  NotPendingFirstWants = 32,
  CollectFee = 33,
  InvalidCallArea = 34,
  ClassNeedsBlankCall = 35,
  OtherCallInHistory = 36,
  CheckLicenceClass = 37,
  DeleteSession = 38,
};

// Box A is white on red, box B yellow on light grey.
enum class Box : std::uint8_t { A, B };

screen::Key ERRFUNC(Program& p, Msg number, Box box);
void ERRPROC(Program& p, Msg number);

// A message of this program that has no number (a box A with one line).
void show_notice(Program& p, std::string_view text);
// The same with up to four lines (rows 2 to 5 of the box; one or two lines from row 3).
void show_notice(Program& p, const std::vector<std::string>& lines);
// What a step did (where a print went), in a box B with up to four lines, without the bell;
// Enter or Esc closes it.
void show_done(Program& p, const std::vector<std::string>& lines);
inline constexpr std::string_view kDonePrompt = "Press Enter to continue";
// A question of this program in a box A: the lines on rows 2 to 5 and the last one as the prompt
// on row 7; true when the operator answers Ctrl-Enter, false for Esc or Ctrl-Esc.
[[nodiscard]] bool ask(Program& p, const std::vector<std::string>& lines);

// Text in lines of at most `width` characters (UTF-8 characters counted), broken at blanks; a
// notice's lines.
[[nodiscard]] std::vector<std::string> wrap_text(std::string_view text, std::size_t width = 60);

// The stop box: text on one line, then what to do about it (when there is a remedy), then "Press
// Esc to quit program, Enter to continue". Esc throws ProgramExit; Enter returns. Both the box
// and quitting at it are logged.
void STOPBOX(Program& p, std::string_view text);
// The same with a line below the text: what to do about it, or why it happened in the words of
// whoever refused (a database server's reason); none when it is empty.
void STOPBOX(Program& p, std::string_view text, std::string_view remedy);
// What the operator can do about a store error, in a line of the stop box; empty where nothing
// can be done but go on.
[[nodiscard]] std::string_view remedy_for(store::Err error);

// The texts of a message as its rows show them (row, text), for the message's box; for tests
// and for callers that print them.
struct MessageLine {
  int row;
  std::string text;
};
[[nodiscard]] std::vector<MessageLine> message_lines(Program& p, Msg number);

// A code-slot value hh:mm-n (09:30-3) for the slot messages.
[[nodiscard]] std::string slot_value(Long time, int slot);

}  // namespace koba::frame
