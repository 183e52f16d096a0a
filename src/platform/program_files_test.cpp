/*
 * Builds small folder trees for installed, built and empty layouts, and checks which supplied and
 * module folders are chosen for each. Each case gets its own tree, so no file of one can satisfy
 * another. The last test asks the running test program for its real folder.
 */
#include "platform/program_files.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/test_folder.h"

namespace koba::platform {
namespace {

namespace fs = std::filesystem;

TEST(ProgramFiles, FoundBesideTheProgramInstalledOrBuilt) {
  // From usr/bin, the step "../" leads to usr, so the modules' folder is expected directly under
  // usr.
  const char* const kModules = "usr/" KOBA_INSTALL_MODULES;  // as the build installs them
  struct Case {
    const char* name;
    std::vector<std::string> help_files;  // where a KOBA.HLP lies
    std::vector<std::string> folders;
    const char* program;
    const char* data_variable;     // KOBA_DATA
    const char* modules_variable;  // KOBA_MODULES
    std::string supplied, modules;
  } cases[] = {
      {"installed", {"usr/share/koba"}, {kModules}, "usr/bin", nullptr, nullptr, "usr/share/koba", kModules},
      {"installed elsewhere", {"opt/koba/share/koba"}, {}, "opt/koba/bin", nullptr, nullptr, "opt/koba/share/koba",
       "opt/koba/bin"},
      {"build folder", {"checkout/data"}, {"checkout/build"}, "checkout/build", nullptr, nullptr, "checkout/build/data",
       "checkout/build"},
      {"the variables first", {"usr/share/koba"}, {kModules}, "usr/bin", "/srv/supplied", "/srv/modules",
       "/srv/supplied", "/srv/modules"},
      {"the variables empty", {"usr/share/koba"}, {kModules}, "usr/bin", "", "", "usr/share/koba", kModules},
      {"a folder without the help file", {}, {"usr/share/koba", "usr/bin/data"}, "usr/bin", nullptr, nullptr,
       "usr/share/koba", "usr/bin"},
      {"nothing there", {}, {}, "usr/bin", nullptr, nullptr, "usr/share/koba", "usr/bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::TestFolder top(false);
    const fs::path root = top.path();
    // These come first because checkout/build must exist before the link "data" can be made inside
    // it.
    for (const auto& f : c.folders) fs::create_directories(root / f);
    for (const auto& f : c.help_files) {
      fs::create_directories(root / f);
      std::ofstream(root / f / "KOBA.HLP") << "help\n";
    }
    // The build folder's link to the checkout's data/, as the build makes it.
    if (fs::exists(root / "checkout/data")) fs::create_directory_symlink("../data", root / "checkout/build/data");
    const std::string program = (root / c.program).string();
    // A path starting with a slash comes from a variable and is expected back unchanged; any other
    // is taken under the case's root. The text must not be empty, as front() reads its first
    // character.
    auto expected = [&](const std::string& p) { return p.front() == '/' ? p : (root / p).string(); };
    EXPECT_EQ(supplied_folder(program, c.data_variable), expected(c.supplied));
    EXPECT_EQ(module_folder(program, c.modules_variable), expected(c.modules));
  }
}

TEST(ProgramFiles, TheProgramsFolderIsTheOneItRunsFrom) {
  // Both sides are made canonical, so links in the path the build gives do not make equal folders
  // differ.
  EXPECT_EQ(fs::canonical(program_folder()), fs::canonical(fs::path(KOBA_BINARY).parent_path()));
}

}  // namespace
}  // namespace koba::platform
