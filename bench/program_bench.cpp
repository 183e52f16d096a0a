// The program as a station uses it, on a data folder with 100,000 history records, 2,000
// sessions and 5,000 examiners, next to plain SQLite doing the same reads and writes in the same
// run: start-up to the main menu (opening the nine files and finding the current session), a
// PgDn in the examiner list, the save of an examiner form, the status line's once-a-second
// call, and the roster of the current session's 30 candidates printed to a text file and to a
// PDF (with the notice that ends each print, where there is one). Prints each pair and their ratio after the Google
// Benchmark report; times per operation.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "app/data_folder.h"
#include "app/status_line.h"
#include "examiners/register.h"
#include "frame/startup.h"
#include "platform/dates.h"
#include "reports/roster.h"
#include "support/test_station.h"
#include "collect.h"
#include "workload.h"

namespace {

using namespace koba;
using store::FileId;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kHistory = 100'000, kSessions = 2'000, kExaminers = 5'000;
constexpr int kKeysPerRun = 100;
constexpr int kSessionCandidates = 30;

struct World {
  std::string folder;
  platform::FakeClock clock{1'800'000'000'000};
  std::map<std::string, double> seconds;
};

using bench::call_of;
using bench::name_of;

void fill(World& w) {
  if (!app::create_data_folder(w.folder, app::supplied_folder()).ok) std::abort();
  frame::TestStation s(w.folder, w.clock);
  s.open_all();
  store::Transaction t(s.p.store);
  for (int i = 0; i < kHistory; ++i) {
    s.p.VICTIMG().clear();
    s.p.VIC.SesDate = 70000 + i % kSessions;
    s.p.VIC.SesLetter = "A";
    s.p.VIC.LastName = name_of(i);
    s.p.VIC.FirstName = "FIRST";
    s.p.VIC.Call = call_of(i);
    s.p.VIC.Class = "Tech";
    if (!s.p.VICTIMG().add()) std::abort();
  }
  for (int i = 0; i < kSessions; ++i) {
    s.p.SESSION().clear();
    s.p.SES.Date = 70000 + i;
    s.p.SES.Letter = "A";
    s.p.SES.City = "DOVER";
    if (!s.p.SESSION().add()) std::abort();
  }
  for (int i = 0; i < kExaminers; ++i) {
    s.p.VEINFO().clear();
    s.p.VES.Call = call_of(i);
    s.p.VES.LastName = name_of(i * 7);
    s.p.VES.FirstName = "VE";
    s.p.VES.Class = "Extra";
    if (!s.p.VEINFO().add()) std::abort();
  }
  // The current session: one examiner of session 70000 A in the working files.
  s.p.ATT.Call = call_of(0);
  s.p.ATT.SesDate = 70000;
  s.p.ATT.SesLetter = "A";
  s.p.ATT.Class = "Extra";
  if (!s.p.ATTVE().add()) std::abort();
  for (int i = 0; i < kSessionCandidates; ++i) {
    bench::fill_session_candidate(s.p.HAM, i, 70000);
    if (!s.p.VICTIMS().add()) std::abort();
  }
  if (t.commit() != store::Err::None) std::abort();
}

// ---- plain SQLite ----

struct Plain {
  sqlite3* db = nullptr;
  explicit Plain(const std::string& folder) {
    sqlite3_open_v2((folder + "/KOBA.CTL").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 10'000);
  }
  ~Plain() { sqlite3_close_v2(db); }
  void exec(const std::string& sql) const { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
};

void register_all(World& w) {
  benchmark::RegisterBenchmark("startup/program", [&w](benchmark::State& st) {
    for (auto _ : st) {
      frame::TestStation s(w.folder, w.clock);
      s.open_all();
      frame::KOBA_INIT(s.p);
      benchmark::DoNotOptimize(s.p.gSesDate);
    }
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("startup/plain", [&w](benchmark::State& st) {
    for (auto _ : st) {
      Plain p(w.folder);
      for (int i = 0; i < store::kFileCount; ++i) {
        const char* name = store::layout_of(static_cast<FileId>(i)).file;
        p.exec(fmt::format("ATTACH DATABASE 'file:{}/{}.DAT?mode=rw' AS \"{}\"", w.folder, name, name));
        p.exec(fmt::format("PRAGMA \"{}\".journal_mode=DELETE; SELECT count(*) FROM \"{}\".sqlite_master", name, name));
      }
      // The current session from the working files, and its record.
      p.exec("SELECT * FROM VICTIMS.HAM ORDER BY recno LIMIT 1; SELECT * FROM ATTVE.ATT ORDER BY recno LIMIT 1;"
             "SELECT * FROM SESSION.SES WHERE Date = 70000 AND Letter = 'A'");
    }
  })->Unit(benchmark::kMillisecond);

  benchmark::RegisterBenchmark("list_pgdn/program", [&w](benchmark::State& st) {
    frame::TestStation s(w.folder, w.clock);
    s.open_all();
    for (auto _ : st) {
      for (int k = 0; k < kKeysPerRun; ++k) s.term.keys("PgDn");
      s.term.keys("Esc");
      const auto start = Clock::now();
      examiners::VELIST(s.p);
      st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() / kKeysPerRun);
    }
  })->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("list_pgdn/plain", [&w](benchmark::State& st) {
    Plain p(w.folder);
    p.exec(fmt::format("ATTACH DATABASE '{}/VEINFO.DAT' AS VEINFO", w.folder));
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(p.db,
                       "SELECT * FROM VEINFO.VES WHERE (LastName, recno) > (?, ?) ORDER BY LastName, recno LIMIT 16",
                       -1, &s, nullptr);
    for (auto _ : st) {
      std::string last;
      sqlite3_int64 recno = 0;
      const auto start = Clock::now();
      for (int k = 0; k < kKeysPerRun; ++k) {
        sqlite3_bind_text(s, 1, last.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 2, recno);
        for (int r = 0; r < 9 && sqlite3_step(s) == SQLITE_ROW; ++r) {
          for (int c = 0; c < sqlite3_column_count(s); ++c) benchmark::DoNotOptimize(sqlite3_column_text(s, c));
          recno = sqlite3_column_int64(s, 0);
          last = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
        }
        sqlite3_reset(s);
      }
      st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count() / kKeysPerRun);
    }
    sqlite3_finalize(s);
  })->UseManualTime()->Unit(benchmark::kMicrosecond);

  benchmark::RegisterBenchmark("form_save/program", [&w](benchmark::State& st) {
    frame::TestStation s(w.folder, w.clock);
    s.open_all();
    int i = 0;
    for (auto _ : st) {
      s.p.VES.Call = call_of(i++ % kExaminers);
      if (!s.p.VEINFO().get(1)) std::abort();
      s.term.keys("Tab Tab").type(i % 2 == 0 ? "A" : "B").keys("Ctrl-Enter");
      s.p.gAction = frame::Action::Change;
      const auto start = Clock::now();
      examiners::REGVE(s.p);
      st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
      if (s.p.gAction != frame::Action::Done) std::abort();
    }
  })->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("form_save/plain", [&w](benchmark::State& st) {
    Plain p(w.folder);
    p.exec(fmt::format("ATTACH DATABASE '{}/VEINFO.DAT' AS VEINFO", w.folder));
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(p.db, "SELECT * FROM VEINFO.VES WHERE recno = ?", -1, &read, nullptr);
    sqlite3_prepare_v2(p.db, "UPDATE VEINFO.VES SET LastName = ? WHERE recno = ?", -1, &write, nullptr);
    int i = 0;
    for (auto _ : st) {
      const auto start = Clock::now();
      const int r = 1 + i++ % kExaminers;
      p.exec("BEGIN IMMEDIATE");
      sqlite3_bind_int64(read, 1, r);
      if (sqlite3_step(read) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(read); ++c) benchmark::DoNotOptimize(sqlite3_column_text(read, c));
      }
      sqlite3_reset(read);
      sqlite3_bind_text(write, 1, i % 2 == 0 ? "A" : "B", -1, SQLITE_STATIC);
      sqlite3_bind_int64(write, 2, r);
      sqlite3_step(write);
      sqlite3_reset(write);
      p.exec("COMMIT");
      st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    sqlite3_finalize(read);
    sqlite3_finalize(write);
  })->UseManualTime()->Unit(benchmark::kMicrosecond);

  for (const char* port : {"ROSTER.TXT", "ROSTER.PDF"}) {
    const std::string name = std::string(port) == "ROSTER.TXT" ? "print_file/program" : "print_pdf/program";
    benchmark::RegisterBenchmark(name.c_str(), [&w, port](benchmark::State& st) {
      // The notice that ends a print takes the Ctrl-Esc a virtual terminal answers once its keys
      // have run out (the roster's look for Ctrl-Esc between candidates would take any key
      // given), which it gives a few hundred times: a fresh station before then.
      constexpr int kPrintsPerStation = 400;
      std::unique_ptr<frame::TestStation> s;
      int prints = 0;
      for (auto _ : st) {
        if (prints++ % kPrintsPerStation == 0) {
          s = std::make_unique<frame::TestStation>(w.folder, w.clock);
          s->open_all();
          frame::KOBA_INIT(s->p);
        }
        s->p.gPrintPort = port;  // made afresh each time
        const auto start = Clock::now();
        reports::PRINTROSTER(s->p);
        st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
      }
    })->UseManualTime()->Unit(benchmark::kMicrosecond);
  }

  benchmark::RegisterBenchmark("status_line/program", [&w](benchmark::State& st) {
    frame::TestStation s(w.folder, w.clock);
    s.open_all();
    frame::KOBA_INIT(s.p);
    app::STATUSLINE(s.p);
    for (auto _ : st) app::STATUSLINE(s.p);
  })->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  World w;
  const fs::path base = fs::temp_directory_path() / ("koba-program-bench-" + std::to_string(::getpid()));
  w.folder = base.string();
  fs::create_directories(base);
  fill(w);
  benchmark::Initialize(&argc, argv);
  register_all(w);
  bench::Collect reporter([&w](const bench::Run& r) {
    w.seconds[r.run_name.function_name] = r.GetAdjustedRealTime();
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-14s %12s %12s %8s\n", "operation", "program", "plain SQLite", "ratio");
  for (const auto& [name, t] : w.seconds) {
    const auto slash = name.find("/program");
    if (slash == std::string::npos) continue;
    const std::string op = name.substr(0, slash);
    const auto plain = w.seconds.find(op + "/plain");
    if (plain == w.seconds.end()) {
      std::printf("%-14s %12.3f %12s %8s\n", op.c_str(), t, "-", "-");
    } else {
      std::printf("%-14s %12.3f %12.3f %8.2f\n", op.c_str(), t, plain->second, t / plain->second);
    }
  }
  std::printf("(ms for start-up, us otherwise; list and save per key or save)\n");
  benchmark::Shutdown();
  fs::remove_all(base);
  return 0;
}
