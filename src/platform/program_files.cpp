/*
 * Works out where supplied files and modules lie from the program's folder, which callers pass in
 * and program_folder() reads from a link in /proc. A given, non-empty override wins without a look
 * at the disk. Otherwise places beside the program are probed, and a probe that fails counts as
 * not found instead of throwing.
 */
#include "platform/program_files.h"

#include <filesystem>

namespace koba::platform {

namespace fs = std::filesystem;

namespace {

// The installed layout, relative to the program's folder, and the build folder's. The modules'
// folder comes from the build (KOBA_INSTALL_MODULES, PREFIX's multiarch library folder).
constexpr const char* kInstalledSupplied = "../share/koba";
constexpr const char* kInstalledModules = "../" KOBA_INSTALL_MODULES;
constexpr const char* kBuildSupplied = "data";
constexpr const char* kHelpFile = "KOBA.HLP";

// Works on the text of the path alone, so the result need not exist: /usr/bin with ../share/koba
// gives /usr/share/koba.
std::string beside(const std::string& program, const char* relative) {
  return (fs::path(program) / relative).lexically_normal().string();
}

bool holds(const std::string& folder, const char* name) {
  std::error_code ec;
  return fs::is_regular_file(fs::path(folder) / name, ec);
}

}  // namespace

std::string program_folder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

std::string supplied_folder(const std::string& program, const char* override_folder) {
  if (override_folder != nullptr && *override_folder != '\0') return override_folder;
  const std::string installed = beside(program, kInstalledSupplied);
  if (holds(installed, kHelpFile)) return installed;
  if (const std::string built = beside(program, kBuildSupplied); holds(built, kHelpFile)) return built;
  return installed;
}

std::string module_folder(const std::string& program, const char* override_folder) {
  if (override_folder != nullptr && *override_folder != '\0') return override_folder;
  std::error_code ec;
  const std::string installed = beside(program, kInstalledModules);
  // The folder's existence is enough here; no module is looked for inside it.
  return fs::is_directory(installed, ec) ? installed : fs::path(program).lexically_normal().string();
}

}  // namespace koba::platform
