// Test support: a PostgreSQL server of the tests' own. initdb makes a cluster in a temporary
// folder and pg_ctl starts it listening only on a Unix socket in that folder; it is stopped and
// the folder removed when the test process ends, by a watcher process that also does so when
// the test process dies. As root the server runs as the user nobody (it refuses to run as root).
// Tests never use a server they did not start.
#pragma once
#include <sys/types.h>

#include <string>

namespace koba::store::testing {

// Makes the login "clerk", which may read and write every table of the database but owns none.
inline constexpr const char* kClerkSql =
    "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'clerk') THEN CREATE ROLE clerk LOGIN; END IF; "
    "END $$; GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO clerk; "
    "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO clerk";

class PgServer {
 public:
  // The server of this test process, started at the first call. Check ok() (false when no
  // PostgreSQL server programs are installed, or the server would not start: why() says).
  static PgServer& shared();

  [[nodiscard]] bool ok() const { return ok_; }
  // Whether a test that needs the server fails (KOBA_REQUIRE_POSTGRES=1, as scripts/test sets
  // it) rather than skips when the server cannot be had.
  [[nodiscard]] static bool required();
  [[nodiscard]] const std::string& why() const { return why_; }
  // The libpq connection string of a database on the server.
  [[nodiscard]] std::string database(const std::string& name) const;
  // Makes a new, empty database and returns its connection string.
  std::string fresh_database();
  // Runs sql on a database as the server's superuser: "" when it ran, else the server's words.
  std::string run(const std::string& database, const std::string& sql) const;
  // The first column of the first row of a query ("" when none).
  std::string query(const std::string& database, const std::string& sql) const;
  // Every row's first column, one line each.
  std::string lines(const std::string& database, const std::string& sql) const;
  // Ends every connection to a database except the caller's own (as an administrator would).
  void drop_connections(const std::string& database) const;
  // Stops the server at once (immediate shutdown: connections cut, no checkpoint) and starts
  // it again; true when it runs again.
  bool stop_now();
  bool start();
  // Puts the server out of reach of new connections, as a network cut would (its socket is moved
  // aside), or in reach again; the connections made before go on. True when it could be done.
  bool set_reachable(bool reachable);
  // Stops the server and starts it again writing as a real one does (fsync and full page writes
  // on), for the benchmarks; true when it runs again.
  bool make_durable();
  [[nodiscard]] const std::string& folder() const { return folder_; }

  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;
  ~PgServer();

 private:
  PgServer();
  int pg_ctl(const std::string& action) const;
  [[nodiscard]] std::string as_server_user(const std::string& command) const;

  bool ok_ = false;
  std::string why_;
  std::string bin_;      // the folder of initdb, pg_ctl, postgres
  std::string folder_;   // the cluster, its socket and log
  int databases_ = 0;
  bool durable_ = false;
  int watcher_pipe_ = -1;
  pid_t watcher_ = -1;
};

}  // namespace koba::store::testing
