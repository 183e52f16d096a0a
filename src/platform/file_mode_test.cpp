/*
 * Sets four umasks in turn and compares the mode reported with that of a file really made; 0666
 * less 027, for instance, is 0640.
 */
#include "platform/file_mode.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace koba::platform {
namespace {

TEST(FileMode, ReadAndWriteForWhoeverTheUmaskAllows) {
  const std::string path = (std::filesystem::temp_directory_path() / ("koba-mode-" + std::to_string(::getpid()))).string();
  const mode_t old = ::umask(0);
  for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{002, 0664}, {022, 0644}, {027, 0640}, {077, 0600}}) {
    ::umask(mask);
    EXPECT_EQ(new_file_mode(), mode) << "umask " << std::oct << mask;
    // umask can only be read by setting it, so the same mask is set again and the previous one
    // comes back.
    EXPECT_EQ(::umask(mask), mask) << "reading the umask left it as it was";
    ASSERT_TRUE(make_empty_file(path));
    EXPECT_FALSE(make_empty_file(path)) << "an existing file is not made again";
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // 0777 leaves out the file type bits, which st_mode holds too.
    EXPECT_EQ(st.st_mode & 0777, mode) << "umask " << std::oct << mask;
    std::filesystem::remove(path);
  }
  ::umask(old);
}

}  // namespace
}  // namespace koba::platform
