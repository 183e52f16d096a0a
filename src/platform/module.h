// Parts of the program kept in modules of their own (shared objects in the program's module
// folder, program_files.h), each loaded the first time a data set or an output needs it: the
// PostgreSQL store and the PDF renderer bring libraries (libpq with its TLS, Kerberos and LDAP;
// cairo with its fonts and X11) that a station working on a folder of SQLite files never maps.
//
// A module uses the program's own code, which the programs export to it, and is loaded only when
// it was built with the program (the same version and build kind). Once loaded it stays until
// the program ends; finding its entry again costs a look-up, not a load.
#pragma once
#include <string>
#include <string_view>

namespace koba::platform {

// The environment variable that names another module folder (tests, a module kept elsewhere).
inline constexpr const char* kModuleFolderVariable = "KOBA_MODULES";
// The symbol every module exports: the build it belongs to, compared with the program's.
inline constexpr const char* kModuleBuildSymbol = "koba_module_build";

struct ModuleEntry {
  void* entry = nullptr;  // the entry point; null when the module cannot be used
  std::string path;       // the module's file, where it was looked for
  std::string why;        // entry null: why, in the loader's words or ours ("built for ...")
};

// The entry point `entry` of the module file `file` ("koba-pdf.so") of this program, loading the
// module the first time.
[[nodiscard]] ModuleEntry find_module_entry(std::string_view file, const char* entry);

// What a step that needs a module tells when the module cannot be used, in one line:
// "NEED needs the module PATH: WHY" ("PDF output needs the module
// /usr/lib/x86_64-linux-gnu/koba/koba-pdf.so: cannot open shared object file: No such file or
// directory").
[[nodiscard]] std::string module_failure(std::string_view need, const ModuleEntry& found);

}  // namespace koba::platform
