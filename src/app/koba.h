// The program entry KOBA and the command line: `koba [-C DIR]` runs in a data folder (on its
// own files, or on the database its KOBA.CFG or KOBA_DATABASE names); `koba init [--database
// URL] [DIR]` makes one; `koba copy FROM TO` copies a whole data set between a folder and a
// database.
#pragma once
#include <string>
#include <cstdint>

#include "frame/program.h"

namespace koba::app {

// How a run ended: the operator left the main menu (or the terminal went away), quit at a stop
// box (start-up could not open a file, or a file error later), or the program found a broken
// invariant of its own (it names it on standard error).
enum class RunEnd : std::uint8_t { Left, QuitAtStopBox, Broken };

// Runs the program on p until the operator leaves the main menu (or quits at a stop box). What a
// broken invariant has to say goes into `end_words`, to be printed once the terminal is given
// back (on standard error at once when it is null).
RunEnd KOBA(frame::Program& p, std::string* end_words = nullptr);

int main_entry(int argc, char** argv);

}  // namespace koba::app
