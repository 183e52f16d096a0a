// The record store on a history of 100,000 candidates, next to plain SQLite doing the same rows
// and statements in the same run (the store reads 16 rows ahead per sequence query): fill in one
// transaction, read by key (every column read on both sides), page 12 rows forward and back at
// the start, middle and end of the last-name key, count, opening the nine files (plain: open
// each and read its schema), and the history sort (plain: the cheapest sort there is: copy in
// key order into a new table, build the keys, drop the old table, rename, vacuum).
// Prints each pair and their ratio (store / plain) after the Google Benchmark report.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "exchange/sort_program.h"
#include "store/open_store.h"
#include "collect.h"
#include "workload.h"

namespace {

using namespace koba;
using store::FileId;
namespace fs = std::filesystem;

using bench::call_of;
using bench::fill_record;
using bench::kRows;

struct World {
  std::string koba_dir, plain_dir;
  platform::FakeClock clock;
  // Each value is in the unit its benchmark was registered with, milliseconds or microseconds.
  // Both sides of a pair use the same unit, so their ratio needs no conversion.
  std::map<std::string, double> seconds;  // per benchmark name, filled by the reporter
};

// ---- the store ----

struct KobaSide {
  // The store must come before db, which is initialised from it. VIC is the buffer bound to the
  // file: benchmarks set key fields in it before a read and fill it before an add.
  std::unique_ptr<store::Store> store;
  store::Store& db;
  store::CandidateRecord VIC;
  explicit KobaSide(World& w) : store(store::open_store(w.koba_dir, w.clock)), db(*store) {
    db.bind(FileId::Victimg, VIC);
    db.open(FileId::Victimg);
  }
  store::RecordFile& f() { return db.file(FileId::Victimg); }
};

// Every column of the row at s, read as the store reads them into its buffer.
void read_columns(sqlite3_stmt* s) {
  // The type is asked first so that numbers are read as numbers, with no conversion to text. A
  // NULL takes the default branch, where SQLite gives a null pointer and a length of 0.
  for (int c = 0; c < sqlite3_column_count(s); ++c) {
    switch (sqlite3_column_type(s, c)) {
      case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(s, c)); break;
      case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(s, c)); break;
      default: benchmark::DoNotOptimize(sqlite3_column_text(s, c)); benchmark::DoNotOptimize(sqlite3_column_bytes(s, c));
    }
  }
}

// ---- plain SQLite: the same table and statements ----

struct Plain {
  sqlite3* db = nullptr;
  explicit Plain(const std::string& path) {
    sqlite3_open(path.c_str(), &db);
    // With a rollback journal and full syncing, a commit waits for the disk, and the timed fill
    // and sort include that wait.
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
  }
  ~Plain() { sqlite3_close_v2(db); }
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    return s;
  }
};

// A field with several elements gives one column for each. The order is the one bind_plain
// follows, so the nth parameter of the insert meets its own column; change the two together. recno
// is not in the list, and the queries that need it put it in front.
std::string columns() {
  const auto& l = store::layout_of(FileId::Victimg);
  std::string cols;
  for (std::size_t f = 0; f < l.fields.size(); ++f) {
    for (int e = 0; e < l.fields[f].count; ++e) cols += (cols.empty() ? "\"" : ", \"") + l.column(static_cast<int>(f), e) + "\"";
  }
  return cols;
}

// Walks the raw bytes of the record by the layout's offsets. idx starts at 1, as SQLite numbers
// parameters, and moves on once per element, not once per field.
void bind_plain(sqlite3_stmt* s, const store::CandidateRecord& r) {
  // Bind the same values the store binds: every column, text without trailing blanks.
  const auto& l = store::layout_of(FileId::Victimg);
  const auto* base = reinterpret_cast<const unsigned char*>(&r);
  int idx = 1;
  for (const auto& f : l.fields) {
    for (int e = 0; e < f.count; ++e) {
      switch (f.kind) {
        case store::FieldKind::Text:
        case store::FieldKind::Memo: {
          const char* p = reinterpret_cast<const char*>(base + f.offset + f.width * e);
          // A field of width 5 holding "ABC" and two blanks is bound with length 3. An all-blank
          // field ends with length 0 and is stored as an empty string, not NULL, because the
          // pointer is not null.
          int n = f.width;
          while (n > 0 && p[n - 1] == ' ') --n;
          sqlite3_bind_text(s, idx++, p, n, SQLITE_TRANSIENT);
          break;
        }
        case store::FieldKind::Real: {
          double v;
          std::memcpy(&v, base + f.offset, sizeof v);
          sqlite3_bind_double(s, idx++, v);
          break;
        }
        default: {
          // Only the field's own bytes are copied into the zeroed value, which puts them in the
          // low end on a little-endian machine. The casts then restore the sign: a Short of -1
          // arrives as 65,535 and becomes -1 again. A Byte stays between 0 and 255.
          std::int64_t v = 0;
          std::memcpy(&v, base + f.offset, f.kind == store::FieldKind::Byte ? 1 : f.kind == store::FieldKind::Short ? 2 : f.kind == store::FieldKind::Long ? 4 : 8);
          if (f.kind == store::FieldKind::Short) v = static_cast<std::int16_t>(v);
          if (f.kind == store::FieldKind::Long) v = static_cast<std::int32_t>(v);
          sqlite3_bind_int64(s, idx++, v);
        }
      }
    }
  }
}

// Call this before the file is opened. It leaves an empty table, so a fill does not add to rows
// from an earlier run; removing a file that is not there is no error.
void fresh_file(const std::string& dir) {
  fs::remove(store::data_file_path(dir, FileId::Victimg));
  store::create_data_file(dir, FileId::Victimg);
}

// The order of registration matters, as the library runs benchmarks in that order. The fills leave
// the rows that the later reads work on, and the sorts come last because they rewrite the files.
// With a filter that leaves out the fills, the reads run on the empty files made in main.
void register_all(World& w) {
  benchmark::RegisterBenchmark("fill/store", [&w](benchmark::State& st) {
    for (auto _ : st) {
      // Making the file and opening it are kept out of the time. What is measured is the
      // transaction with its adds and commit.
      st.PauseTiming();
      fresh_file(w.koba_dir);
      KobaSide k(w);
      st.ResumeTiming();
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
      st.PauseTiming();
      fresh_file(w.plain_dir);
      Plain p(store::data_file_path(w.plain_dir, FileId::Victimg));
      const std::string cols = columns();
      std::string marks;
      // One mark for each column, counted by the commas between the names: three columns have two
      // commas and give "?, ?, ?". This holds as long as no column name contains a comma.
      for (std::size_t i = 0, n = std::count(cols.begin(), cols.end(), ',') + 1; i < n; ++i) marks += i ? ", ?" : "?";
      sqlite3_stmt* ins = p.prepare("INSERT INTO VIC (" + cols + ") VALUES (" + marks + ")");
      store::CandidateRecord r;
      st.ResumeTiming();
      // IMMEDIATE takes the write lock at the start instead of at the first insert.
      sqlite3_exec(p.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      for (int i = 0; i < kRows; ++i) {
        fill_record(r, i);
        bind_plain(ins, r);
        sqlite3_step(ins);
        sqlite3_reset(ins);
      }
      sqlite3_exec(p.db, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_finalize(ins);
    }
  })->Iterations(1)->Unit(benchmark::kMillisecond);

  benchmark::RegisterBenchmark("get-by-call/store", [&w](benchmark::State& st) {
    KobaSide k(w);
    int i = 0;
    for (auto _ : st) {
      k.VIC.Call = call_of((i++ * 7919) % kRows);
      benchmark::DoNotOptimize(k.f().get(2));
    }
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("get-by-call/plain", [&w](benchmark::State& st) {
    Plain p(store::data_file_path(w.plain_dir, FileId::Victimg));
    sqlite3_stmt* s = p.prepare("SELECT recno, " + columns() + " FROM VIC WHERE \"Call\" = ? ORDER BY recno LIMIT 1");
    int i = 0;
    for (auto _ : st) {
      const std::string c = call_of((i++ * 7919) % kRows);
      sqlite3_bind_text(s, 1, c.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(s) == SQLITE_ROW) read_columns(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
  })->Unit(benchmark::kMicrosecond);

  for (const char* where : {"start", "middle", "end"}) {
    const std::string at = where;
    // The empty string sorts before every other name, so paging begins at the first record. The
    // value is captured by copy below, since the loop variable is gone when the benchmark runs.
    const std::string from = at == "start" ? "" : at == "middle" ? "MAR" : "ZZZ";
    benchmark::RegisterBenchmark(("page12-" + at + "/store").c_str(), [&w, from](benchmark::State& st) {
      KobaSide k(w);
      for (auto _ : st) {
        // The name is set on every pass because next and previous load other records into the same
        // buffer.
        k.VIC.LastName = from;
        k.f().set(1);
        for (int r = 0; r < 12; ++r) k.f().next();
        for (int r = 0; r < 12; ++r) k.f().previous();
      }
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("page12-" + at + "/plain").c_str(), [&w, from](benchmark::State& st) {
      // The same reads the store makes: one keyset query reading 16 rows each way.
      Plain p(store::data_file_path(w.plain_dir, FileId::Victimg));
      const std::string cols = columns();
      sqlite3_stmt* fwd = p.prepare("SELECT recno, " + cols + " FROM VIC WHERE (\"LastName\", recno) > (?, ?) ORDER BY \"LastName\", recno LIMIT 16");
      sqlite3_stmt* back = p.prepare("SELECT recno, " + cols + " FROM VIC WHERE (\"LastName\", recno) < (?, ?) ORDER BY \"LastName\" DESC, recno DESC LIMIT 16");
      store::CandidateRecord r;
      for (auto _ : st) {
        std::string name = from;
        // The lowest possible recno makes the forward query include records whose name equals the
        // starting name. With a higher value, those with a smaller recno would be passed over.
        std::int64_t recno = INT64_MIN;
        // The backward query starts where the forward one left name and recno, at its twelfth row.
        // The comparison is strict, so that row itself does not come back. If the forward query
        // finds nothing, the backward one starts from the original position.
        for (sqlite3_stmt* s : {fwd, back}) {
          // The copy is needed because name is assigned again while the statement is being
          // stepped.
          sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_int64(s, 2, recno);
          for (int row = 0; row < 16 && sqlite3_step(s) == SQLITE_ROW; ++row) {
            if (row < 12) {
              recno = sqlite3_column_int64(s, 0);
              // Column 5 has to be LastName: recno is column 0 and the rest follow the order of
              // columns(), so a change in the layout can move it.
              name = reinterpret_cast<const char*>(sqlite3_column_text(s, 5));
            }
            // Every column is read, as the store fills its buffer.
            read_columns(s);
          }
          sqlite3_reset(s);
        }
        benchmark::DoNotOptimize(r);
      }
      sqlite3_finalize(fwd);
      sqlite3_finalize(back);
    })->Unit(benchmark::kMicrosecond);
  }

  benchmark::RegisterBenchmark("count/store", [&w](benchmark::State& st) {
    KobaSide k(w);
    for (auto _ : st) benchmark::DoNotOptimize(k.f().count());
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("count/plain", [&w](benchmark::State& st) {
    Plain p(store::data_file_path(w.plain_dir, FileId::Victimg));
    // SQLite keeps no row count, so this walks the whole table or one of its indexes, and the time
    // grows with the number of rows.
    sqlite3_stmt* s = p.prepare("SELECT count(*) FROM VIC");
    for (auto _ : st) {
      benchmark::DoNotOptimize(sqlite3_step(s));
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
  })->Unit(benchmark::kMicrosecond);

  // Opening the data folder after a clean end, as start-up does: the control file, then the
  // nine files with their layouts checked.
  benchmark::RegisterBenchmark("open-nine/store", [&w](benchmark::State& st) {
    // No record is read here, so one scratch buffer can be bound to all the files.
    std::vector<unsigned char> buffer(4096);
    for (auto _ : st) {
      const auto db = store::open_store(w.koba_dir, w.clock);
      for (int i = 0; i < store::kFileCount; ++i) {
        db->bind(static_cast<FileId>(i), buffer.data());
        benchmark::DoNotOptimize(db->open(static_cast<FileId>(i)));
      }
    }
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("open-nine/plain", [&w](benchmark::State& st) {
    for (auto _ : st) {
      sqlite3* dbs[store::kFileCount] = {};
      for (int i = 0; i < store::kFileCount; ++i) {
        sqlite3_open_v2(store::data_file_path(w.plain_dir, static_cast<FileId>(i)).c_str(), &dbs[i],
                        SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* s = nullptr;
        // SQLite opens a file lazily and reads it only when a statement needs it. Without this
        // query the loop would time little more than creating the handles.
        sqlite3_prepare_v2(dbs[i], "SELECT type, name, sql FROM sqlite_master", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) read_columns(s);
        sqlite3_finalize(s);
      }
      for (sqlite3* db : dbs) sqlite3_close_v2(db);
    }
  })->Unit(benchmark::kMillisecond);

  benchmark::RegisterBenchmark("sort-history/store", [&w](benchmark::State& st) {
    for (auto _ : st) exchange::run_sort(w.koba_dir, {FileId::Victimg}, w.clock);
  })->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("sort-history/plain", [&w](benchmark::State& st) {
    for (auto _ : st) {
      Plain p(store::data_file_path(w.plain_dir, FileId::Victimg));
      // The table and keys as they are defined now, made again under a new name.
      std::string table;
      std::vector<std::string> keys;
      // Indexes that SQLite makes by itself for a constraint have no sql text. They are left out
      // because they come back with the table.
      sqlite3_stmt* s = p.prepare("SELECT type, sql FROM sqlite_master WHERE tbl_name = 'VIC' AND sql IS NOT NULL");
      while (sqlite3_step(s) == SQLITE_ROW) {
        const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        if (std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "table") == 0) {
          table = sql;
        } else {
          keys.push_back(sql);
        }
      }
      sqlite3_finalize(s);
      // Five characters are replaced because the quotes count as part of the name. Only the first
      // match changes, which is the table's name in its CREATE statement.
      table.replace(table.find("\"VIC\""), 5, "\"VIC_NEW\"");
      const std::string cols = columns();
      std::string sql = "BEGIN IMMEDIATE; " + table + "; INSERT INTO VIC_NEW (" + cols + ") SELECT " + cols +
                        " FROM VIC ORDER BY \"LastName\", recno; DROP TABLE VIC; ALTER TABLE VIC_NEW RENAME TO VIC; ";
      // The keys are made after the drop and the rename. Their statements name VIC, and their own
      // names are taken until the old table is gone; the copy is also quicker with no keys to
      // maintain.
      for (const auto& k : keys) sql += k + "; ";
      // VACUUM cannot run inside a transaction, so it has to follow the COMMIT.
      sql += "COMMIT; VACUUM;";
      if (sqlite3_exec(p.db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) st.SkipWithError(sqlite3_errmsg(p.db));
    }
  })->Iterations(1)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  World w;
  const fs::path base = fs::temp_directory_path() / ("koba-bench-" + std::to_string(::getpid()));
  w.koba_dir = (base / "koba").string();
  w.plain_dir = (base / "plain").string();
  fs::create_directories(w.koba_dir);
  fs::create_directories(w.plain_dir);
  // Both folders get their files from the same function, so the two sides work on the same tables
  // and keys. Every file is made, not just the history, because open-nine opens them all.
  for (const auto& dir : {w.koba_dir, w.plain_dir}) {
    for (int i = 0; i < store::kFileCount; ++i) store::create_data_file(dir, static_cast<FileId>(i));
  }
  benchmark::Initialize(&argc, argv);
  register_all(w);
  bench::Collect reporter([&w](const bench::Run& r) {
    w.seconds[r.run_name.function_name] = r.GetAdjustedRealTime();
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-22s %14s %14s %8s\n", "operation", "store", "plain SQLite", "ratio");
  for (const auto& [name, t] : w.seconds) {
    const auto slash = name.find("/store");
    if (slash == std::string::npos) continue;
    const std::string op = name.substr(0, slash);
    const auto plain = w.seconds.find(op + "/plain");
    // A store benchmark whose plain partner did not run still gets a row, with dashes for the
    // missing time and ratio.
    if (plain == w.seconds.end()) {
      std::printf("%-22s %14.3f %14s %8s\n", op.c_str(), t, "-", "-");
    } else {
      std::printf("%-22s %14.3f %14.3f %8.2f\n", op.c_str(), t, plain->second, t / plain->second);
    }
  }
  std::printf("(times in each benchmark's unit: ms for fill, open, sort; us otherwise)\n");
  std::printf("goals: open-nine <= 1.50, sort-history <= 1.30\n");
  benchmark::Shutdown();
  // Setting the variable to anything, even an empty value, keeps the folder and prints its path.
  if (std::getenv("KOBA_BENCH_KEEP") == nullptr) fs::remove_all(base);
  else std::printf("kept %s\n", base.c_str());
  return 0;
}
