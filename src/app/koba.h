// The program entry KOBA and the command line: `koba [-C DIR]` runs in a data folder;
// `koba init [DIR]` makes one.
#pragma once
#include "frame/program.h"

namespace koba::app {

// Runs the program on p until the operator leaves the main menu (or quits at a stop box).
void KOBA(frame::Program& p);

int main_entry(int argc, char** argv);

}  // namespace koba::app
