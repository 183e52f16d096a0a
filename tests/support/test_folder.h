// Test support: a temporary data folder with the nine (empty) data files, removed afterwards.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/open_store.h"

namespace koba::store {

// Owns its folder: the destructor deletes it with everything inside, so copying is ruled out, or
// one copy would remove the folder under the other.
class TestFolder {
 public:
  explicit TestFolder(bool with_files = true) {
    std::string pattern = (std::filesystem::temp_directory_path() / "koba-test-XXXXXX").string();
    // mkdtemp replaces the six X in pattern in place, so path_ takes the finished name.
    path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    if (with_files) {
      // Relies on the FileId values running from 0 to kFileCount - 1.
      for (int i = 0; i < kFileCount; ++i) create_data_file(path_, static_cast<FileId>(i));
    }
  }
  ~TestFolder() { std::filesystem::remove_all(path_); }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string file(FileId id) const { return data_file_path(path_, id); }

 private:
  std::string path_;
};

}  // namespace koba::store
