// Test support: a data set on either backend, for the tests that every backend must pass. On
// SQLite a temporary folder with the nine empty data files; on PostgreSQL a fresh database on
// the tests' own server with the nine empty tables (and a temporary local folder beside it).
// Tests are parameterised over Backend and name the backend in their names.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "store/open_store.h"
#include "support/pg_server.h"
#include "support/store_support.h"
#include "support/test_folder.h"

namespace koba::store {

class TestDataSet {
 public:
  // with_files = false: the folder or database holds none of the nine files.
  explicit TestDataSet(Backend backend, bool with_files = true) : backend_(backend), folder_(backend == Backend::Sqlite && with_files) {
    if (backend_ != Backend::Postgres) return;
    testing::PgServer& server = testing::PgServer::shared();
    if (!server.ok()) {
      if (testing::PgServer::required()) ADD_FAILURE() << server.why();
      return;
    }
    database_ = server.fresh_database();
    if (database_.empty() || !with_files) return;
    std::string why;
    if (create_data_set(folder(), options(), &why) != Err::None) ADD_FAILURE() << why;
  }
  // Skips the test when its backend cannot be had here (no PostgreSQL server programs).
  [[nodiscard]] bool unavailable() const { return backend_ == Backend::Postgres && database_.empty(); }
  [[nodiscard]] Backend backend() const { return backend_; }
  [[nodiscard]] const std::string& folder() const { return folder_.path(); }
  [[nodiscard]] const std::string& database() const { return database_; }
  [[nodiscard]] StoreOptions options(StoreOptions o = {}) const {
    o.backend = backend_;
    o.database = database_;
    return o;
  }
  [[nodiscard]] std::unique_ptr<Store> connect(platform::Clock& clock, StoreOptions o = {}) const {
    return open_store(folder(), clock, options(std::move(o)));
  }
  // Plain SQL behind the store's back, on the file's database (SQLite) or the data set's
  // database (PostgreSQL): "" when it ran.
  [[nodiscard]] std::string run_sql(FileId file, const std::string& sql) const {
    if (backend_ == Backend::Sqlite) return store::run_sql(folder_.file(file), sql.c_str());
    return testing::PgServer::shared().run(database_, sql);
  }
  [[nodiscard]] std::string query(FileId file, const std::string& sql) const {
    if (backend_ == Backend::Sqlite) return query_text(folder_.file(file), sql.c_str());
    return testing::PgServer::shared().query(database_, sql);
  }
  // Waits (up to five seconds) until at most n connections to the data set's database remain:
  // a process that ended has its connection closed by the server a moment later.
  void wait_for_connections(int n) const {
    if (backend_ != Backend::Postgres) return;
    for (int i = 0; i < 500; ++i) {
      const std::string count = testing::PgServer::shared().query(
          database_, "SELECT count(*) - 1 FROM pg_stat_activity WHERE datname = current_database()");
      if (!count.empty() && std::stoi(count) <= n) return;
      ::usleep(10'000);
    }
  }
  // The plain-SQL name of a file's table.
  [[nodiscard]] std::string table(FileId file) const {
    return table_name(backend_, file);
  }

 private:
  Backend backend_;
  TestFolder folder_;
  std::string database_;
};

inline std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// A fixture over both backends; each test starts with `if (data.unavailable()) GTEST_SKIP()`.
struct BothBackends : ::testing::TestWithParam<Backend> {
  TestDataSet data{GetParam()};
  platform::FakeClock clock{1'000'000'000'000};
};

}  // namespace koba::store
