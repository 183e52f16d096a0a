// What showing its progress costs a long step, on a history of --rows records: each step run with
// its progress shown and without, in pairs taking turns (the "plain" side is the same step with
// nobody watching). Goal: the shown step's own cost at most 2 % above the step alone.
//
// - koba copy of the whole data set into a new folder, the records counted off on a progress
//   line (written to /dev/null as to a terminal) against no line;
// - the export of the history's 500 sessions (200 candidates each), counted off in the progress
//   window on a virtual terminal against a progress without a view;
// - and one report of progress (a clock read, a redraw four times a second) on its own.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/data_folder.h"
#include "exchange/session_transfer.h"
#include "frame/progress_window.h"
#include "frame/startup.h"
#include "history_folder.h"
#include "measure.h"
#include "platform/progress.h"
#include "support/test_station.h"
#include "workload.h"

namespace {

using namespace koba;
using namespace koba::bench;

constexpr int kSessions = 500;           // the history's sessions: 70000 .. 70499 A
constexpr int kReports = 10'000'000;     // progress reports timed on their own

void fill(const std::string& folder, int rows) {
  platform::FakeClock clock{1'800'000'000'000};
  fill_history_folder(folder, rows, clock, [](frame::Program& p) {
    for (int i = 0; i < kSessions; ++i) {
      p.SESSION().clear();
      p.SES.Date = 70'000 + i;
      p.SES.Letter = "A";
      p.SES.Vec = "ARRL VEC";
      p.SES.Unmerged = 0;
      p.SES.HistoryDeleted = "N";
      if (!p.SESSION().add()) std::abort();
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  const Size size = take_size(argc, argv);
  const std::string cached = cached_folder("progress", 1, size.rows, [&](const std::string& f) { fill(f, size.rows); });
  const Copies copies("progress-bench", cached);
  benchmark::Initialize(&argc, argv);
  PairedFigures figures(size.pairs);
  platform::SystemClock clock;

  // koba copy: a fresh destination each run.
  std::FILE* terminal = std::fopen("/dev/null", "w");
  const std::string copy_to = copies / "copy";
  auto copy = [&](bool shown) {
    fs::remove_all(copy_to);
    platform::TerminalLine line(terminal, "koba copy");
    platform::Progress progress(clock, &line);
    const Cost c = measure([&] {
      if (!app::copy_data_set(copies.koba, copy_to, shown ? &progress : nullptr).ok) std::abort();
    });
    return c;
  };
  figures.add(fmt::format("koba copy of {} records, progress line vs none", size.rows), 1, 1.02,
              [&] { return copy(true); }, [&] { return copy(false); });

  // The export of every session of the history.
  platform::FakeClock station_clock{1'800'000'000'000};
  frame::TestStation station(copies.plain, station_clock);
  station.open_all();
  frame::KOBA_INIT(station.p);
  std::vector<exchange::SessionId> ids;
  for (int i = 0; i < kSessions; ++i) ids.push_back({70'000 + i, store::Str<1>("A")});
  auto export_all = [&](bool shown) {
    return measure([&] {
      std::vector<std::string> lines;
      if (shown) {
        frame::ProgressWindow w(station.p, "Export Sessions");
        lines = exchange::export_sessions(station.p, ids, false, w.progress(), {});
      } else {
        platform::Progress quiet(station.p.clock);
        lines = exchange::export_sessions(station.p, ids, false, quiet, {});
      }
      if (lines.size() != 1) std::abort();  // the files written, and nothing gone wrong
    });
  };
  figures.add(fmt::format("export of {} sessions, progress window vs none", kSessions), 1, 1.02,
              [&] { return export_all(true); }, [&] { return export_all(false); });

  benchmark::RunSpecifiedBenchmarks();
  Figures table("progress_bench", size);
  figures.put_into(table, Time::Wall, true);
  figures.put_into(table, Time::Cpu, false);
  // One report on its own, with a view that draws nothing.
  struct Nothing final : platform::ProgressView {
    long draws = 0;
    void draw(const platform::ProgressState&) override { ++draws; }
  } nothing;
  platform::Progress progress(clock, &nothing);
  progress.start("counting", kReports);
  const Cost reports = measure([&] {
    for (int i = 0; i < kReports; ++i) progress.advance();
  });
  table.value("one progress report (a clock read; a redraw four times a second)", reports.wall * 1e9 / kReports, "ns", 0);
  table.note("goal: the step with its progress shown at most 1.02 times the step alone");
  table.print();
  std::fclose(terminal);
  benchmark::Shutdown();
  return 0;
}
