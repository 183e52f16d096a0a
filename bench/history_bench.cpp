// The candidate history list ("Complete Candidate Database") on a history of --rows records,
// next to plain SQLite doing the same reads, in pairs taking turns: PgDn through the list from its
// first page, and the lookup by last name typed a letter at a time (and taken back with
// Backspace). Koba's times are per key: each run opens the list, takes the keys and leaves, less
// a run that only opens and leaves; the opening is reported on its own. Plain: each page read
// with one keyset query, each column once by its kind. Goal: at most 2 ms per key, and for the
// opening, flat as the history grows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/data_folder.h"
#include "history/candidate_history.h"
#include "history_folder.h"
#include "measure.h"
#include "plain_sqlite.h"
#include "support/test_station.h"
#include "workload.h"

namespace {

using namespace koba;
using namespace koba::bench;
using store::FileId;

constexpr int kPages = 100;    // PgDn keys per run
constexpr int kPageRows = 12;  // rows on a page of the list
constexpr int kTyped = 6;      // letters typed of each name looked up
constexpr int kNames = 10;     // names looked up per run

void fill(const std::string& folder, int rows) {
  platform::FakeClock clock{1'800'000'000'000};
  fill_history_folder(folder, rows, clock);
}

// One run of the list over the keys the script gives.
Cost run_list(frame::TestStation& s, const std::function<void(screen::VirtualTerminal&)>& script) {
  script(s.term);
  s.term.keys("Esc");
  const Cost c = measure([&] { history::GLOVICTIMS(s.p); });
  if (!s.term.leftover().empty()) std::abort();
  return c;
}

// The keys' share of a run: a run with the keys less a run that only opens the list and leaves.
Cost keys_alone(frame::TestStation& s, const std::function<void(screen::VirtualTerminal&)>& script) {
  const Cost open = run_list(s, [](screen::VirtualTerminal&) {});
  const Cost with_keys = run_list(s, script);
  return {std::max(0.0, with_keys.wall - open.wall), std::max(0.0, with_keys.cpu - open.cpu)};
}

// The names looked up: spread over the history.
std::vector<std::string> lookups(int rows) {
  std::vector<std::string> names;
  for (int i = 0; i < kNames; ++i) names.push_back(name_of((i * 2 + 1) * (rows / (2 * kNames))).substr(0, kTyped));
  return names;
}

class PlainPages {
 public:
  explicit PlainPages(const std::string& folder) : files_(folder, {FileId::Victimg}) {
    const std::string select = "SELECT recno, " + columns(FileId::Victimg) + " FROM " + table(FileId::Victimg);
    after_ = files_.prepare(select + " WHERE (\"LastName\", recno) > (?, ?) ORDER BY \"LastName\", recno LIMIT 12");
    from_ = files_.prepare(select + " WHERE \"LastName\" >= ? ORDER BY \"LastName\", recno LIMIT 12");
  }
  void pgdn(int pages) {
    std::string last;
    sqlite3_int64 recno = 0;
    for (int k = 0; k < pages; ++k) {
      sqlite3_bind_text(after_, 1, last.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(after_, 2, recno);
      if (read_page(after_, last, recno) != kPageRows) std::abort();
    }
  }
  void lookup(const std::string& text) {
    std::string last;
    sqlite3_int64 recno = 0;
    sqlite3_bind_text(from_, 1, text.c_str(), -1, SQLITE_TRANSIENT);
    (void)read_page(from_, last, recno);
  }

 private:
  // Reads the page; keeps the last row's key.
  static int read_page(sqlite3_stmt* s, std::string& last, sqlite3_int64& recno) {
    int rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      read_record(s, FileId::Victimg, 1);
      recno = sqlite3_column_int64(s, 0);
      last = reinterpret_cast<const char*>(sqlite3_column_text(s, 5));
      ++rows;
    }
    sqlite3_reset(s);
    return rows;
  }
  PlainFiles files_;
  sqlite3_stmt* after_ = nullptr;
  sqlite3_stmt* from_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  const Size size = take_size(argc, argv);
  const std::string folder = cached_folder("history", 1, size.rows, [&](const std::string& f) { fill(f, size.rows); });
  platform::FakeClock clock{1'800'000'000'000};
  frame::TestStation s(folder, clock);  // reads only
  s.open_all();
  PlainPages plain(folder);
  const std::vector<std::string> names = lookups(size.rows);
  const int typed_keys = kNames * 2 * kTyped;

  Pairs pgdn, lookup;
  register_pairs("pgdn", size.pairs, pgdn, [&] {
    return keys_alone(s, [](screen::VirtualTerminal& t) {
      for (int k = 0; k < kPages; ++k) t.keys("PgDn");
    });
  }, [&] { return measure([&] { plain.pgdn(kPages); }); });
  register_pairs("lookup", size.pairs, lookup, [&] {
    return keys_alone(s, [&](screen::VirtualTerminal& t) {
      for (const std::string& n : names) {
        t.type(n);
        for (int k = 0; k < kTyped; ++k) t.keys("Backspace");
      }
    });
  }, [&] {
    // The lookup texts as the keys build them: each prefix typed, then each taken back.
    return measure([&] {
      for (const std::string& n : names) {
        for (int k = 1; k <= kTyped; ++k) plain.lookup(n.substr(0, static_cast<std::size_t>(k)));
        for (int k = kTyped - 1; k >= 0; --k) plain.lookup(n.substr(0, static_cast<std::size_t>(k)));
      }
    });
  });

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::vector<Cost> openings;
  for (int i = 0; i < size.pairs; ++i) openings.push_back(run_list(s, [](screen::VirtualTerminal&) {}));
  Figures table("history_bench", size);
  for (Time t : {Time::Cpu, Time::Wall}) {
    table.ratio("PgDn in the history list", pgdn, t, 0, t == Time::Cpu ? 2 : 0, kPages);
    table.ratio("a lookup key in the history list", lookup, t, 0, t == Time::Cpu ? 2 : 0, typed_keys);
    table.alone("the history list's opening (in the process)", openings, t, t == Time::Cpu ? 2 : 0);
  }
  table.print();
  benchmark::Shutdown();
  return 0;
}
