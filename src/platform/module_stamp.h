// The stamp of a module: the build it belongs to (KOBA_BUILD_STAMP, as the build defines it for
// the module's sources), which the program compares with its own before using the module
// (module.h). Included by one source of each module.
#pragma once

extern "C" [[gnu::visibility("default")]] const char koba_module_build[] = KOBA_BUILD_STAMP;
