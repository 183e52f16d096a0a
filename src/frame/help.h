// The help viewer: F1 shows the topic named by the current field or screen from the help file
// KOBA.HLP in the data folder. The file is plain text: a line "@NAME" starts the topic NAME
// (names compared without trailing blanks and regardless of case), the lines up to the next
// topic are its text, and lines starting with "!" are comments.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "frame/program.h"

namespace koba::frame {

// The topic's lines, or nothing when the file or the topic is missing.
[[nodiscard]] std::vector<std::string> help_text(Program& p, std::string_view topic);
// Shows a topic in a box; Up, Down, PgUp and PgDn scroll; Esc or Enter closes; F1 opens the list
// of every topic instead (show_topics).
void show_help(Program& p, std::string_view topic);
// The list of every topic of the help file, in the file's order: Up, Down, PgUp, PgDn, Home and
// End move, a letter goes to the next topic that begins with it, Enter shows the topic (whose Esc
// or F1 comes back to the list), Esc closes.
void show_topics(Program& p);
// Shows any lines in the same box under a title, a line longer than the box broken at a blank.
void show_text(Program& p, std::string_view title, std::vector<std::string> lines);

}  // namespace koba::frame
