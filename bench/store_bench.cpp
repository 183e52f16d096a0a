// The record store on a history of --rows candidates, next to plain SQLite doing the same work
// the cheapest way, in pairs taking turns: fill in one transaction; read by key (1,000 call
// signs); page 12 rows forward and back at the start, middle and end of the last-name key (the
// store reads 16 rows ahead per sequence query; plain: one keyset query each way, each column
// read once by its kind); count; opening the nine files (plain: open each and read its schema);
// and the history sort (plain: VACUUM of the history file). Each side has a folder of its own.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "exchange/sort_program.h"
#include "measure.h"
#include "plain_sqlite.h"
#include "store/open_store.h"
#include "workload.h"

namespace {

using namespace koba;
using namespace koba::bench;
using store::FileId;
namespace fs = std::filesystem;

constexpr int kLookups = 1000, kPages = 100, kCounts = 20, kOpenings = 10;

// The store works on the record through VIC: a key is set there before get or set, and what is
// read lands there. The binding is to this object's own VIC, so a KobaSide must stay where it was
// built. The member store must be declared before db, which is initialised from *store.
struct KobaSide {
  std::unique_ptr<store::Store> store;
  store::Store& db;
  store::CandidateRecord VIC;
  KobaSide(const std::string& folder, platform::Clock& clock) : store(store::open_store(folder, clock)), db(*store) {
    db.bind(FileId::Victimg, VIC);
    db.open(FileId::Victimg);
  }
  store::RecordFile& f() { return db.file(FileId::Victimg); }
};

// Serves both the cached folder and the timed fill. The history file must already exist in the
// folder. When timed, the figure includes opening the store and the commit as well as the adds.
void fill_koba(const std::string& folder, platform::Clock& clock, int rows) {
  KobaSide k(folder, clock);
  store::Transaction t(k.db);
  for (int i = 0; i < rows; ++i) {
    fill_record(k.VIC, i);
    if (!k.f().add()) std::abort();
  }
  if (t.commit() != store::Err::None) std::abort();
}

// One prepared INSERT serves every row, and fill_record gives it the same records as fill_koba, so
// both sides store equal data.
void fill_plain(const std::string& folder, int rows) {
  PlainFiles p(folder, {FileId::Victimg});
  sqlite3_stmt* ins = p.prepare("INSERT INTO " + table(FileId::Victimg) + " (" + columns(FileId::Victimg) + ") VALUES (" +
                                marks(column_count(FileId::Victimg)) + ")");
  store::CandidateRecord r;
  p.exec("BEGIN IMMEDIATE");
  for (int i = 0; i < rows; ++i) {
    fill_record(r, i);
    bind_record(ins, FileId::Victimg, &r);
    if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
    sqlite3_reset(ins);
  }
  p.exec("COMMIT");
}

// Replaces only the history file with an empty one; the other files of the folder stay.
void fresh_history(const std::string& folder) {
  fs::remove(store::data_file_path(folder, FileId::Victimg));
  (void)store::create_data_file(folder, FileId::Victimg);
}

// The first row of each page: the start, the middle and past the end of the last-name key.
const char* const kWhere[] = {"start", "middle", "end"};
// Read by the same index as kWhere, so the two arrays must keep equal length and order.
const char* const kFrom[] = {"", "MAR", "ZZZ"};

}  // namespace

int main(int argc, char** argv) {
  const Size size = take_size(argc, argv);
  platform::FakeClock clock;
  Scratch scratch("store-bench");
  // The fills empty their history file on every run, so they get folders apart from the ones the
  // reading steps need full.
  const std::string fills = scratch / "fill-koba", fills_plain = scratch / "fill-plain";
  const std::string cached = cached_folder("store", 1, size.rows, [&](const std::string& f) {
    fs::create_directories(f);
    // Only the history gets rows, but all nine files must exist for the opening step further down.
    for (int i = 0; i < store::kFileCount; ++i) (void)store::create_data_file(f, static_cast<FileId>(i));
    fill_koba(f, clock, size.rows);
  });
  const std::string koba_dir = scratch / "koba", plain_dir = scratch / "plain";
  copy_folder(cached, koba_dir);
  copy_folder(cached, plain_dir);
  for (const auto& dir : {fills, fills_plain}) copy_folder(cached, dir);

  PairedFigures figures(size.pairs);
  auto add = [&figures](auto&&... a) { figures.add(std::forward<decltype(a)>(a)...); };

  add("fill in one transaction", 1, 0, [&] {
    // Done before measure starts, so that deleting and creating the file is not counted.
    fresh_history(fills);
    return measure([&] { fill_koba(fills, clock, size.rows); });
  }, [&] {
    fresh_history(fills_plain);
    return measure([&] { fill_plain(fills_plain, size.rows); });
  });

  KobaSide k(koba_dir, clock);
  PlainFiles p(plain_dir, {FileId::Victimg});
  const std::string cols = columns(FileId::Victimg);
  sqlite3_stmt* by_call = p.prepare("SELECT recno, " + cols + " FROM " + table(FileId::Victimg) +
                                    " WHERE \"Call\" = ? ORDER BY recno LIMIT 1");
  add("get by call sign", kLookups, 0, [&] {
    return batch(kLookups, [&](int i) {
      // The stride scatters the lookups over the history instead of walking it in order: with
      // 100,000 rows, i = 1 asks for record 7919 and i = 13 for 102,947 % 100,000 = 2947. The
      // plain side uses the same formula and so the same calls.
      k.VIC.Call = call_of((i * 7919) % size.rows);
      benchmark::DoNotOptimize(k.f().get(2));
    });
  }, [&] {
    return batch(kLookups, [&](int i) {
      const std::string c = call_of((i * 7919) % size.rows);
      sqlite3_bind_text(by_call, 1, c.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(by_call) == SQLITE_ROW) read_record(by_call, FileId::Victimg, 1);
      // LIMIT 1 leaves the query standing on its row; the reset ends that read and lets the next
      // call sign be bound.
      sqlite3_reset(by_call);
    });
  });

  // Comparing the pair keeps the place among equal names: after (SMITH, 40) comes (SMITH, 41), not
  // the next surname.
  sqlite3_stmt* fwd = p.prepare("SELECT recno, " + cols + " FROM " + table(FileId::Victimg) +
                                " WHERE (\"LastName\", recno) > (?, ?) ORDER BY \"LastName\", recno LIMIT 16");
  // Both columns run downwards so that LIMIT takes the 16 rows nearest below the key, not the
  // first 16 of the file.
  sqlite3_stmt* back = p.prepare("SELECT recno, " + cols + " FROM " + table(FileId::Victimg) +
                                 " WHERE (\"LastName\", recno) < (?, ?) ORDER BY \"LastName\" DESC, recno DESC LIMIT 16");
  for (std::size_t w = 0; w < std::size(kWhere); ++w) {
    const std::string from = kFrom[w];
    // The key is captured by value because the loop's own string is gone after each turn.
    add(fmt::format("page 12 forward and back, {}", kWhere[w]), kPages, 0, [&k, from] {
      return batch(kPages, [&](int) {
        // Set afresh each time, as the paging before has overwritten VIC.
        k.VIC.LastName = from;
        k.f().set(1);
        for (int r = 0; r < 12; ++r) k.f().next();
        for (int r = 0; r < 12; ++r) k.f().previous();
      });
    }, [fwd, back, from] {
      return batch(kPages, [&](int) {
        std::string name = from;
        // Lower than any recno, so rows whose name equals the starting key are included.
        sqlite3_int64 recno = INT64_MIN;
        // The backward query starts from the name and recno the forward one left. From the start
        // of the key, forward ends on row 12 and backward then finds the 11 rows before it; if
        // forward finds nothing, backward starts from the original key.
        for (sqlite3_stmt* s : {fwd, back}) {
          sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_int64(s, 2, recno);
          for (int row = 0; row < 16 && sqlite3_step(s) == SQLITE_ROW; ++row) {
            read_record(s, FileId::Victimg, 1);
            // All 16 rows are read, to match the store's read-ahead, but the place moves only over
            // the 12 of the page.
            if (row < 12) {
              recno = sqlite3_column_int64(s, 0);
              // Column 5 has to be LastName, counting recno as 0, so a change in the order of the
              // history's fields must be followed here. The text is copied because SQLite's
              // pointer does not outlive the next step or reset.
              name = reinterpret_cast<const char*>(sqlite3_column_text(s, 5));
            }
          }
          sqlite3_reset(s);
        }
      });
    });
  }

  sqlite3_stmt* count = p.prepare("SELECT count(*) FROM " + table(FileId::Victimg));
  add("count", kCounts, 0, [&] { return batch(kCounts, [&](int) { benchmark::DoNotOptimize(k.f().count()); }); }, [&] {
    return batch(kCounts, [&](int) {
      benchmark::DoNotOptimize(sqlite3_step(count));
      sqlite3_reset(count);
    });
  });

  // Opening the data folder after a clean end, as start-up does: the control file, then the nine
  // files with their layouts checked.
  add("opening the nine files", kOpenings, 1.5, [&] {
    // No record is asked for in this step, so one buffer can be bound to all nine files.
    std::vector<unsigned char> buffer(4096);
    return batch(kOpenings, [&](int) {
      // The store is destroyed at the end of each turn, so closing is timed too, as on the plain
      // side.
      const auto db = store::open_store(koba_dir, clock);
      for (int i = 0; i < store::kFileCount; ++i) {
        db->bind(static_cast<FileId>(i), buffer.data());
        benchmark::DoNotOptimize(db->open(static_cast<FileId>(i)));
      }
    });
  }, [&] {
    return batch(kOpenings, [&](int) {
      sqlite3* dbs[store::kFileCount] = {};
      for (int i = 0; i < store::kFileCount; ++i) {
        sqlite3_open_v2(store::data_file_path(plain_dir, static_cast<FileId>(i)).c_str(), &dbs[i], SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* s = nullptr;
        // SQLite puts off reading a file until it is first needed; this query makes it read the
        // header and schema.
        sqlite3_prepare_v2(dbs[i], "SELECT type, name, sql FROM sqlite_master", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(s, 2));
        // Finalized before the close, since sqlite3_close_v2 keeps a connection alive while it has
        // statements.
        sqlite3_finalize(s);
      }
      for (sqlite3* db : dbs) sqlite3_close_v2(db);
    });
  });

  add("the history sort vs VACUUM", 1, 1.3, [&] {
    return measure([&] { exchange::run_sort(koba_dir, {FileId::Victimg}, clock); });
  }, [&] {
    return measure([&] {
      sqlite3* db = nullptr;
      sqlite3_open_v2(store::data_file_path(plain_dir, FileId::Victimg).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
      if (sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
      sqlite3_close_v2(db);
    });
  });

  benchmark::Initialize(&argc, argv);
  // The registered lambdas refer to k, the prepared statements and the folder names, so those
  // locals must live until this call returns.
  benchmark::RunSpecifiedBenchmarks();
  Figures table("store_bench", size);
  figures.put_into(table, Time::Wall, true);
  table.print();
  benchmark::Shutdown();
  return 0;
}
