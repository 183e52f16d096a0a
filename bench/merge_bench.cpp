// The merge of a 300-candidate session into a history of 100,000 records, next to plain SQLite
// copying the same rows in one transaction (each working record read and inserted into the
// history, the session record updated, the working files emptied). Each run starts from the
// same working files; the history grows by 300 records per run on both sides.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <fmt/format.h>

#include "app/data_folder.h"
#include "frame/write.h"
#include "history/merge.h"
#include "support/test_station.h"
#include "collect.h"
#include "workload.h"

namespace {

using namespace koba;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kHistory = 100'000, kCandidates = 300;
// Lies outside the dates make_folder gives the history (70,000 to 70,499), so no history row
// belongs to this session before the first merge. The plain side's UPDATE spells the same number
// out as 80000; the two must change together.
constexpr store::Long kSession = 80'000;

struct World {
  std::string koba_dir, plain_dir;
  platform::FakeClock clock{1'800'000'000'000};
  std::map<std::string, double> ms;
};

// Called once for each side with the same arguments apart from the folder, so both merges start
// from equal histories and neither sees the rows the other adds. All the adds share one
// transaction, and a failure stops the program rather than leave a smaller history to measure.
void make_folder(World& w, const std::string& folder) {
  if (!app::create_data_folder(folder, app::supplied_folder()).ok) std::abort();
  frame::TestStation s(folder, w.clock);
  s.open_all();
  store::Transaction t(s.p.store);
  for (int i = 0; i < kHistory; ++i) {
    // Spreads the history over 500 session dates with 200 records each: i = 1,234 gives 70,000 +
    // 234 = 70,234.
    bench::fill_session_candidate(s.p.VIC, i, 70'000 + i % 500);
    if (!s.p.VICTIMG().add()) std::abort();
  }
  s.p.SESSION().clear();
  s.p.SES.Date = kSession;
  s.p.SES.Letter = "A";
  s.p.SES.Unmerged = -1;
  if (!s.p.SESSION().add()) std::abort();
  if (t.commit() != store::Err::None) std::abort();
}

// The session's working files, filled afresh before each run.
void fill_working(frame::Program& p) {
  // Runs before the clock starts on both sides. It counts on the previous merge having emptied
  // VICTIMS and ATTVE, since rows left there would add to the next run's work.
  store::Transaction t(p.store);
  for (int i = 0; i < kCandidates; ++i) {
    bench::fill_session_candidate(p.HAM, i, kSession);
    if (!p.VICTIMS().add()) std::abort();
  }
  for (int i = 0; i < 5; ++i) {
    p.ATTVE().clear();
    p.ATT.Call = fmt::format("W{}VE", i);
    p.ATT.Class = "Extra";
    p.ATT.SesDate = kSession;
    p.ATT.SesLetter = "A";
    if (!p.ATTVE().add()) std::abort();
  }
  if (t.commit() != store::Err::None) std::abort();
}

void register_all(World& w) {
  benchmark::RegisterBenchmark("merge/program", [&w](benchmark::State& st) {
    frame::TestStation s(w.koba_dir, w.clock);
    s.open_all();
    for (auto _ : st) {
      fill_working(s.p);
      // Date and letter match the SESSION record from make_folder and the rows of fill_working, so
      // the merge finds its session on every run.
      s.p.gSesDate = kSession;
      s.p.gSesLetter = "A";
      long dropped = 0;
      const auto start = Clock::now();
      const frame::StepEnd end = frame::write_step(s.p, [&] { return history::merge_working_files(s.p, false, dropped); },
                                                   {.working_files = frame::WorkingFiles::Checked});
      st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
      // Checked after the clock is read, so the test costs nothing in the figure, and a merge that
      // was refused or failed cannot pass for a fast one.
      if (end != frame::StepEnd::Written) std::abort();
    }
  })->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

  benchmark::RegisterBenchmark("merge/plain", [&w](benchmark::State& st) {
    frame::TestStation s(w.plain_dir, w.clock);  // fills the working files through the store
    s.open_all();
    sqlite3* db = nullptr;
    sqlite3_open_v2((w.plain_dir + "/KOBA.CTL").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 10'000);
    // Each file is attached under its own name, which is why the statements below say VICTIMS.HAM
    // or VICTIMG.VIC. One transaction on this connection then covers all four.
    for (const char* f : {"VICTIMS", "VICTIMG", "ATTVE", "SESSION"}) {
      sqlite3_exec(db, fmt::format("ATTACH DATABASE '{}/{}.DAT' AS {}", w.plain_dir, f, f).c_str(), nullptr, nullptr, nullptr);
    }
    // The columns of a candidate, as the history and the working file share them.
    std::string cols;
    {
      // The recno column is left out so that a copied row does not bring its working-file number
      // into the history, where that number may be in use.
      sqlite3_stmt* info = nullptr;
      sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('HAM', 'VICTIMS') WHERE name <> 'recno'", -1, &info, nullptr);
      while (sqlite3_step(info) == SQLITE_ROW) {
        cols += (cols.empty() ? "" : ", ") + std::string("\"") + reinterpret_cast<const char*>(sqlite3_column_text(info, 0)) + "\"";
      }
      sqlite3_finalize(info);
    }
    // Counts the commas between the names and adds one: three columns have two commas, so ncols is
    // 3 and marks becomes "?, ?, ?".
    int ncols = 0;
    for (char c : cols) ncols += c == ',' ? 1 : 0;
    ++ncols;
    std::string marks;
    for (int i = 0; i < ncols; ++i) marks += i == 0 ? "?" : ", ?";
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, ("SELECT " + cols + " FROM VICTIMS.HAM ORDER BY LastName, recno").c_str(), -1, &read, nullptr);
    sqlite3_prepare_v2(db, ("INSERT INTO VICTIMG.VIC (" + cols + ") VALUES (" + marks + ")").c_str(), -1, &insert, nullptr);
    for (auto _ : st) {
      fill_working(s.p);
      const auto start = Clock::now();
      sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      while (sqlite3_step(read) == SQLITE_ROW) {
        // Both statements use the same column list, so column c belongs to parameter c + 1
        // (columns count from 0, parameters from 1). Binding the value itself keeps its type, with
        // no trip through text.
        for (int c = 0; c < ncols; ++c) sqlite3_bind_value(insert, c + 1, sqlite3_column_value(read, c));
        sqlite3_step(insert);
        sqlite3_reset(insert);
      }
      // Rewinds the SELECT for the next run and ends its read of HAM before the rows are deleted
      // below.
      sqlite3_reset(read);
      sqlite3_exec(db,
                   "SELECT Call FROM ATTVE.ATT ORDER BY Call; UPDATE SESSION.SES SET Unmerged = 0 WHERE Date = 80000;"
                   "DELETE FROM VICTIMS.HAM; DELETE FROM ATTVE.ATT; COMMIT",
                   nullptr, nullptr, nullptr);
      st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    sqlite3_finalize(read);
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
  })->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  World w;
  const fs::path base = fs::temp_directory_path() / ("koba-merge-bench-" + std::to_string(::getpid()));
  w.koba_dir = (base / "koba").string();
  w.plain_dir = (base / "plain").string();
  make_folder(w, w.koba_dir);
  make_folder(w, w.plain_dir);
  benchmark::Initialize(&argc, argv);
  register_all(w);
  bench::Collect reporter([&w](const bench::Run& r) {
    // Keyed by the registered name, without the suffixes the report adds for iterations and manual
    // time. The value is per iteration, in milliseconds as the benchmarks ask.
    w.ms[r.run_name.function_name] = r.GetAdjustedRealTime();
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double program = w.ms["merge/program"], plain = w.ms["merge/plain"];
  std::printf("\nmerge of %d candidates: program %.2f ms, plain SQLite %.2f ms, ratio %.2f (goal <= 1.5)\n", kCandidates,
              program, plain, plain > 0 ? program / plain : 0.0);
  benchmark::Shutdown();
  fs::remove_all(base);
  return 0;
}
