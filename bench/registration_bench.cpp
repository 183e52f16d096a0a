// Registering candidates on a data folder with 100,000 history records and a session of 300
// candidates, next to plain SQLite doing the same reads in the same run: the history fill by call
// sign and by name of a person with six earlier sessions, whose surname 20 other history records
// share (by_name) or 1,000 (by_name_common: every record of the surname is read, the history
// having no key on the first name), and a PgDn in the candidate list. Prints each pair and their ratio after the Google
// Benchmark report; times per fill or per key, in microseconds.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <fmt/format.h>

#include "app/data_folder.h"
#include "platform/dates.h"
#include "candidates/candidate_lists.h"
#include "candidates/history_fill.h"
#include "support/test_station.h"
#include "collect.h"

namespace {

using namespace koba;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kHistory = 100'000, kSession = 300, kCommonSurname = 1'000, kSurname = 20, kOwnSessions = 6;
constexpr int kPagesPerRun = 24;  // 300 candidates, 12 a page
const store::Long kToday = platform::day_from_ymd(2026, 6, 15);

struct World {
  std::string folder;
  platform::FakeClock clock;
  std::map<std::string, double> micros;
};

std::string name_of(int i) {
  static constexpr const char* kParts[] = {"AN", "BER", "CO", "DAL", "EN", "FOR", "GAR", "HOL",
                                           "IN", "JON", "KEL", "LEE", "MAR", "NOR", "OL", "PER"};
  unsigned x = static_cast<unsigned>(i) * 2654435761u;
  std::string n;
  for (int k = 0; k < 3; ++k, x >>= 4) n += kParts[x & 15];
  return n + std::to_string(i % 97);
}
std::string call_of(int i) {
  return fmt::format("K{}{}{}{}", i % 10, char('A' + i % 26), char('A' + (i / 26) % 26), char('A' + (i / 676) % 26));
}

void add(frame::Program& p, store::FileId f, const store::CandidateRecord& c) {
  (f == store::FileId::Victimg ? p.VIC : p.HAM) = c;
  if (!p.file(f).add()) std::abort();
}

store::CandidateRecord person(const std::string& last, const std::string& first, const std::string& call, store::Long day) {
  store::CandidateRecord c;
  c.SesDate = day;
  c.SesLetter = "A";
  c.LastName = last;
  c.FirstName = first;
  c.Call = call;
  c.Address = "1 MAIN ST";
  c.City = "DOVER";
  c.State = "DE";
  c.Class = c.EffClass = c.NewClass = "None";
  c.Completed = "Y";
  c.Elements[3] = "Pass";
  return c;
}

void fill(World& w) {
  if (!app::create_data_folder(w.folder, app::supplied_folder()).ok) std::abort();
  frame::TestStation s(w.folder, w.clock);
  s.open_all();
  store::Transaction t(s.p.store);
  const int ordinary = kHistory - kCommonSurname - kSurname - 2 * kOwnSessions;
  for (int i = 0; i < ordinary; ++i) add(s.p, store::FileId::Victimg, person(name_of(i), "FIRST", call_of(i), kToday - 1 - i % 3000));
  for (int i = 0; i < kCommonSurname; ++i) {
    add(s.p, store::FileId::Victimg, person("SMITH", "FIRST" + std::to_string(i), call_of(ordinary + i), kToday - 1 - i % 3000));
  }
  for (int i = 0; i < kSurname; ++i) {
    add(s.p, store::FileId::Victimg, person("JONES", "FIRST" + std::to_string(i), call_of(ordinary + kCommonSurname + i), kToday - 1));
  }
  for (int i = 0; i < kOwnSessions; ++i) {
    add(s.p, store::FileId::Victimg, person("SMITH", "MARY", "N1MRY", kToday - 100 * (i + 1)));
    add(s.p, store::FileId::Victimg, person("JONES", "ANN", "N1ANN", kToday - 100 * (i + 1)));
  }
  for (int i = 0; i < kSession; ++i) add(s.p, store::FileId::Victims, person(name_of(i * 13), "FIRST", call_of(i), kToday));
  s.p.SESSION().clear();
  s.p.SES.Date = kToday;
  s.p.SES.Letter = "A";
  s.p.SES.Fee = 15;
  if (!s.p.SESSION().add()) std::abort();
  if (t.commit() != store::Err::None) std::abort();
}

struct Station : frame::TestStation {
  explicit Station(World& w) : TestStation(w.folder, w.clock) {
    open_all();
    p.gSesDate = kToday;
    p.gSesLetter = "A";
    p.SES.Date = kToday;
    p.SES.Letter = "A";
    (void)p.SESSION().get(1);
  }
};

// One fill of a new candidate typed as `typed`; the person is found and the form filled.
void fill_from_history(benchmark::State& st, World& w, candidates::FillBy mode, const store::CandidateRecord& typed,
                       const char* expected_address) {
  Station s(w);
  for (auto _ : st) {
    s.p.HAM = typed;
    s.p.gFromHistory = 0;
    const auto start = Clock::now();
    (void)candidates::FINDVICTIM(s.p, mode, frame::Action::Add);
    st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (s.p.gFromHistory != 1 || !(s.p.HAM.Address == expected_address)) std::abort();
  }
}

// ---- plain SQLite: the same rows read with one statement ----

struct Plain {
  sqlite3* db = nullptr;
  explicit Plain(const std::string& folder) {
    sqlite3_open_v2((folder + "/KOBA.CTL").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 10'000);
    for (const char* f : {"VICTIMG", "VICTIMS", "SESSION"}) {
      sqlite3_exec(db, fmt::format("ATTACH DATABASE '{}/{}.DAT' AS {}", folder, f, f).c_str(), nullptr, nullptr, nullptr);
    }
  }
  ~Plain() { sqlite3_close_v2(db); }
  sqlite3_stmt* prepare(const char* sql) const {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) std::abort();
    return s;
  }
};

// Reads every row the statement gives, every column, as the store fills its buffer; returns the
// rows read.
int read_rows(sqlite3_stmt* s) {
  int rows = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(s); ++c) benchmark::DoNotOptimize(sqlite3_column_text(s, c));
    ++rows;
  }
  sqlite3_reset(s);
  return rows;
}

void plain_lookup(benchmark::State& st, World& w, const char* sql, const char* key, int expected_rows) {
  Plain p(w.folder);
  sqlite3_stmt* s = p.prepare(sql);
  for (auto _ : st) {
    const auto start = Clock::now();
    sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
    const int rows = read_rows(s);
    st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (rows != expected_rows) std::abort();
  }
  sqlite3_finalize(s);
}

void register_all(World& w) {
  store::CandidateRecord by_call;
  by_call.Call = "N1MRY";
  store::CandidateRecord by_name;
  by_name.LastName = "JONES";
  by_name.FirstName = "ANN";
  by_name.Call = "N1ANN";
  store::CandidateRecord by_common_name;
  by_common_name.LastName = "SMITH";
  by_common_name.FirstName = "MARY";
  by_common_name.Call = "N1MRY";
  benchmark::RegisterBenchmark("fill_by_call/program", [&w, by_call](benchmark::State& st) {
    fill_from_history(st, w, candidates::FillBy::CallSign, by_call, "1 MAIN ST");
  })->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("fill_by_call/plain", [&w](benchmark::State& st) {
    plain_lookup(st, w, "SELECT recno, * FROM VICTIMG.VIC WHERE Call = ? ORDER BY Call, recno", "N1MRY", kOwnSessions);
  })->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("fill_by_name/program", [&w, by_name](benchmark::State& st) {
    fill_from_history(st, w, candidates::FillBy::Name, by_name, "1 MAIN ST");
  })->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("fill_by_name/plain", [&w](benchmark::State& st) {
    plain_lookup(st, w, "SELECT recno, * FROM VICTIMG.VIC WHERE LastName = ? ORDER BY LastName, recno", "JONES",
                 kSurname + kOwnSessions);
  })->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("fill_by_name_common/program", [&w, by_common_name](benchmark::State& st) {
    fill_from_history(st, w, candidates::FillBy::Name, by_common_name, "1 MAIN ST");
  })->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("fill_by_name_common/plain", [&w](benchmark::State& st) {
    plain_lookup(st, w, "SELECT recno, * FROM VICTIMG.VIC WHERE LastName = ? ORDER BY LastName, recno", "SMITH",
                 kCommonSurname + kOwnSessions);
  })->UseManualTime()->Unit(benchmark::kMicrosecond);

  benchmark::RegisterBenchmark("list_pgdn/program", [&w](benchmark::State& st) {
    Station s(w);
    for (auto _ : st) {
      for (int k = 0; k < kPagesPerRun; ++k) s.term.keys("PgDn");
      s.term.keys("Esc");
      const auto start = Clock::now();
      candidates::VICTIMLIST(s.p);
      st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() / kPagesPerRun);
    }
  })->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("list_pgdn/plain", [&w](benchmark::State& st) {
    Plain p(w.folder);
    sqlite3_stmt* page = p.prepare(
        "SELECT recno, * FROM VICTIMS.HAM WHERE (LastName, recno) > (?, ?) ORDER BY LastName, recno LIMIT 16");
    sqlite3_stmt* session = p.prepare("SELECT * FROM SESSION.SES WHERE Date = ? AND Letter = 'A'");
    for (auto _ : st) {
      std::string last;
      sqlite3_int64 recno = 0;
      const auto start = Clock::now();
      for (int k = 0; k < kPagesPerRun; ++k) {
        sqlite3_bind_text(page, 1, last.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(page, 2, recno);
        for (int r = 0; r < 12 && sqlite3_step(page) == SQLITE_ROW; ++r) {
          for (int c = 0; c < sqlite3_column_count(page); ++c) benchmark::DoNotOptimize(sqlite3_column_text(page, c));
          recno = sqlite3_column_int64(page, 0);
          last = reinterpret_cast<const char*>(sqlite3_column_text(page, 6));
        }
        sqlite3_reset(page);
        sqlite3_bind_int(session, 1, kToday);
        (void)read_rows(session);  // the list reads the session record each time it draws
      }
      st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() / kPagesPerRun);
    }
    sqlite3_finalize(page);
    sqlite3_finalize(session);
  })->UseManualTime()->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  World w;
  const fs::path base = fs::temp_directory_path() / ("koba-registration-bench-" + std::to_string(::getpid()));
  w.folder = base.string();
  fs::create_directories(base);
  w.clock.set_day_time(kToday, platform::time_from_hms(9, 0));
  fill(w);
  benchmark::Initialize(&argc, argv);
  register_all(w);
  bench::Collect reporter([&w](const bench::Run& r) {
    w.micros[r.run_name.function_name] = r.GetAdjustedRealTime();
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-20s %12s %12s %8s\n", "operation", "program", "plain SQLite", "ratio");
  for (const auto& [name, t] : w.micros) {
    const auto slash = name.find("/program");
    if (slash == std::string::npos) continue;
    const std::string op = name.substr(0, slash);
    const auto plain = w.micros.find(op + "/plain");
    if (plain != w.micros.end()) std::printf("%-20s %12.1f %12.1f %8.2f\n", op.c_str(), t, plain->second, t / plain->second);
  }
  std::printf("(us per fill, or per PgDn)\n");
  benchmark::Shutdown();
  fs::remove_all(base);
  return 0;
}
