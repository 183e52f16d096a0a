// The record store on PostgreSQL on a history of 100,000 candidates, next to plain libpq sending
// the same statements in the same run, on a server this program starts for itself (a Unix
// socket, as a station on the serving machine would use; fsync off, as in the tests). The same
// workload as store_bench: fill in one transaction, read by key (every column read on both
// sides), page 12 rows forward and back at the start, middle and end of the last-name key,
// count, opening the nine files (plain: connect and read each table's columns and keys), the
// sort of the history; and a form save (a step: hold, read again, write, commit), the program's
// most frequent write. Prints each pair, real time and this program's own CPU time, and their
// ratios (store / plain).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "exchange/sort_program.h"
#include "store/open_store.h"
#include "collect.h"
#include "workload.h"
#include "store/pg_store.h"
#include "support/pg_server.h"

namespace {

using namespace koba;
using store::FileId;
namespace fs = std::filesystem;

using bench::call_of;
using bench::fill_record;
using bench::kRows;

// Each side has a database of its own, so the rows and saves of one do not change what the other
// reads. koba_dir is the folder the store is opened on; it holds the settings file written in
// main.
struct World {
  std::string koba_db, plain_db, koba_dir;
  platform::FakeClock clock;
  struct Times {
    double real = 0, cpu = 0;
  };
  std::map<std::string, Times> times;  // per benchmark name, filled by the reporter
};

store::StoreOptions options_of(const World& w) {
  store::StoreOptions o;
  o.backend = store::Backend::Postgres;
  o.database = w.koba_db;
  return o;
}

// One open store with the two record buffers its files read into and write from. The files are
// bound to VIC and SES by address, so an object of this type has to stay where it was built. A
// benchmark that creates it before its loop keeps the opening out of the time.
struct KobaSide {
  std::unique_ptr<store::Store> store;
  // Declared after store because members are initialised in order of declaration, and this
  // reference is taken from *store.
  store::Store& db;
  store::CandidateRecord VIC;
  store::SessionRecord SES;
  explicit KobaSide(World& w) : store(store::open_store(w.koba_dir, w.clock, options_of(w))), db(*store) {
    db.bind(FileId::Victimg, VIC);
    db.bind(FileId::Session, SES);
    (void)db.open(FileId::Victimg);
    (void)db.open(FileId::Session);
  }
  store::RecordFile& f() { return db.file(FileId::Victimg); }
};

// ---- plain libpq: the same statements ----

std::string columns(FileId file) {
  // Lists the columns in layout order, field by field and element by element; a field with a count
  // of 3 gives three columns. values_of walks the fields in the same order, so value n belongs to
  // parameter $n. Names are put in lower case because PostgreSQL compares quoted names exactly.
  const auto& l = store::layout_of(file);
  std::string cols;
  for (std::size_t f = 0; f < l.fields.size(); ++f) {
    for (int e = 0; e < l.fields[f].count; ++e) {
      std::string c = l.column(static_cast<int>(f), e);
      // The cast to unsigned char is needed because tolower is undefined for negative values,
      // which a plain char above 127 can be.
      for (char& ch : c) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      cols += (cols.empty() ? "\"" : ", \"") + c + "\"";
    }
  }
  return cols;
}

// Every value of the record as the store sends it: text without trailing blanks, numbers.
std::vector<std::string> values_of(const store::CandidateRecord& r) {
  // Reads the record through its layout: the bytes at each field's offset are turned into the text
  // form libpq sends. The order of the result must stay that of columns().
  const auto& l = store::layout_of(FileId::Victimg);
  const auto* base = reinterpret_cast<const unsigned char*>(&r);
  std::vector<std::string> out;
  for (const auto& f : l.fields) {
    for (int e = 0; e < f.count; ++e) {
      switch (f.kind) {
        case store::FieldKind::Text:
        case store::FieldKind::Memo: {
          const char* p = reinterpret_cast<const char*>(base + f.offset + f.width * e);
          // Starts from the full width and steps back over blanks: a 10-character field holding
          // "Tech" and six blanks ends at n = 4. An all-blank field ends at 0 and is sent as an
          // empty text.
          std::size_t n = f.width;
          while (n > 0 && p[n - 1] == ' ') --n;
          out.emplace_back(p, n);
          break;
        }
        case store::FieldKind::Real: {
          double v;
          std::memcpy(&v, base + f.offset, sizeof v);
          // The "{}" format writes the shortest digits that read back as the same double, so no
          // precision is lost on the way to the server.
          out.push_back(fmt::format("{}", v));
          break;
        }
        default: {
          std::int64_t v = 0;
          std::memcpy(&v, base + f.offset, f.kind == store::FieldKind::Byte ? 1 : f.kind == store::FieldKind::Short ? 2 : f.kind == store::FieldKind::Long ? 4 : 8);
          // The bytes were copied into a zeroed 64-bit value, so a negative number has lost its
          // sign: -1 in a Short arrives as 65,535. The cast to the narrow type and back restores
          // it. A Byte gets no such cast and stays between 0 and 255.
          if (f.kind == store::FieldKind::Short) v = static_cast<std::int16_t>(v);
          if (f.kind == store::FieldKind::Long) v = static_cast<std::int32_t>(v);
          out.push_back(std::to_string(v));
        }
      }
    }
  }
  return out;
}

struct Plain {
  PGconn* c;
  int statements = 0;
  explicit Plain(const std::string& db) : c(PQconnectdb(db.c_str())) {}
  ~Plain() { PQfinish(c); }
  // Names the statements p1, p2 and so on within this connection. No parameter types are given, so
  // the server works them out from the SQL, which is why the statements carry casts such as
  // $2::bigint.
  std::string prepare(const std::string& sql) {
    const std::string name = "p" + std::to_string(++statements);
    PQclear(PQprepare(c, name.c_str(), sql.c_str(), 0, nullptr));
    return name;
  }
  // Sends each parameter as text and asks for text back. The pointers in v refer to the strings in
  // params, which must live until the call returns. The caller owns the result and must PQclear
  // it.
  PGresult* run(const std::string& name, const std::vector<std::string>& params) {
    std::vector<const char*> v;
    for (const auto& p : params) v.push_back(p.c_str());
    return PQexecPrepared(c, name.c_str(), static_cast<int>(v.size()), v.data(), nullptr, nullptr, 0);
  }
  void exec(const char* sql) { PQclear(PQexec(c, sql)); }
};

// Every column of every row, read as the store reads them into its buffer.
void read_all(PGresult* r) {
  // Takes both the number and the length of every value, whatever its kind, and keeps the compiler
  // from dropping the work. A result without rows leaves the loop at once.
  for (int row = 0; row < PQntuples(r); ++row) {
    for (int col = 0; col < PQnfields(r); ++col) {
      const char* t = PQgetvalue(r, row, col);
      benchmark::DoNotOptimize(std::strtoll(t, nullptr, 10));
      benchmark::DoNotOptimize(PQgetlength(r, row, col));
    }
  }
}

// The two places take the column list and the parameter marks. With ON CONFLICT DO NOTHING a
// duplicate key skips its row; a plain error would make the server refuse the rest of the
// transaction.
constexpr const char* kInsert = "INSERT INTO \"victimg\" ({}) VALUES ({}) ON CONFLICT DO NOTHING RETURNING recno";

void register_all(World& w) {
  // Runs once, since a second pass would meet its own rows. The benchmarks registered after the
  // fill pair read what it leaves behind, so the pair has to come first; a filter that leaves it
  // out would have them measure an empty table. Opening the store is part of the time here.
  benchmark::RegisterBenchmark("fill/store", [&w](benchmark::State& st) {
    for (auto _ : st) {
      KobaSide k(w);
      store::Transaction t(k.db);
      for (int i = 0; i < kRows; ++i) {
        fill_record(k.VIC, i);
        k.f().add();
      }
      (void)t.commit();
    }
  })->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("fill/plain", [&w](benchmark::State& st) {
    for (auto _ : st) {
      Plain p(w.plain_db);
      std::string marks;
      // The number of values depends on the layout and not on the contents, so an empty record is
      // enough to count them. For three values marks becomes "$1, $2, $3".
      const int n = static_cast<int>(values_of(store::CandidateRecord{}).size());
      for (int i = 1; i <= n; ++i) marks += fmt::format("{}${}", i > 1 ? ", " : "", i);
      const std::string ins = p.prepare(fmt::format(kInsert, columns(FileId::Victimg), marks));
      store::CandidateRecord r;
      p.exec("BEGIN");
      for (int i = 0; i < kRows; ++i) {
        fill_record(r, i);
        PQclear(p.run(ins, values_of(r)));
      }
      p.exec("COMMIT");
    }
  })->Iterations(1)->Unit(benchmark::kMillisecond);

  benchmark::RegisterBenchmark("get-by-call/store", [&w](benchmark::State& st) {
    KobaSide k(w);
    int i = 0;
    for (auto _ : st) {
      // Jumps about the file instead of walking it: records 0, 7,919, 15,838 and so on, with i =
      // 13 wrapping from 102,947 to 2,947. 7,919 shares no factor with 100,000, so every record
      // comes up once before one repeats. The plain side asks for the same calls in the same
      // order.
      k.VIC.Call = call_of((i++ * 7919) % kRows);
      benchmark::DoNotOptimize(k.f().get(2));
    }
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("get-by-call/plain", [&w](benchmark::State& st) {
    Plain p(w.plain_db);
    // If several rows have the same call, the lowest recno is returned. The "C" collation compares
    // the bytes as they are, not by a language's rules.
    const std::string s = p.prepare("SELECT recno, " + columns(FileId::Victimg) +
                                    " FROM \"victimg\" WHERE \"call\" = $1::text COLLATE \"C\" ORDER BY recno LIMIT 1");
    int i = 0;
    for (auto _ : st) {
      PGresult* r = p.run(s, {call_of((i++ * 7919) % kRows)});
      read_all(r);
      PQclear(r);
    }
  })->Unit(benchmark::kMicrosecond);

  for (const char* where : {"start", "middle", "end"}) {
    const std::string at = where;
    const std::string from = at == "start" ? "" : at == "middle" ? "MAR" : "ZZZ";
    // The lambda keeps its own copy of from, because the benchmark runs long after this loop and
    // its variables are gone.
    benchmark::RegisterBenchmark(("page12-" + at + "/store").c_str(), [&w, from](benchmark::State& st) {
      KobaSide k(w);
      for (auto _ : st) {
        k.VIC.LastName = from;
        // Places the file by the last name in the buffer on key 1. The steps back then start from
        // wherever the twelve steps forward ended.
        k.f().set(1);
        for (int r = 0; r < 12; ++r) k.f().next();
        for (int r = 0; r < 12; ++r) k.f().previous();
      }
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("page12-" + at + "/plain").c_str(), [&w, from](benchmark::State& st) {
      Plain p(w.plain_db);
      const std::string cols = columns(FileId::Victimg);
      // Comparing the pair (name, recno) goes on strictly after one row even among equal names:
      // after ("adams", 7) comes ("adams", 9), then ("baker", 2). Comparing the name alone would
      // skip or repeat namesakes. Up to 16 rows are fetched for a page of 12, and read_all reads
      // each of them.
      const std::string fwd = p.prepare(
          "SELECT recno, " + cols + " FROM \"victimg\" WHERE (lower(\"lastname\"), recno) > (lower($1::text COLLATE \"C\"), "
          "$2::bigint) ORDER BY lower(\"lastname\"), recno LIMIT 16");
      const std::string back = p.prepare(
          "SELECT recno, " + cols + " FROM \"victimg\" WHERE (lower(\"lastname\"), recno) < (lower($1::text COLLATE \"C\"), "
          "$2::bigint) ORDER BY lower(\"lastname\") DESC, recno DESC LIMIT 16");
      for (auto _ : st) {
        std::string name = from;
        // Lower than any record number, so the first page also takes in rows whose name equals the
        // starting text.
        std::string recno = std::to_string(INT64_MIN);
        for (const std::string* s : {&fwd, &back}) {
          PGresult* r = p.run(*s, {name, recno});
          read_all(r);
          // Row 11 is the twelfth, where the page ends and the way back begins. Column 0 is recno
          // and column 5 the last name, counted with recno in front. With fewer than 12 rows, name
          // and recno stay as they were and the backward page starts from the original position.
          // Both are copied into strings before PQclear frees the result.
          if (PQntuples(r) >= 12) {
            recno = PQgetvalue(r, 11, 0);
            name = PQgetvalue(r, 11, 5);
          }
          PQclear(r);
        }
      }
    })->Unit(benchmark::kMicrosecond);
  }

  benchmark::RegisterBenchmark("count/store", [&w](benchmark::State& st) {
    KobaSide k(w);
    for (auto _ : st) benchmark::DoNotOptimize(k.f().count());
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("count/plain", [&w](benchmark::State& st) {
    Plain p(w.plain_db);
    const std::string s = p.prepare("SELECT count(*) FROM \"victimg\"");
    for (auto _ : st) PQclear(p.run(s, {}));
  })->Unit(benchmark::kMicrosecond);

  // A form save as every write step makes it: begin, hold the record and read it again, write
  // it, commit (the hold is given up in the same transaction).
  benchmark::RegisterBenchmark("save/store", [&w](benchmark::State& st) {
    KobaSide k(w);
    for (auto _ : st) {
      store::Transaction t(k.db);
      // The hold comes before the read so that the count raised below is the current one, and not
      // a value read before the record was held.
      k.db.file(FileId::Session).hold(store::Wait::No);
      k.db.file(FileId::Session).get_recno(1);
      ++k.SES.CandCount;
      k.db.file(FileId::Session).put();
      (void)t.commit();
    }
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("save/plain", [&w](benchmark::State& st) {
    Plain p(w.plain_db);
    const std::string cols = columns(FileId::Session);
    // Takes a hold, or renews or replaces one. Nothing is inserted while another station has a
    // live hold on the whole file (recno 0). An existing hold on the record is overwritten if it
    // is this station's own or if its time lies outside $4 to $5. Otherwise no row changes. The
    // record number is $6, so it comes last in the parameter list.
    const std::string take = p.prepare(
        "INSERT INTO koba_holds (file, recno, station, taken) SELECT $1, $6::bigint, $2::bigint, $3::bigint "
        "WHERE NOT EXISTS (SELECT 1 FROM koba_holds WHERE file = $1 AND recno = 0 AND station <> $2::bigint "
        "AND taken >= $4::bigint AND taken <= $5::bigint) "
        "ON CONFLICT (file, recno) DO UPDATE SET station = excluded.station, taken = excluded.taken "
        "WHERE koba_holds.station = excluded.station OR koba_holds.taken < $4::bigint OR koba_holds.taken > $5::bigint");
    const std::string read = p.prepare("SELECT recno, " + cols + " FROM \"session\" WHERE recno = $1::bigint");
    // A shared lock that lasts until the transaction ends. Holders of the shared lock do not block
    // one another; a session asking for the same key exclusively has to wait for them.
    const std::string writer = p.prepare("SELECT pg_advisory_xact_lock_shared($1::int, 0)");
    const std::string blockers = p.prepare(
        "SELECT station FROM koba_holds WHERE file = $1 AND recno IN ($2::bigint, 0) "
        "AND station <> $3::bigint AND taken >= $4::bigint AND taken <= $5::bigint");
    // Builds "date" = $1, "letter" = $2 and so on, in the order of columns(). After the loop n is
    // one past the last column, which is the number the WHERE clause uses for recno: with three
    // columns it is $4.
    std::string sets;
    const auto& l = store::layout_of(FileId::Session);
    int n = 1;
    for (std::size_t f = 0; f < l.fields.size(); ++f) {
      for (int e = 0; e < l.fields[f].count; ++e) {
        std::string c = l.column(static_cast<int>(f), e);
        for (char& ch : c) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        sets += fmt::format("{}\"{}\" = ${}", n > 1 ? ", " : "", c, n);
        ++n;
      }
    }
    const std::string update = p.prepare(fmt::format("UPDATE \"session\" SET {} WHERE recno = ${}::bigint", sets, n));
    const std::string drop = p.prepare("DELETE FROM koba_holds WHERE file = $1 AND recno = $2::bigint AND station = $3::bigint");
    const std::string xid = p.prepare("SELECT pg_current_xact_id_if_assigned()::text");
    // A made-up time that moves on by one for each save, so every hold is written with a new
    // value.
    std::int64_t t = 1'000'000'000'000;
    for (auto _ : st) {
      ++t;
      const std::string now = std::to_string(t);
      p.exec("BEGIN");
      // The two limits say which holds still count as live: those taken from t - 32,967 to t +
      // 5000. In the first save t is 1,000,000,000,001, so the lower limit is 999,999,967,034.
      PQclear(p.run(take, {"SESSION", "999", now, std::to_string(t - 32'967), std::to_string(t + 5000), "1"}));
      PGresult* r = p.run(read, {"1"});
      std::vector<std::string> values;
      // Starts at column 1 to leave out recno, so the first value meets $1 of the update. The
      // record number is added at the end for the WHERE clause.
      for (int c = 1; c < PQnfields(r); ++c) values.emplace_back(PQgetvalue(r, 0, c), static_cast<std::size_t>(PQgetlength(r, 0, c)));
      PQclear(r);
      PQclear(p.run(writer, {"1263485460"}));
      PQclear(p.run(blockers, {"SESSION", "0", "999", std::to_string(t - 32'967), std::to_string(t + 5000)}));
      values.push_back("1");
      PQclear(p.run(update, values));
      PQclear(p.run(drop, {"SESSION", "1", "999"}));
      PQclear(p.run(xid, {}));
      p.exec("COMMIT");
    }
  })->Unit(benchmark::kMicrosecond);

  // Opening the data set as start-up does: connect, register the station, check the nine
  // tables' columns and keys. Plain: connect and read the same catalog rows.
  benchmark::RegisterBenchmark("open-nine/store", [&w](benchmark::State& st) {
    // The files can share one buffer because the loop opens them and asks for no record.
    std::vector<unsigned char> buffer(4096);
    for (auto _ : st) {
      // Created inside the loop, so connecting and closing count in each iteration, as they do for
      // Plain on the other side.
      const auto db = store::open_store(w.koba_dir, w.clock, options_of(w));
      for (int i = 0; i < store::kFileCount; ++i) {
        db->bind(static_cast<FileId>(i), buffer.data());
        benchmark::DoNotOptimize(db->open(static_cast<FileId>(i)));
      }
    }
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("open-nine/plain", [&w](benchmark::State& st) {
    for (auto _ : st) {
      Plain p(w.plain_db);
      // to_regclass gives null for a table that does not exist, so the query returns no rows
      // instead of failing. Positive attnum values leave out the system columns; dropped columns
      // stay in the catalog and have to be excluded as well.
      const std::string cols = p.prepare(
          "SELECT a.attname, format_type(a.atttypid, a.atttypmod), coalesce(c.collname, ''), "
          "has_table_privilege(a.attrelid, 'INSERT, UPDATE, DELETE') FROM pg_attribute a "
          "LEFT JOIN pg_collation c ON c.oid = a.attcollation WHERE a.attrelid = to_regclass($1) "
          "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum");
      // Returns one row per index, its key columns joined by commas. indnkeyatts counts the key
      // columns alone, without any that are merely included in the index.
      const std::string keys = p.prepare(
          "SELECT c.relname, i.indisunique, i.indisvalid AND i.indisready, array_to_string(ARRAY("
          "SELECT pg_get_indexdef(i.indexrelid, n, true) FROM generate_series(1, i.indnkeyatts) n), ',') "
          "FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid WHERE i.indrelid = to_regclass($1) "
          "AND NOT i.indisprimary");
      for (int i = 0; i < store::kFileCount; ++i) {
        const std::string t = store::PgStore::table(static_cast<FileId>(i));
        for (const std::string* s : {&cols, &keys}) {
          PGresult* r = p.run(*s, {t});
          read_all(r);
          PQclear(r);
        }
      }
    }
  })->Unit(benchmark::kMillisecond);

  benchmark::RegisterBenchmark("sort-history/store", [&w](benchmark::State& st) {
    for (auto _ : st) exchange::run_sort(w.koba_dir, {FileId::Victimg}, w.clock);
  })->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("sort-history/plain", [&w](benchmark::State& st) {
    for (auto _ : st) {
      Plain p(w.plain_db);
      // VACUUM cannot run inside a transaction block, so it is sent by itself with no BEGIN before
      // it.
      p.exec("VACUUM (ANALYZE) \"victimg\"");
    }
  })->Iterations(1)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  auto& server = store::testing::PgServer::shared();
  if (!server.ok()) {
    std::fprintf(stderr, "pg_bench: %s\n", server.why().c_str());
    return 1;
  }
  World w;
  w.koba_db = server.fresh_database();
  w.plain_db = server.fresh_database();
  for (const auto& db : {w.koba_db, w.plain_db}) {
    std::string why;
    if (store::create_database_tables(db, &why) != store::Err::None) {
      std::fprintf(stderr, "pg_bench: %s\n", why.c_str());
      return 1;
    }
    // A session record for the saves.
    (void)store::run_database_sql(db, "INSERT INTO \"session\" (date, letter) VALUES (71000, 'A')", &why);
  }
  w.koba_dir = (fs::temp_directory_path() / ("koba-pg-bench-" + std::to_string(::getpid()))).string();
  fs::create_directories(w.koba_dir);
  // run_sort is given the folder and no store options, so the database has to be named in the
  // folder's settings file. The temporary stream closes at the end of this statement, which puts
  // the line on disk before a benchmark needs it.
  std::ofstream(fs::path(w.koba_dir) / store::kSettingsFileName) << "database=" << w.koba_db << "\n";
  benchmark::Initialize(&argc, argv);
  register_all(w);
  bench::Collect reporter([&w](const bench::Run& r) {
    w.times[r.run_name.function_name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-20s %12s %12s %7s   %12s %12s %7s\n", "operation", "store", "plain libpq", "ratio", "store CPU",
              "plain CPU", "ratio");
  // Goes through the names in alphabetical order, not in the order they ran. "page12-end/store"
  // gives the operation "page12-end" and looks for "page12-end/plain"; an operation with one side
  // filtered out is left off the table.
  for (const auto& [name, t] : w.times) {
    const auto slash = name.find("/store");
    if (slash == std::string::npos) continue;
    const std::string op = name.substr(0, slash);
    const auto plain = w.times.find(op + "/plain");
    if (plain == w.times.end()) continue;
    std::printf("%-20s %12.3f %12.3f %7.2f   %12.3f %12.3f %7.2f\n", op.c_str(), t.real, plain->second.real,
                t.real / plain->second.real, t.cpu, plain->second.cpu, t.cpu / plain->second.cpu);
  }
  std::printf("(times in each benchmark's unit: ms for fill, open, sort; us otherwise; CPU is this program's own)\n");
  std::printf("goals: every ratio <= 1.50; page12 and save <= 2000 us of program time\n");
  benchmark::Shutdown();
  fs::remove_all(w.koba_dir);
  return 0;
}
