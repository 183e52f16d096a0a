// The numbered operator messages, their two message boxes and the stop box.
//
// ERRFUNC(number, box) shows a message in box A (box 1, white on red) or box B (box 0, yellow on
// light grey), sounds the bell and waits for one of the message's accepted keys, which it
// returns normalised: Esc and Ctrl-Esc both as Ctrl-Esc, letters in upper case. ERRPROC(number)
// shows a message in box A and waits. The stop box shows a store error on one line: Esc ends the
// program (ProgramExit), Enter returns to the caller.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "frame/program.h"
#include "screen/keys.h"

namespace koba::frame {

screen::Key ERRFUNC(Program& p, int number, int box);
void ERRPROC(Program& p, int number);

// A message of this program that has no number (a box A with one line).
void show_notice(Program& p, std::string_view text);
// The same with up to four lines (rows 2 to 5 of the box; one or two lines from row 3).
void show_notice(Program& p, const std::vector<std::string>& lines);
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
[[nodiscard]] std::vector<MessageLine> message_lines(Program& p, int number);

// A code-slot value hh:mm-n (09:30-3) for the slot messages.
[[nodiscard]] std::string slot_value(Long time, int slot);

}  // namespace koba::frame
