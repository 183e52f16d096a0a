// A module found, missing, damaged, of another build, or without the entry asked for: each
// told in one line naming the file.
#include "platform/module.h"

#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/module_folder.h"

namespace koba::platform {
namespace {

namespace fs = std::filesystem;

// The file of a shared library this program has loaded, found from one of its symbols.
std::string library_of(const char* symbol) {
  Dl_info info{};
  void* address = ::dlsym(RTLD_DEFAULT, symbol);
  return address != nullptr && ::dladdr(address, &info) != 0 ? info.dli_fname : "";
}

TEST(Modules, FoundOnlyWhenTheyFitThisProgram) {
  const struct Case {
    const char* name;
    const char* placed;  // what lies in the module folder as koba-pdf.so: "" nothing, "text", "library"
    const char* entry;
    const char* why;  // the start of the reason; "" for a module that can be used
  } cases[] = {
      {"missing", "", "koba_render_pdf", "cannot open shared object file"},
      {"not a shared object", "text", "koba_render_pdf", "invalid ELF header"},
      {"another program's library", "library", "koba_render_pdf", "built for another program, not for this program's "},
  };
  const std::string library = library_of("sqlite3_libversion");
  ASSERT_FALSE(library.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ModuleFolder folder;
    const std::string file = folder.file("koba-pdf.so");
    if (std::string(c.placed) == "text") std::ofstream(file) << std::string(4096, 'x');
    if (std::string(c.placed) == "library") fs::copy_file(library, file);
    const ModuleEntry found = find_module_entry("koba-pdf.so", c.entry);
    EXPECT_EQ(found.entry, nullptr);
    EXPECT_EQ(found.path, file);
    EXPECT_EQ(found.why.rfind(c.why, 0), 0u) << found.why;
    EXPECT_EQ(module_failure("PDF output", found), "PDF output needs the module " + file + ": " + found.why);
  }
}

TEST(Modules, TheBuildsOwnModulesAreFoundBesideIt) {
  const ModuleEntry pdf = find_module_entry("koba-pdf.so", "koba_render_pdf");
  EXPECT_NE(pdf.entry, nullptr) << pdf.why;
  EXPECT_EQ(pdf.why, "");
  const ModuleEntry postgres = find_module_entry("koba-postgres.so", "koba_postgres_module");
  EXPECT_NE(postgres.entry, nullptr) << postgres.why;
  const ModuleEntry other = find_module_entry("koba-pdf.so", "koba_postgres_module");
  EXPECT_EQ(other.entry, nullptr);
  EXPECT_EQ(other.why, "it has no koba_postgres_module");
}

}  // namespace
}  // namespace koba::platform
