// Test support: the modules looked for in another folder (an empty one, or one the test fills)
// for as long as the object lives, as a station whose module is missing or damaged finds it.
#pragma once
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/module.h"
#include "support/test_folder.h"

namespace koba::testing {

class ModuleFolder {
 public:
  ModuleFolder() {
    if (const char* was = std::getenv(platform::kModuleFolderVariable)) was_ = was;
    ::setenv(platform::kModuleFolderVariable, folder_.path().c_str(), 1);
  }
  ~ModuleFolder() {
    if (was_) {
      ::setenv(platform::kModuleFolderVariable, was_->c_str(), 1);
    } else {
      ::unsetenv(platform::kModuleFolderVariable);
    }
  }
  ModuleFolder(const ModuleFolder&) = delete;
  ModuleFolder& operator=(const ModuleFolder&) = delete;
  [[nodiscard]] const std::string& path() const { return folder_.path(); }
  [[nodiscard]] std::string file(const std::string& name) const { return folder_.path() + "/" + name; }

 private:
  store::TestFolder folder_{false};
  std::optional<std::string> was_;
};

}  // namespace koba::testing
