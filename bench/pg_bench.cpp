// The record store on PostgreSQL with a history of --rows candidates, next to plain libpq doing
// the same work the cheapest way, in pairs taking turns, on a server this program starts for
// itself (a Unix socket, as a station on the serving machine would use) writing as a real server
// does (fsync on). Both databases get the same history, filled on the server in one statement.
// The figures: adding 1,000 records in one transaction; reading by key (200 call signs); paging
// 12 rows forward and back at the start, middle and end of the last-name key; the count; a
// candidate's save as the forms make it (plain: the candidate read again and locked, written,
// the session's counter moved, committed: no holds); opening the nine files (plain: the catalog
// rows of their columns and keys); and the history sort (plain: VACUUM ANALYZE).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "candidate_save.h"
#include "exchange/sort_program.h"
#include "measure.h"
#include "store/open_store.h"
#include "support/pg_server.h"
#include "support/test_station.h"
#include "workload.h"

namespace {

using namespace koba;
using namespace koba::bench;
using store::FileId;
namespace fs = std::filesystem;

// The plain save moves the session's counters by +1 on even turns and -1 on odd ones, so an even
// kSaves leaves them where they started. 1 + (i * 37) % 300 gives kSaves different record numbers
// (1, 38, 75, ...), as 37 and 300 share no factor.
constexpr int kAdds = 1000, kLookups = 200, kPages = 20, kCounts = 3, kSaves = 20, kOpenings = 5;
constexpr int kSessionCandidates = 300;
// Lies above the history's dates, which fill_sql spreads over 70000 to 70499, so no history record
// filled there belongs to this session.
constexpr store::Long kSession = 81'000;

// The cast to unsigned char is needed: std::tolower is undefined for a negative char.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One quoted name per element of a field, so a field with a count of 3 gives three columns. The
// order is that of the layout, the same walk as values_of makes, and this alone pairs the nth
// value with the nth column.
std::string columns(FileId file) {
  const auto& l = store::layout_of(file);
  std::string cols;
  for (std::size_t f = 0; f < l.fields.size(); ++f) {
    for (int e = 0; e < l.fields[f].count; ++e) cols += (cols.empty() ? "\"" : ", \"") + lower(l.column(static_cast<int>(f), e)) + "\"";
  }
  return cols;
}

// dollars(1, 3) gives "$1, $2, $3"; PostgreSQL numbers its parameters from 1.
std::string dollars(int from, int n) {
  std::string m;
  for (int i = 0; i < n; ++i) m += fmt::format("{}${}", i ? ", " : "", from + i);
  return m;
}

// Every value of the record as the store sends it: text without trailing blanks, numbers.
std::vector<std::string> values_of(const store::CandidateRecord& r) {
  // The record is read as raw bytes through the offsets of the Victimg layout, whichever file the
  // values are then written to. The save below sends them to victims, so both layouts must hold
  // the same columns in the same order.
  const auto& l = store::layout_of(FileId::Victimg);
  const auto* base = reinterpret_cast<const unsigned char*>(&r);
  std::vector<std::string> out;
  for (const auto& f : l.fields) {
    for (int e = 0; e < f.count; ++e) {
      const unsigned char* at = base + f.offset;
      switch (f.kind) {
        case store::FieldKind::Text:
        case store::FieldKind::Memo: {
          // A text element takes TextEntry::size(f.width) bytes, so that and not the bare width is
          // the step from one element to the next.
          out.emplace_back(store::TextEntry::text(at + store::TextEntry::size(f.width) * e));
          break;
        }
        case store::FieldKind::Real: {
          double v;
          // Copied out, as are the integers below: the bytes can't be relied on to be aligned for
          // a direct read through a cast pointer.
          std::memcpy(&v, at + sizeof v * e, sizeof v);
          out.push_back(fmt::format("{}", v));
          break;
        }
        case store::FieldKind::Byte: out.push_back(std::to_string(at[e])); break;
        case store::FieldKind::Short: {
          std::int16_t v;
          std::memcpy(&v, at + sizeof v * e, sizeof v);
          out.push_back(std::to_string(v));
          break;
        }
        case store::FieldKind::Long: {
          std::int32_t v;
          std::memcpy(&v, at + sizeof v * e, sizeof v);
          out.push_back(std::to_string(v));
          break;
        }
        case store::FieldKind::Phone: {
          std::int64_t v;
          std::memcpy(&v, at + sizeof v * e, sizeof v);
          out.push_back(std::to_string(v));
          break;
        }
      }
    }
  }
  return out;
}

// Owns one connection for its lifetime, hence no copying: a second owner would finish the same
// connection twice. An error on it ends the program, so callers have no failures to handle.
class Plain {
 public:
  explicit Plain(const std::string& db) : c_(PQconnectdb(db.c_str())) {
    if (PQstatus(c_) != CONNECTION_OK) fail("connect");
  }
  ~Plain() { PQfinish(c_); }
  Plain(const Plain&) = delete;
  Plain& operator=(const Plain&) = delete;
  std::string prepare(const std::string& sql) {
    // Prepared statements belong to their connection, so a returned name can be run only on the
    // Plain that made it. The counter keeps the names apart: p1, p2 and so on.
    const std::string name = "p" + std::to_string(++statements_);
    // No parameter types are given, so the server infers them from the SQL; that is why some
    // statements cast their parameters, as in $1::bigint.
    PGresult* r = PQprepare(c_, name.c_str(), sql.c_str(), 0, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) fail(sql);
    PQclear(r);
    return name;
  }
  // Runs a prepared statement; its rows are read, every column, as a program would.
  int run(const std::string& name, const std::vector<std::string>& params) {
    // Holds pointers into params, which outlives the call. Values go as text ended by a zero byte,
    // so no lengths or formats are passed, and the rows come back as text too.
    std::vector<const char*> v;
    for (const auto& p : params) v.push_back(p.c_str());
    PGresult* r = PQexecPrepared(c_, name.c_str(), static_cast<int>(v.size()), v.data(), nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) fail(name);
    const int rows = PQntuples(r);
    for (int row = 0; row < rows; ++row) {
      for (int col = 0; col < PQnfields(r); ++col) benchmark::DoNotOptimize(PQgetvalue(r, row, col));
    }
    // Copied into strings before PQclear frees the result. With no rows last() becomes empty, so
    // check the returned count before indexing it; a result of five columns or fewer leaves the
    // second entry blank.
    last_ = rows > 0 ? std::vector<std::string>{PQgetvalue(r, rows - 1, 0), PQnfields(r) > 5 ? PQgetvalue(r, rows - 1, 5) : ""}
                     : std::vector<std::string>{};
    PQclear(r);
    return rows;
  }
  void exec(const char* sql) {
    PGresult* r = PQexec(c_, sql);
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) fail(sql);
    PQclear(r);
  }
  // The last row's first and sixth columns (recno and last name of a page).
  [[nodiscard]] const std::vector<std::string>& last() const { return last_; }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    std::fprintf(stderr, "plain libpq: %s: %s\n", what.c_str(), PQerrorMessage(c_));
    std::abort();
  }
  PGconn* c_;
  int statements_ = 0;
  std::vector<std::string> last_;
};

// The history and the current session's candidates and record, filled on the server.
std::string fill_sql(int rows) {
  // 7919 is prime, so unless rows is a multiple of it each i gets its own name, scattered over the
  // key: with 100,000 rows i = 1 gives NAME0007919 and i = 13 gives NAME0002947. The bigint cast
  // keeps the product from overflowing an int beyond i = 271,181. Call signs repeat every 87,880
  // records, so a larger history holds several records under one call. The session's counters
  // match its 300 candidates, and ANALYZE gives the planner statistics for the new rows.
  return fmt::format(
      "INSERT INTO victimg (sesdate, sesletter, lastname, firstname, address, city, state, zip, call, class, "
      "elements_4, notes) SELECT 70000 + i % 500, 'A', 'NAME' || lpad(((i::bigint * 7919) % {0})::text, 7, '0'), 'FIRST', "
      "'1 MAIN ST', 'SPRINGFIELD', 'MA', 1100 + i % 50, 'K' || (i % 10) || chr(65 + i % 26) || chr(65 + (i / 26) % 26) "
      "|| chr(65 + (i / 676) % 26), 'Tech', 'Pass', 'notes' FROM generate_series(0, {1}) i;"
      "INSERT INTO victims (sesdate, sesletter, attempt, lastname, firstname, class, effclass, newclass, verified, "
      "feepaid, elements_4, elements_5) SELECT {2}, 'A', 1, 'NAME' || lpad(i::text, 5, '0'), 'FIRST', 'None', 'None', "
      "'None', 'Y', 15, 'Wants', 'Taking' FROM generate_series(0, {3}) i;"
      "INSERT INTO session (date, letter, candcount, eltaking_4, eltaking_5) VALUES ({2}, 'A', {4}, {4}, {4});"
      "ANALYZE;",
      rows, rows - 1, kSession, kSessionCandidates - 1, kSessionCandidates);
}

}  // namespace

int main(int argc, char** argv) {
  const Size size = take_size(argc, argv);
  auto& server = store::testing::PgServer::shared();
  // make_durable starts the server again, so it comes before any database is made or connected to.
  // It is tried only on a server that is ok, and the message below tells the two failures apart
  // the same way.
  if (!server.ok() || !server.make_durable()) {
    std::fprintf(stderr, "pg_bench: %s\n", server.ok() ? "the server did not start again" : server.why().c_str());
    return 1;
  }
  const std::string koba_db = server.fresh_database(), plain_db = server.fresh_database();
  for (const auto& db : {koba_db, plain_db}) {
    store::StoreOptions made;
    made.backend = store::Backend::Postgres;
    made.database = db;
    std::string why;
    // why serves both steps: create_data_set writes its reason there, and if that fails the fill
    // is skipped and the reason kept. Otherwise it takes the answer of the fill, where empty means
    // success.
    if (store::create_data_set("", made, &why) != store::Err::None || !(why = server.run(db, fill_sql(size.rows))).empty()) {
      std::fprintf(stderr, "pg_bench: %s\n", why.c_str());
      return 1;
    }
  }
  Scratch scratch("pg-bench");
  const std::string koba_dir = scratch.path();
  // The temporary stream closes at the end of this statement, so the setting is on disk before the
  // station starts. The history sort below is handed this folder but not the options.
  std::ofstream(fs::path(koba_dir) / store::kSettingsFileName) << "database=" << koba_db << "\n";
  platform::FakeClock clock;
  store::StoreOptions options;
  options.backend = store::Backend::Postgres;
  options.database = koba_db;
  frame::TestStation s(koba_dir, clock, "kobasort", options);
  s.open_all();
  frame::Program& p = s.p;
  // The date and letter must be in the record before get(1), which looks the session up by them.
  p.gSesDate = p.SES.Date = kSession;
  p.gSesLetter = p.SES.Letter = "A";
  if (!p.SESSION().get(1)) std::abort();
  Plain plain(plain_db);

  PairedFigures figures(size.pairs);
  auto add = [&figures](auto&&... a) { figures.add(std::forward<decltype(a)>(a)...); };

  const std::string cols = columns(FileId::Victimg);
  // The number of values depends on the layout alone, so a blank record will do to count them.
  const int ncols = static_cast<int>(values_of(store::CandidateRecord{}).size());
  const std::string insert = plain.prepare(fmt::format("INSERT INTO victimg ({}) VALUES ({})", cols, dollars(1, ncols)));
  // Number of the next record to make. Only the plain side moves it on, after its own adds, so a
  // Koba run just before it adds the same records: with 10,000 rows, 10,000 to 10,999, then from
  // 11,000. The look-ups below keep to size.rows and are not affected.
  int added = size.rows;
  add("adding 1,000 records in one transaction", kAdds, 1.5, [&] {
    return measure([&] {
      // The commit is inside the timing on both sides, and so is making each record, so neither
      // side is spared that work.
      store::Transaction t(p.store);
      for (int i = 0; i < kAdds; ++i) {
        fill_record(p.VIC, added + i);
        if (!p.VICTIMG().add()) std::abort();
      }
      if (t.commit() != store::Err::None) std::abort();
    });
  }, [&] {
    store::CandidateRecord r;
    const Cost c = measure([&] {
      plain.exec("BEGIN");
      for (int i = 0; i < kAdds; ++i) {
        fill_record(r, added + i);
        plain.run(insert, values_of(r));
      }
      plain.exec("COMMIT");
    });
    added += kAdds;
    return c;
  });

  const std::string by_call = plain.prepare("SELECT recno, " + cols + " FROM victimg WHERE call = $1::text COLLATE \"C\" ORDER BY recno LIMIT 1");
  add("get by call sign", kLookups, 1.5, [&] {
    return batch(kLookups, [&](int i) {
      // Steps of 7919 scatter the look-ups instead of reading neighbours: with 10,000 rows they go
      // 0, 7919, 5838 and so on.
      p.VIC.Call = call_of((i * 7919) % size.rows);
      benchmark::DoNotOptimize(p.VICTIMG().get(2));
    });
  }, [&] { return batch(kLookups, [&](int i) { plain.run(by_call, {call_of((i * 7919) % size.rows)}); }); });

  // Comparing the pair of name and recno resumes right after one exact record, even among equal
  // names, with no OFFSET to count through. One block of 16 rows stands against Koba's 12 single
  // steps.
  const std::string fwd = plain.prepare(
      "SELECT recno, " + cols + " FROM victimg WHERE (lower(lastname), recno) > (lower($1::text COLLATE \"C\"), $2::bigint) "
      "ORDER BY lower(lastname), recno LIMIT 16");
  // The comparison and both sort directions are turned round together; with only one changed,
  // LIMIT would keep the rows farthest from the starting point.
  const std::string back = plain.prepare(
      "SELECT recno, " + cols + " FROM victimg WHERE (lower(lastname), recno) < (lower($1::text COLLATE \"C\"), $2::bigint) "
      "ORDER BY lower(lastname) DESC, recno DESC LIMIT 16");
  // Where NAME05 falls depends on --rows: with 1,000,000 the filled names end at NAME0999999 and
  // it sits halfway, just before NAME0500000. ZZZ sorts after all the filled names.
  for (const auto& [where, from] : {std::pair{"start", ""}, std::pair{"middle", "NAME05"}, std::pair{"end", "ZZZ"}}) {
    const std::string first = from;
    // first and the statement names are captured by value: first ends with each turn of this loop,
    // and the copy keeps the lambda valid if it is called later.
    add(fmt::format("page 12 forward and back, {}", where), kPages, 1.5, [&p, first] {
      return batch(kPages, [&](int) {
        p.VIC.LastName = first;
        p.VICTIMG().set(1);
        for (int r = 0; r < 12; ++r) p.VICTIMG().next();
        for (int r = 0; r < 12; ++r) p.VICTIMG().previous();
      });
    }, [&plain, fwd, back, first] {
      return batch(kPages, [&](int) {
        // The lowest possible recno, so the strict comparison skips no record whose name equals
        // the starting one.
        std::vector<std::string> at{first, std::to_string(INT64_MIN)};
        for (const std::string* q : {&fwd, &back}) {
          // last() holds recno then name, the parameters want name then recno, hence the swap. The
          // name is the sixth column only while it is the fifth field column after recno. When
          // forward ends on the table's 16th record, back brings records 15 to 1; when forward
          // finds nothing, back starts from the original place.
          if (plain.run(*q, at) > 0) at = {plain.last()[1], plain.last()[0]};
        }
      });
    });
  }

  // PostgreSQL keeps no exact row count, so this visits the rows and its time grows with the
  // history.
  const std::string count = plain.prepare("SELECT count(*) FROM victimg");
  add("count", kCounts, 1.5, [&] { return batch(kCounts, [&](int) { benchmark::DoNotOptimize(p.VICTIMG().count()); }); },
      [&] { return batch(kCounts, [&](int) { plain.run(count, {}); }); });

  // A candidate's save: Koba's step (holds and all) beside only what the save needs.
  const std::string reread = plain.prepare("SELECT " + columns(FileId::Victims) + " FROM victims WHERE recno = $1::bigint FOR UPDATE");
  // Values take $1 to $ncols and the recno comes one after them, which is why it is pushed last
  // below.
  const std::string rewrite = plain.prepare(fmt::format("UPDATE victims SET ({}) = ({}) WHERE recno = ${}::bigint",
                                                        columns(FileId::Victims), dollars(1, ncols), ncols + 1));
  // $1 is used twice, so whatever one counter gains the other loses and their sum stays the same.
  const std::string counter = plain.prepare(
      "UPDATE session SET elpassed_5 = elpassed_5 + $1::int, eltaking_5 = eltaking_5 - $1::int WHERE date = $2 AND letter = 'A'");
  store::CandidateRecord c;
  add("a candidate's save", kSaves, 1.5, [&] {
    return batch(kSaves, [&](int i) { save_candidate(p, 1 + (i * 37) % kSessionCandidates); });
  }, [&] {
    return batch(kSaves, [&](int i) {
      const std::string recno = std::to_string(1 + (i * 37) % kSessionCandidates);
      // The row lock taken by the reread lasts until COMMIT, so the read and both updates must
      // share one transaction. Each save commits on its own, so a batch pays for kSaves commits.
      plain.exec("BEGIN");
      plain.run(reread, {recno});
      // The new values are built afresh, not taken from the reread, whose rows are only fetched.
      fill_session_candidate(c, i, kSession);
      flip(c);
      std::vector<std::string> values = values_of(c);
      values.push_back(recno);
      plain.run(rewrite, values);
      plain.run(counter, {i % 2 == 0 ? "1" : "-1", std::to_string(kSession)});
      plain.exec("COMMIT");
    });
  });

  // Opening the data set as start-up does: connect, register the station, check the nine tables'
  // columns and keys. Plain: connect and read the same catalog rows.
  add("opening the nine files", kOpenings, 1.5, [&] {
    // One buffer can serve all the files because they are only bound and opened here; no record is
    // read into it.
    std::vector<unsigned char> buffer(4096);
    return batch(kOpenings, [&](int) {
      const auto db = store::open_store(koba_dir, clock, options);
      for (int i = 0; i < store::kFileCount; ++i) {
        db->bind(static_cast<FileId>(i), buffer.data());
        benchmark::DoNotOptimize(db->open(static_cast<FileId>(i)));
      }
    });
  }, [&] {
    return batch(kOpenings, [&](int) {
      // A new connection each turn, closed at its end, so connecting is part of the figure. The
      // statements vanish with it and have to be prepared again every time.
      Plain q(plain_db);
      // attnum > 0 leaves out the system columns and attisdropped those dropped earlier, whose
      // catalog rows remain. to_regclass gives null for an unknown table, so a missing one yields
      // no rows, not an error.
      const std::string catalog = q.prepare(
          "SELECT a.attname, format_type(a.atttypid, a.atttypmod), coalesce(c.collname, '') FROM pg_attribute a "
          "LEFT JOIN pg_collation c ON c.oid = a.attcollation WHERE a.attrelid = to_regclass($1) "
          "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum");
      const std::string keys = q.prepare(
          "SELECT c.relname, pg_get_indexdef(i.indexrelid) FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
          "WHERE i.indrelid = to_regclass($1)");
      for (int i = 0; i < store::kFileCount; ++i) {
        const std::string t = store::table_name(store::Backend::Postgres, static_cast<FileId>(i));
        q.run(catalog, {t});
        q.run(keys, {t});
      }
    });
  });

  add("the history sort vs VACUUM ANALYZE", 1, 1.3,
      [&] { return measure([&] { exchange::run_sort(koba_dir, {FileId::Victimg}, clock); }); },
      [&] { return measure([&] { plain.exec("VACUUM (ANALYZE) victimg"); }); });

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Figures table("pg_bench", size);
  // The flag is true for wall time alone, the one of the two that includes the server's work.
  for (Time t : {Time::Wall, Time::Cpu}) figures.put_into(table, t, t == Time::Wall);
  table.note("CPU is this program's own: the server's work is in the wall times only");
  table.print();
  benchmark::Shutdown();
  return 0;
}
