// The program's command line: `koba [-C DIR]` runs in a data folder; `koba init [DIR]` makes one.
#pragma once

namespace koba::app {

int main_entry(int argc, char** argv);

}  // namespace koba::app
