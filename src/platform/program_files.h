// Where the program's own files are, found from where the running program lies, never from a
// path fixed when it was built: an installed program (PREFIX/bin/koba) takes its supplied files
// from PREFIX/share/koba and its modules from PREFIX/lib/TRIPLET/koba (the multiarch library
// folder, as x86_64-linux-gnu; lib/koba where the build knows none); a program run from its build
// folder takes the checkout's data/ through the build folder's link "data", and the modules
// built beside it.
#pragma once
#include <string>

namespace koba::platform {

// The folder of the running program (from /proc/self/exe); empty when it cannot be told.
[[nodiscard]] std::string program_folder();

// The supplied files (help, status words, coordinators, printer control files) of a program in
// `program`: the folder `override_folder` names when it is given and not empty (the KOBA_DATA
// variable), else PROGRAM/../share/koba when it holds the help file, else PROGRAM/data when it
// does; with neither, the installed place, so that what is missing is named where it belongs.
[[nodiscard]] std::string supplied_folder(const std::string& program, const char* override_folder);

// Where the modules of a program in `program` lie (module.h): the folder `override_folder` names
// when it is given and not empty (the KOBA_MODULES variable), else PROGRAM/../lib/TRIPLET/koba when it
// exists, else the program's own folder (a build folder).
[[nodiscard]] std::string module_folder(const std::string& program, const char* override_folder);

}  // namespace koba::platform
