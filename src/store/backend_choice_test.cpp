// Which backend a data folder uses, and connection strings as they may be shown or written.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "store/open_store.h"
#include "support/module_folder.h"
#include "support/test_folder.h"

namespace koba::store {
namespace {

TEST(BackendChoice, TheVariableThenTheSettingsFileThenTheFolder) {
  TestFolder folder(false);
  ::unsetenv(kDatabaseVariable);
  EXPECT_EQ(choose_backend(folder.path()).options.backend, Backend::Sqlite) << "no settings: the folder's files";
  std::ofstream(folder.path() + "/KOBA.CFG") << "# the team's server\n\n  database = postgresql://server/koba  \n";
  BackendChoice c = choose_backend(folder.path());
  EXPECT_EQ(c.options.backend, Backend::Postgres);
  EXPECT_EQ(c.options.database, "postgresql://server/koba");
  EXPECT_EQ(c.where, "KOBA.CFG");
  ::setenv(kDatabaseVariable, "host=other dbname=koba", 1);
  c = choose_backend(folder.path());
  EXPECT_EQ(c.options.database, "host=other dbname=koba");
  EXPECT_EQ(c.where, "KOBA_DATABASE");
  ::setenv(kDatabaseVariable, "", 1);
  EXPECT_EQ(choose_backend(folder.path()).where, "KOBA.CFG") << "an empty variable chooses nothing";
  ::unsetenv(kDatabaseVariable);
  std::ofstream(folder.path() + "/KOBA.CFG") << "database=\n";
  EXPECT_EQ(choose_backend(folder.path()).options.backend, Backend::Sqlite) << "an empty database= is the files";
  std::ofstream(folder.path() + "/KOBA.CFG") << "databse=postgresql://server/koba\n";
  c = choose_backend(folder.path());
  EXPECT_EQ(c.error, "KOBA.CFG line 1: not understood: databse=postgresql://server/koba");
  // A mistyped line is shown without the password it holds.
  for (const char* line : {"databse=postgresql://koba:s3cret@server/koba", "postgresql://koba:s3cret@server/koba",
                           "host=server password=s3cret dbname=koba"}) {
    std::ofstream(folder.path() + "/KOBA.CFG") << line << "\n";
    c = choose_backend(folder.path());
    EXPECT_NE(c.error.find("not understood"), std::string::npos) << line;
    EXPECT_EQ(c.error.find("s3cret"), std::string::npos) << c.error;
  }
}

TEST(BackendChoice, PasswordsAreNeverShown) {
  const struct {
    const char* given;
    const char* shown;
  } cases[] = {
      {"postgresql://koba:s3cret@server/koba", "postgresql://koba@server/koba"},
      {"postgres://koba:s3cret@server:5433/koba?sslmode=require", "postgres://koba@server:5433/koba?sslmode=require"},
      {"postgresql://koba@server/koba?password=s3cret&sslmode=require", "postgresql://koba@server/koba?sslmode=require"},
      {"postgresql://koba@server/koba?sslmode=require&password=s3cret", "postgresql://koba@server/koba?sslmode=require"},
      {"host=server dbname=koba password=s3cret user=koba", "host=server dbname=koba user=koba"},
      {"host=server password = 'it\\'s s3cret' dbname=koba", "host=server dbname=koba"},
      {"postgresql://server/koba", "postgresql://server/koba"},
      // Characters libpq takes as they are inside a password, and a backslash escape.
      {"postgresql://koba:s3cret?x&y=z@server/koba", "postgresql://koba@server/koba"},
      {"host=server password=s3cret\\ too dbname=koba", "host=server dbname=koba"},
      // A key written encoded is still the password to libpq.
      {"postgresql://server/koba?%70assword=s3cret", "dbname=koba host=server"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(without_password(c.given), c.shown) << c.given;
    EXPECT_EQ(std::string(without_password(c.given)).find("s3cret"), std::string::npos);
  }
  // Without the PostgreSQL module, an address that might hold a password in a form only libpq
  // reads is not shown at all; the usual forms are still taken out.
  testing::ModuleFolder empty;
  EXPECT_EQ(without_password("postgresql://server/koba?%70assword=s3cret"), "(an address that may hold a password, not shown)");
  EXPECT_EQ(without_password("postgresql://koba:s3cret@server/koba"), "postgresql://koba@server/koba");
  EXPECT_TRUE(names_database("postgresql://server/koba"));
  EXPECT_TRUE(names_database("host=server dbname=koba"));
  EXPECT_FALSE(names_database("/home/ve/koba-data"));
  EXPECT_FALSE(names_database("koba-data"));
}

// A data set in a database whose module is missing: nothing connects or is made, and each step
// says which module it needs.
TEST(BackendChoice, ADatabaseWithoutItsModuleIsToldAndNothingIsTouched) {
  testing::ModuleFolder empty;
  TestFolder folder(false);
  StoreOptions o;
  o.backend = Backend::Postgres;
  o.database = "postgresql://koba:s3cret@server/koba";
  const std::string told = "A PostgreSQL data set needs the module " + empty.file("koba-postgres.so") +
                           ": cannot open shared object file: No such file or directory";
  platform::FakeClock clock{1'000'000'000'000};
  const auto db = open_store(folder.path(), clock, o);
  EXPECT_EQ(db->error(), Err::ModuleUnavailable);
  EXPECT_EQ(db->description(), "PostgreSQL postgresql://koba@server/koba");
  EXPECT_EQ(connection_failure(*db), told);
  LocationRecord loc;
  db->bind(FileId::Location, loc);
  EXPECT_EQ(db->open(FileId::Location), Err::ModuleUnavailable);
  std::string why;
  EXPECT_EQ(create_data_set(folder.path(), o, &why), Err::ModuleUnavailable);
  EXPECT_EQ(why, told);
  EXPECT_EQ(count_data_set_files(folder.path(), o, &why), -1);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace koba::store
