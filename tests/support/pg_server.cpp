/*
 * Builds a throwaway PostgreSQL cluster in a temporary folder, drives it with shell commands and
 * talks to it over libpq. The constructor finds the programs, makes the folder, forks the watcher,
 * then runs initdb and start(); ok_ turns true only when that last step succeeds. Starts and stops
 * go through pg_ctl(), which the watcher also uses in its own process. The SQL helpers open a new
 * connection for each call, so no session state carries over between them.
 */
#include "support/pg_server.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>

namespace koba::store::testing {

namespace fs = std::filesystem;

namespace {

// The server programs: beside initdb on PATH, or Debian's versioned folders.
std::string find_bin() {
  if (const char* env = std::getenv("KOBA_PG_BIN"); env != nullptr && *env != '\0') return env;
  // Newest version first, and both programs must be executable there: with 15 and 17 installed, 17
  // is taken.
  for (int v = 18; v >= 13; --v) {
    const std::string dir = fmt::format("/usr/lib/postgresql/{}/bin", v);
    if (::access((dir + "/initdb").c_str(), X_OK) == 0 && ::access((dir + "/pg_ctl").c_str(), X_OK) == 0) return dir;
  }
  if (const char* path = std::getenv("PATH"); path != nullptr) {
    std::string p = path;
    for (std::size_t start = 0; start <= p.size();) {
      // After the last colon find gives npos, which min turns into the end of the string; start
      // then passes the size and the loop ends. "/a::/b" yields "/a", an empty entry that is
      // skipped, and "/b".
      const std::size_t end = std::min(p.find(':', start), p.size());
      const std::string dir = p.substr(start, end - start);
      if (!dir.empty() && ::access((dir + "/initdb").c_str(), X_OK) == 0 && ::access((dir + "/pg_ctl").c_str(), X_OK) == 0) {
        return dir;
      }
      start = end + 1;
    }
  }
  return {};
}

// A quote inside closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

bool PgServer::required() {
  const char* v = std::getenv("KOBA_REQUIRE_POSTGRES");
  return v != nullptr && std::string(v) == "1";
}

PgServer& PgServer::shared() {
  static PgServer server;  // test support: one server per test process, stopped at its end
  return server;
}

// Only the program itself runs as nobody: redirections in the command are still opened by the
// calling shell, as root.
std::string PgServer::as_server_user(const std::string& command) const {
  if (::geteuid() != 0) return command;
  return "setpriv --reuid=nobody --regid=nogroup --clear-groups " + command;
}

int PgServer::pg_ctl(const std::string& action) const {
  const std::string cmd = as_server_user(fmt::format(
      "{}/pg_ctl -D {} -l {} -w -s {} >>{} 2>&1", bin_, shell_quoted(folder_ + "/data"),
      shell_quoted(folder_ + "/server.log"), action, shell_quoted(folder_ + "/pg_ctl.log")));
  // With -w pg_ctl waits for the start or stop to finish, so 0 means done; -1 stands for a shell
  // that did not exit normally.
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PgServer::PgServer() {
  bin_ = find_bin();
  if (bin_.empty()) {
    why_ = "no PostgreSQL server programs (initdb, pg_ctl) are installed";
    return;
  }
  std::string pattern = (fs::temp_directory_path() / "koba-pg-XXXXXX").string();
  // mkdtemp writes the unique name into pattern itself, so folder_ is set only after it.
  if (::mkdtemp(pattern.data()) == nullptr) {
    why_ = "cannot make a temporary folder";
    return;
  }
  folder_ = pattern;
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || ::chown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      why_ = "cannot give the server's folder to the user nobody";
      return;
    }
  }
  // The watcher stops the server and removes its folder when this process ends, however. The
  // pipe is closed on exec, so that only this process (and children it forks) keeps it open.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // The child works on its own copy of this object, so bin_ and folder_ must be set before the
  // fork.
  watcher_ = ::fork();
  if (watcher_ == 0) {
    ::close(fds[1]);
    ::signal(SIGINT, SIG_IGN);
    char byte;
    // Nothing is written to the pipe: read blocks until the last write end closes, then returns 0.
    // The child's own copy of that end must be closed first, or it would wait forever.
    while (::read(fds[0], &byte, 1) > 0) {
    }
    pg_ctl("-m immediate stop");
    std::error_code ec;
    fs::remove_all(folder_, ec);
    ::_exit(0);
  }
  ::close(fds[0]);
  watcher_pipe_ = fds[1];
  const std::string init = as_server_user(fmt::format(
      "{}/initdb -D {} -U koba -A trust -E UTF8 --locale=C --no-sync --no-instructions >{} 2>&1", bin_,
      shell_quoted(folder_ + "/data"), shell_quoted(folder_ + "/initdb.log")));
  if (std::system(init.c_str()) != 0) {
    why_ = "initdb failed (see " + folder_ + "/initdb.log)";
    return;
  }
  ok_ = start();
  if (!ok_) why_ = "the server did not start (see " + folder_ + "/server.log)";
}

PgServer::~PgServer() {
  // Closing comes first, since it is what wakes the watcher; waiting before it would hang. The
  // wait ends once the watcher has stopped the server and removed the folder.
  if (watcher_pipe_ >= 0) ::close(watcher_pipe_);
  if (watcher_ > 0) ::waitpid(watcher_, nullptr, 0);
}

bool PgServer::start() {
  // Only the socket, no TCP; quick rather than durable: the tests never outlive the machine.
  // Commits still reach the system at once, so that a server stopped on purpose keeps them.
  const std::string options = fmt::format(
      "-o \"-k {} -c listen_addresses= -c fsync={} -c full_page_writes={} "
      "-c shared_buffers=16MB -c max_connections=60\"",
      folder_, durable_ ? "on" : "off", durable_ ? "on" : "off");
  return pg_ctl(options + " start") == 0;
}

bool PgServer::make_durable() {
  durable_ = true;
  // start() reads durable_, so it is set before the restart, and later starts keep it.
  return pg_ctl("-m fast stop") == 0 && start();
}

bool PgServer::stop_now() { return pg_ctl("-m immediate stop") == 0; }

bool PgServer::set_reachable(bool reachable) {
  // The server goes on listening on the moved socket; only its path is gone. Repeating a call with
  // the same value finds nothing to rename and returns false.
  const std::string socket = folder_ + "/.s.PGSQL.5432", away = socket + ".away";
  std::error_code ec;
  if (reachable) {
    fs::rename(away, socket, ec);
  } else {
    fs::rename(socket, away, ec);
  }
  return !ec;
}

// libpq takes a host that begins with a slash as a socket folder, here the one start() passes with
// -k.
std::string PgServer::database(const std::string& name) const {
  return fmt::format("host={} user=koba dbname={}", folder_, name);
}

std::string PgServer::run(const std::string& database, const std::string& sql) const {
  PGconn* c = PQconnectdb(database.c_str());
  std::string out;
  if (PQstatus(c) != CONNECTION_OK) {
    out = PQerrorMessage(c);
  } else {
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) out = PQresultErrorMessage(r);
    // Without a result the error text is empty too, and an empty string would read as success.
    if (out.empty() && r == nullptr) out = "no result";
    PQclear(r);
  }
  PQfinish(c);
  return out;
}

// A failed connection, a failed query, no rows and a NULL value all give the same empty string.
std::string PgServer::query(const std::string& database, const std::string& sql) const {
  PGconn* c = PQconnectdb(database.c_str());
  std::string out;
  if (PQstatus(c) == CONNECTION_OK) {
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQgetisnull(r, 0, 0) == 0) out = PQgetvalue(r, 0, 0);
    PQclear(r);
  }
  PQfinish(c);
  return out;
}

std::string PgServer::lines(const std::string& database, const std::string& sql) const {
  PGconn* c = PQconnectdb(database.c_str());
  std::string out;
  if (PQstatus(c) == CONNECTION_OK) {
    PGresult* r = PQexec(c, sql.c_str());
    // A NULL becomes an empty line: a, NULL, b gives "a\n\nb\n". On an SQL error the server's
    // message is returned in place of rows.
    for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i) out += std::string(PQgetvalue(r, i, 0)) + "\n";
    if (PQresultStatus(r) != PGRES_TUPLES_OK) out = PQresultErrorMessage(r);
    PQclear(r);
  }
  PQfinish(c);
  return out;
}

std::string PgServer::fresh_database() {
  // The counter moves on even when the creation fails, so a name is not tried twice.
  const std::string name = fmt::format("koba_{}", ++databases_);
  const std::string e = run(database("postgres"), "CREATE DATABASE " + name);
  return e.empty() ? database(name) : std::string();
}

// Waits up to 5000 ms for each connection's backend to end, so that they are normally gone on
// return.
void PgServer::drop_connections(const std::string& database) const {
  (void)run(database,
            "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = current_database() "
            "AND pid <> pg_backend_pid()");
}

}  // namespace koba::store::testing
