// What every benchmark shares to measure Koba beside the cheapest plain way to do the same work:
//
// - the size of the history (--rows=N on the command line, 100,000 unless given) and the number
//   of pairs (--pairs=N, at least 11), taken off the command line before Google Benchmark sees it;
// - the filled data folders, kept under the build folder (bench-data/NAME-ROWS) so that a second
//   run does not fill again; a folder filled before the files' table definitions changed is
//   filled again;
// - pairs: Koba and its plain counterpart measured in turn (which goes first alternates), so that
//   a busy machine weighs on both alike; each side's wall and CPU time (the process's own and
//   that of the children it waited for);
// - the table every program prints at its end: each figure's medians, the median of the pair by
//   pair ratios, the goal and whether it is met, under a heading that starts with "==".
#pragma once
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "store/open_store.h"

namespace koba::bench {

namespace fs = std::filesystem;

// ---- the command line ----

struct Size {
  int rows = 100'000;  // history records
  int pairs = 11;      // pairs of each figure
};

// Takes --rows=N and --pairs=N off argv (the rest goes on to Google Benchmark).
inline Size take_size(int& argc, char** argv) {
  Size s;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strncmp(a, "--rows=", 7) == 0) {
      s.rows = std::atoi(a + 7);
    } else if (std::strncmp(a, "--pairs=", 8) == 0) {
      s.pairs = std::max(11, std::atoi(a + 8));
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  if (s.rows < 1000) {
    std::fprintf(stderr, "--rows wants at least 1000 history records\n");
    std::exit(2);
  }
  return s;
}

// ---- filled data folders ----

// The table definitions a new data folder gets, as one text: a cached folder made with other
// definitions is stale.
inline std::string table_definitions() {
  const fs::path dir = fs::temp_directory_path() / fmt::format("koba-bench-stamp-{}", ::getpid());
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string text;
  for (int i = 0; i < store::kFileCount; ++i) {
    const auto f = static_cast<store::FileId>(i);
    (void)store::create_data_file(dir.string(), f);
    sqlite3* db = nullptr;
    sqlite3_open_v2(store::data_file_path(dir.string(), f).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) text += reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) + std::string("\n");
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
  }
  fs::remove_all(dir);
  return text;
}

// The data folder NAME-ROWS under the build folder, filled by fill(folder) when it is missing or
// stale: made with other table definitions, or by a fill of another `version` (raise it when the
// fill changes). fill gets a folder that does not exist yet; the folder is complete only once it
// returned (a fill that was stopped is begun again next time).
inline std::string cached_folder(const std::string& name, int version, int rows,
                                 const std::function<void(const std::string&)>& fill) {
  const fs::path dir = fs::path(KOBA_BENCH_DATA) / fmt::format("{}-{}", name, rows);
  const fs::path stamp = dir / "BENCH.STAMP";
  const std::string want = fmt::format("fill {}\n{}", version, table_definitions());
  if (fs::exists(stamp)) {
    std::ifstream in(stamp);
    std::stringstream have;
    have << in.rdbuf();
    if (have.str() == want) return dir.string();
  }
  std::fprintf(stderr, "filling %s ...\n", dir.c_str());
  fs::remove_all(dir);
  const fs::path filling = dir.string() + ".filling";
  fs::remove_all(filling);
  fs::create_directories(filling.parent_path());
  fill(filling.string());
  std::ofstream(filling / "BENCH.STAMP") << want;
  fs::rename(filling, dir);
  return dir.string();
}

// A fresh copy of a data folder (what was at `to` is removed first).
inline void copy_folder(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) {
    if (e.is_regular_file() && e.path().filename() != "BENCH.STAMP") fs::copy_file(e.path(), fs::path(to) / e.path().filename());
  }
}

// A temporary folder of this run, removed by its destructor (KOBA_BENCH_KEEP=1 keeps it).
class Scratch {
 public:
  explicit Scratch(const std::string& name)
      : path_((fs::temp_directory_path() / fmt::format("koba-{}-{}", name, ::getpid())).string()) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Scratch() {
    if (std::getenv("KOBA_BENCH_KEEP") == nullptr) {
      std::error_code ec;
      fs::remove_all(path_, ec);
    }
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  [[nodiscard]] std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The two working folders of a run: copies of a cached folder, one for Koba and one for the plain
// side, removed at the end.
class Copies {
 public:
  Copies(const std::string& name, const std::string& cached) : scratch_(name), koba(scratch_ / "koba"), plain(scratch_ / "plain") {
    copy_folder(cached, koba);
    copy_folder(cached, plain);
  }
  [[nodiscard]] std::string operator/(const std::string& name) const { return scratch_ / name; }

 private:
  Scratch scratch_;

 public:
  const std::string koba, plain;
};

// ---- measuring ----

// What one run of one side cost, in seconds; a figure is read off one of the two.
enum class Time { Cpu, Wall };

struct Cost {
  double wall = 0, cpu = 0;
};

inline double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }
inline double cpu_of(const rusage& u) { return seconds(u.ru_utime) + seconds(u.ru_stime); }

// This process's CPU time and that of the children it has waited for.
inline double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9 + cpu_of(children);
}

// Runs fn in this process and measures it (its child processes included).
inline Cost measure(const std::function<void()>& fn) {
  const double cpu = cpu_now();
  const auto start = std::chrono::steady_clock::now();
  fn();
  const auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(end - start).count(), cpu_now() - cpu};
}

struct Pairs {
  std::vector<Cost> koba, plain;
};

// n pairs: each side measured in turn, the first of each pair alternating; first `warmup` runs of
// each side that are not counted (the files in the page cache, the statements prepared).
inline Pairs run_pairs(int n, const std::function<Cost()>& koba, const std::function<Cost()>& plain, int warmup = 1) {
  for (int i = 0; i < warmup; ++i) {
    (void)koba();
    (void)plain();
  }
  Pairs out;
  for (int i = 0; i < n; ++i) {
    if (i % 2 == 0) {
      out.koba.push_back(koba());
      out.plain.push_back(plain());
    } else {
      out.plain.push_back(plain());
      out.koba.push_back(koba());
    }
  }
  return out;
}

// Registers a Google Benchmark of n iterations, each a pair as above (one warm-up pair first),
// whose costs go to `out`; its time is the pair's wall time.
inline void register_pairs(const std::string& name, int n, Pairs& out, std::function<Cost()> koba,
                           std::function<Cost()> plain) {
  benchmark::RegisterBenchmark(name.c_str(), [&out, koba = std::move(koba), plain = std::move(plain)](benchmark::State& st) {
    (void)koba();
    (void)plain();
    out = {};
    for (auto _ : st) {
      const bool koba_first = out.koba.size() % 2 == 0;
      Cost a, b;
      if (koba_first) {
        a = koba();
        b = plain();
      } else {
        b = plain();
        a = koba();
      }
      out.koba.push_back(a);
      out.plain.push_back(b);
      st.SetIterationTime(a.wall + b.wall);
    }
  })->UseManualTime()->Iterations(n)->Unit(benchmark::kMillisecond);
}

// A Google Benchmark program's paired figures, each registered as a benchmark of pairs, kept for
// its table.
class PairedFigures {
 public:
  explicit PairedFigures(int pairs) : pairs_(pairs) {}
  // `ops`: operations per run (the table shows the time per operation); `goal`: the ratio wanted
  // (0: none).
  void add(std::string what, int ops, double goal, std::function<Cost()> koba, std::function<Cost()> plain) {
    figures_.push_back({std::move(what), {}, ops, goal});
    register_pairs(figures_.back().what, pairs_, figures_.back().pairs, std::move(koba), std::move(plain));
  }
  template <typename Table>
  void put_into(Table& table, Time time, bool goals) const {
    for (const Figure& f : figures_) table.ratio(f.what, f.pairs, time, goals ? f.goal : 0, 0, f.ops);
  }

 private:
  struct Figure {
    std::string what;
    Pairs pairs;
    int ops = 1;
    double goal = 0;
  };
  int pairs_;
  std::deque<Figure> figures_;  // each registered benchmark keeps its figure's pairs here
};

// Runs fn `ops` times as one measured batch.
inline Cost batch(int ops, const std::function<void(int)>& fn) {
  return measure([&] {
    for (int i = 0; i < ops; ++i) fn(i);
  });
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---- the table of figures ----

class Figures {
 public:
  Figures(std::string program, const Size& size) : program_(std::move(program)), size_(size) {}

  // A paired figure, in ms (in us per operation when each run was a batch of `ops`): the medians
  // of both sides and of their ratios; the goal is a ratio, or Koba's time in ms (0: none). A
  // figure that was not run (filtered out) is left out.
  void ratio(const std::string& what, const Pairs& p, Time time, double goal, double goal_ms = 0, int ops = 1) {
    if (p.koba.empty()) return;
    const double scale = ops > 1 ? 1e6 / ops : 1e3;
    std::vector<double> k, b, r;
    for (std::size_t i = 0; i < p.koba.size() && i < p.plain.size(); ++i) {
      const double a = pick(p.koba[i], time), c = pick(p.plain[i], time);
      k.push_back(a * scale);
      b.push_back(c * scale);
      if (c > 0) r.push_back(a / c);
    }
    const double ratio = median(r), koba = median(k);
    std::string goal_text = "-", met;
    if (goal > 0) {
      goal_text = fmt::format("<= {:.1f}x", goal);
      met = ratio <= goal ? "yes" : "no";
    } else if (goal_ms > 0) {
      goal_text = fmt::format("<= {:g} ms", goal_ms);
      met = koba <= (ops > 1 ? goal_ms * 1e3 : goal_ms) ? "yes" : "no";
    }
    rows_.push_back({label(what, time, ops > 1 ? "us per op" : "ms"), fmt::format("{:.3f}", koba),
                     fmt::format("{:.3f}", median(b)), fmt::format("{:.2f}", ratio), goal_text, met});
  }
  // A figure of Koba alone, in ms, with a goal in ms (0: none).
  void alone(const std::string& what, const std::vector<Cost>& runs, Time time, double goal_ms) {
    if (runs.empty()) return;
    std::vector<double> k;
    for (const Cost& c : runs) k.push_back(pick(c, time) * 1e3);
    const double m = median(k);
    rows_.push_back({label(what, time), fmt::format("{:.3f}", m), "-", "-", goal_ms > 0 ? fmt::format("<= {:g} ms", goal_ms) : "-",
                     goal_ms > 0 ? (m <= goal_ms ? "yes" : "no") : ""});
  }
  // Any other figure: its value and unit, with a goal in the same unit (0: none).
  void value(const std::string& what, double v, const std::string& unit, double goal) {
    rows_.push_back({fmt::format("{} ({})", what, unit), fmt::format("{:.3f}", v), "-", "-",
                     goal > 0 ? fmt::format("<= {:g} {}", goal, unit) : "-", goal > 0 ? (v <= goal ? "yes" : "no") : ""});
  }
  // A line of its own under the table.
  void note(const std::string& text) { notes_.push_back(text); }

  void print() const {
    std::printf("\n== %s: %d history records; medians of %d pairs, Koba and the plain way taking turns\n", program_.c_str(),
                size_.rows, size_.pairs);
    std::printf("%-64s %10s %10s %6s %9s %4s\n", "measure", "koba", "plain", "ratio", "goal", "met");
    for (const auto& r : rows_) {
      std::printf("%-64s %10s %10s %6s %9s %4s\n", r[0].c_str(), r[1].c_str(), r[2].c_str(), r[3].c_str(), r[4].c_str(),
                  r[5].c_str());
    }
    for (const auto& n : notes_) std::printf("   %s\n", n.c_str());
    std::fflush(stdout);
  }

 private:
  static double pick(const Cost& c, Time t) { return t == Time::Cpu ? c.cpu : c.wall; }
  static std::string label(const std::string& what, Time t, const char* unit = "ms") {
    return fmt::format("{} ({} {})", what, t == Time::Cpu ? "CPU" : "wall", unit);
  }

  std::string program_;
  Size size_;
  std::vector<std::array<std::string, 6>> rows_;
  std::vector<std::string> notes_;
};

}  // namespace koba::bench
