// The candidate history list ("Complete Candidate Database") on a history of 100,000 records,
// next to plain SQLite doing the same reads in the same run: PgDn through the list from its first
// page, and the lookup by last name typed a letter at a time (and taken back with Backspace).
// Program times are per key: each run opens the list, takes the keys and leaves, less a run that
// only opens and leaves (which counts the records once); the opening is reported on its own.
// Goal: at most 2 ms of program time per key.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/data_folder.h"
#include "history/candidate_history.h"
#include "support/test_station.h"
#include "collect.h"
#include "workload.h"

namespace {

using namespace koba;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 100;         // PgDn keys per run
constexpr int kPageRows = 12;       // rows on a page of the list
constexpr int kTyped = 6;           // letters typed of each name looked up
const int kNames[] = {17, 4'242, 12'345, 33'333, 50'001, 61'803, 77'777, 88'888, 95'000, 99'998};

struct World {
  std::string folder;
  platform::FakeClock clock{1'800'000'000'000};
  std::map<std::string, double> micros;
};

void fill(World& w) {
  if (!app::create_data_folder(w.folder, app::supplied_folder()).ok) std::abort();
  frame::TestStation s(w.folder, w.clock);
  s.open_all();
  store::Transaction t(s.p.store);
  for (int i = 0; i < bench::kRows; ++i) {
    bench::fill_record(s.p.VIC, i);
    if (!s.p.VICTIMG().add()) std::abort();
  }
  if (t.commit() != store::Err::None) std::abort();
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One run of the list over the keys the script gives, in seconds.
double run_list(frame::TestStation& s, const std::function<void(screen::VirtualTerminal&)>& script) {
  script(s.term);
  s.term.keys("Esc");
  const auto start = Clock::now();
  history::GLOVICTIMS(s.p);
  const double t = seconds_since(start);
  if (!s.term.script_done()) std::abort();
  return t;
}

// Per key: a run with the keys less a run that only opens the list and leaves.
void program_keys(benchmark::State& st, World& w, int keys, const std::function<void(screen::VirtualTerminal&)>& script) {
  frame::TestStation s(w.folder, w.clock);
  s.open_all();
  for (auto _ : st) {
    const double open = run_list(s, [](screen::VirtualTerminal&) {});
    const double with_keys = run_list(s, script);
    st.SetIterationTime(std::max(0.0, with_keys - open) / keys);
  }
}

void type_names(screen::VirtualTerminal& t) {
  for (int i : kNames) {
    t.type(bench::name_of(i).substr(0, kTyped));
    for (int k = 0; k < kTyped; ++k) t.keys("Backspace");
  }
}

// ---- plain SQLite: the same page reads with one statement each ----

struct Plain {
  sqlite3* db = nullptr;
  sqlite3_stmt* after = nullptr;  // the page after a row
  sqlite3_stmt* from = nullptr;   // the page from a last name on
  explicit Plain(const std::string& folder) {
    sqlite3_open_v2((folder + "/KOBA.CTL").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 10'000);
    sqlite3_exec(db, fmt::format("ATTACH DATABASE '{}/VICTIMG.DAT' AS VICTIMG", folder).c_str(), nullptr, nullptr, nullptr);
    after = prepare("SELECT recno, * FROM VICTIMG.VIC WHERE (LastName, recno) > (?, ?) ORDER BY LastName, recno LIMIT 12");
    from = prepare("SELECT recno, * FROM VICTIMG.VIC WHERE LastName >= ? ORDER BY LastName, recno LIMIT 12");
  }
  ~Plain() {
    sqlite3_finalize(after);
    sqlite3_finalize(from);
    sqlite3_close_v2(db);
  }
  sqlite3_stmt* prepare(const char* sql) const {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) std::abort();
    return s;
  }
  // Reads the page every column, as the store fills its buffer; keeps the last row's key.
  int read_page(sqlite3_stmt* s, std::string& last, sqlite3_int64& recno) const {
    int rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(s); ++c) benchmark::DoNotOptimize(sqlite3_column_text(s, c));
      recno = sqlite3_column_int64(s, 0);
      last = reinterpret_cast<const char*>(sqlite3_column_text(s, 6));
      ++rows;
    }
    sqlite3_reset(s);
    return rows;
  }
};

void register_all(World& w) {
  benchmark::RegisterBenchmark("open/program", [&w](benchmark::State& st) {
    frame::TestStation s(w.folder, w.clock);
    s.open_all();
    for (auto _ : st) st.SetIterationTime(run_list(s, [](screen::VirtualTerminal&) {}));
  })->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("pgdn/program", [&w](benchmark::State& st) {
    program_keys(st, w, kPages, [](screen::VirtualTerminal& t) {
      for (int k = 0; k < kPages; ++k) t.keys("PgDn");
    });
  })->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("pgdn/plain", [&w](benchmark::State& st) {
    Plain p(w.folder);
    for (auto _ : st) {
      std::string last;
      sqlite3_int64 recno = 0;
      const auto start = Clock::now();
      for (int k = 0; k < kPages; ++k) {
        sqlite3_bind_text(p.after, 1, last.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(p.after, 2, recno);
        if (p.read_page(p.after, last, recno) != kPageRows) std::abort();
      }
      st.SetIterationTime(seconds_since(start) / kPages);
    }
  })->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
  const int typed_keys = static_cast<int>(std::size(kNames)) * 2 * kTyped;
  benchmark::RegisterBenchmark("lookup/program", [&w, typed_keys](benchmark::State& st) {
    program_keys(st, w, typed_keys, type_names);
  })->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("lookup/plain", [&w, typed_keys](benchmark::State& st) {
    Plain p(w.folder);
    // The lookup texts as the keys build them: each prefix typed, then each taken back.
    std::vector<std::string> texts;
    for (int i : kNames) {
      const std::string name = bench::name_of(i).substr(0, kTyped);
      for (int k = 1; k <= kTyped; ++k) texts.push_back(name.substr(0, static_cast<std::size_t>(k)));
      for (int k = kTyped - 1; k >= 0; --k) texts.push_back(name.substr(0, static_cast<std::size_t>(k)));
    }
    for (auto _ : st) {
      std::string last;
      sqlite3_int64 recno = 0;
      const auto start = Clock::now();
      for (const std::string& t : texts) {
        sqlite3_bind_text(p.from, 1, t.c_str(), -1, SQLITE_TRANSIENT);
        (void)p.read_page(p.from, last, recno);
      }
      st.SetIterationTime(seconds_since(start) / typed_keys);
    }
  })->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  World w;
  const fs::path base = fs::temp_directory_path() / ("koba-history-bench-" + std::to_string(::getpid()));
  w.folder = base.string();
  fs::create_directories(base);
  fill(w);
  benchmark::Initialize(&argc, argv);
  register_all(w);
  bench::Collect reporter([&w](const bench::Run& r) {
    w.micros[r.run_name.function_name] = r.GetAdjustedRealTime();
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-10s %12s %12s %8s\n", "key", "program", "plain SQLite", "ratio");
  for (const char* op : {"pgdn", "lookup"}) {
    const double program = w.micros[std::string(op) + "/program"], plain = w.micros[std::string(op) + "/plain"];
    std::printf("%-10s %12.1f %12.1f %8.2f\n", op, program, plain, plain > 0 ? program / plain : 0.0);
  }
  std::printf("(us per key; goal <= 2000 us of program time per key)\n");
  std::printf("opening the list (the records counted once): %.1f us\n", w.micros["open/program"]);
  benchmark::Shutdown();
  fs::remove_all(base);
  return 0;
}
