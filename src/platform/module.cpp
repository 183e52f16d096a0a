#include "platform/module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/program_files.h"
#include "platform/version.h"

namespace koba::platform {

ModuleEntry find_module_entry(std::string_view file, const char* entry) {
  ModuleEntry found;
  found.path = (std::filesystem::path(module_folder(program_folder(), std::getenv(kModuleFolderVariable))) / file).string();
  // Every symbol resolved at once, so that a module that does not fit this program is told here
  // rather than ending the program at its first call; never unloaded, since what it made (a
  // store, its statements) lives on in the program.
  void* module = ::dlopen(found.path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (module == nullptr) {
    const char* words = ::dlerror();
    found.why = words != nullptr ? words : "cannot be loaded";
    // The loader names the file first; it is named already.
    if (found.why.rfind(found.path + ": ", 0) == 0) found.why.erase(0, found.path.size() + 2);
    return found;
  }
  const auto* build = static_cast<const char*>(::dlsym(module, kModuleBuildSymbol));
  if (build == nullptr || build_stamp() != build) {
    found.why = "built for " + std::string(build != nullptr ? build : "another program") + ", not for this program's " +
                std::string(build_stamp());
    return found;
  }
  found.entry = ::dlsym(module, entry);
  if (found.entry == nullptr) found.why = std::string("it has no ") + entry;
  return found;
}

std::string module_failure(std::string_view need, const ModuleEntry& found) {
  return std::string(need) + " needs the module " + found.path + ": " + found.why;
}

}  // namespace koba::platform
