// The session counters on a session of 300 candidates beside a history of 100,000: one candidate
// save with its counters (and the counters alone), and the recount, each next to plain SQLite
// reading and writing the same rows in the same run. The whole " Recompute Session Counts ",
// with the sort program on the working files, is timed on its own.
// Prints the medians of five repetitions of each pair, real and CPU time, and the ratio of the
// real times (store / plain) after the Google Benchmark report.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include <fmt/format.h>

#include "app/data_folder.h"
#include "elements/counts.h"
#include "frame/write.h"
#include "platform/dates.h"
#include "store/open_store.h"
#include "screen/virtual_terminal.h"
#include "collect.h"

namespace {

using namespace koba;
using store::FileId;
namespace fs = std::filesystem;

constexpr int kHistory = 100'000;
constexpr int kSession = 300;
constexpr int kExaminers = 10;
const store::Long kSessionDay = platform::day_from_ymd(1995, 3, 1);

const char* const kWritten[] = {"", "Wants", "Taking", "Pass", "Fail", "Credit"};
const char* const kCode[] = {"", "Wants", "09:00-1", "09:45-2", "Pass", "10:30-3"};

// Makes record i the same way on each call, so both sides can rebuild the same values from a
// number. i * 7919 is an int product: 99,999 gives 791,892,081, which fits, but an i past about
// 271,000 would overflow.
void fill_candidate(store::CandidateRecord& r, int i, store::Long date) {
  r = store::CandidateRecord{};
  r.SesDate = date;
  r.SesLetter = "A";
  // 7919 shares no factor with 1,000,000, so the names do not repeat within the history and do not
  // come in record order: i = 1 gives NAME007919, i = 127 gives 1,005,713 and so NAME005713.
  r.LastName = fmt::format("NAME{:06d}", (i * 7919) % 1'000'000);
  r.FirstName = "FIRST";
  r.Address = "1 MAIN ST";
  r.City = "SPRINGFIELD";
  r.State = "MA";
  // i = 27 gives K7BB. The pattern starts again after 3,380 records, so calls repeat in the
  // history and cannot serve as a unique key.
  r.Call = fmt::format("K{}{}{}", i % 10, char('A' + i % 26), char('A' + (i / 26) % 26));
  r.Class = "None";
  r.Completed = i % 3 == 0 ? "Y" : "N";
  r.NewClass = i % 3 == 0 ? "Tech" : "None";
  r.CsceState = i % 5 == 0 ? "Y" : "N";
  r.Req610 = "N";
  // Elements 0 to 2 take a value from kCode, the other five from kWritten. For element 4 the index
  // is (i * 3 + 4) % 6, which is 4 ("Fail") for even i and 1 ("Wants") for odd i, so the first
  // flip() of a fresh candidate gives "Pass".
  for (std::size_t e = 0; e < 8; ++e) r.Elements[e] = e < 3 ? kCode[(i + e) % 6] : kWritten[(i * 3 + e) % 6];
  r.Notes = "notes";
}

// Shared by the whole run: main sets the folders and the clock, the benchmarks hold a reference to
// it while they run, and the reporter fills the times that main prints. It must outlive
// RunSpecifiedBenchmarks.
struct World {
  std::string koba_dir, plain_dir;
  platform::FakeClock clock;
  std::map<std::string, std::pair<double, double>> times;  // real and CPU, per benchmark name
};

void make_data(World& w) {
  (void)app::create_data_folder(w.koba_dir, app::supplied_folder());
  // The store is a local of this function, so it is let go on return, before main copies the data
  // files for the plain side.
  const auto owned = store::open_store(w.koba_dir, w.clock);
  store::Store& db = *owned;
  store::CandidateRecord c;
  store::SessionRecord s;
  store::AttendRecord a;
  // One candidate buffer serves both the history and the session file: fill c, then call add() on
  // the file that should get the record.
  db.bind(FileId::Victimg, c);
  db.bind(FileId::Victims, c);
  db.bind(FileId::Session, s);
  db.bind(FileId::AttVe, a);
  for (FileId f : {FileId::Victimg, FileId::Victims, FileId::Session, FileId::AttVe}) db.open(f);
  // One transaction covers all the rows, so the setup waits for one commit instead of one for each
  // of more than 100,000 records.
  store::Transaction t(db);
  for (int i = 0; i < kHistory; ++i) {
    // The history is spread over 500 dates, 70,000 to 70,499, with 200 candidates on each.
    fill_candidate(c, i, 70'000 + i % 500);
    db.file(FileId::Victimg).add();
  }
  for (int i = 0; i < kSession; ++i) {
    fill_candidate(c, i, kSessionDay);
    db.file(FileId::Victims).add();
  }
  for (int i = 0; i < kExaminers; ++i) {
    // A fresh record for each examiner, so that no value is carried over from the one before.
    a = store::AttendRecord{};
    a.Call = fmt::format("W{}AW", i);
    a.SesDate = kSessionDay;
    a.SesLetter = "A";
    db.file(FileId::AttVe).add();
  }
  s.Date = kSessionDay;
  s.Letter = "A";
  s.Slots = 3;
  // Three slots, at 9:00, 10:00 and 11:00, with speeds 5, 13 and 20.
  for (std::size_t k = 0; k < 3; ++k) {
    s.SlotTime[k] = platform::time_from_hms(9 + static_cast<int>(k), 0);
    s.SlotWpm[k] = s.SlotPreset[k] = static_cast<store::Short>(k == 0 ? 5 : k == 1 ? 13 : 20);
    s.SlotMax[k] = 200;
    s.SlotStatus[k] = "O";
  }
  db.file(FileId::Session).add();
  (void)t.commit();
}

// ---- the program ----

struct Station {
  // The order of these members matters: p is built from term and runner, and members are
  // constructed in the order they are declared.
  screen::VirtualTerminal term;
  platform::SystemCommandRunner runner;
  frame::Program p;
  explicit Station(World& w)
      : term(&w.clock), runner(w.koba_dir), p({w.clock, term, runner, w.koba_dir, KOBASORT_BINARY, [] { return 1LL; }}) {
    // Opens the files by number, which relies on the FileId values running from 0 to kFileCount -
    // 1 without gaps.
    for (int i = 0; i < store::kFileCount; ++i) p.store.open(static_cast<FileId>(i));
    p.gSesDate = kSessionDay;
    p.gSesLetter = "A";
    // Date and letter go into the record before get(1), which is given no key values of its own.
    p.SES.Date = kSessionDay;
    p.SES.Letter = "A";
    p.SESSION().get(1);
  }
};

// The change one save makes: element 3A of a candidate between "Taking" and "Pass".
void flip(store::CandidateRecord& c) { c.Elements[4] = c.Elements[4] == "Pass" ? "Taking" : "Pass"; }

// ---- plain SQLite: the same files, rows and statements ----

struct Plain {
  sqlite3* db = nullptr;
  explicit Plain(const std::string& dir) {
    // The main database is empty and in memory. The data files are attached to it, so one
    // connection and one BEGIN ... COMMIT can cover candidate and session together.
    sqlite3_open(":memory:", &db);
    sqlite3_busy_timeout(db, 5000);
    for (FileId f : {FileId::Victims, FileId::Session, FileId::AttVe}) {
      const auto& l = store::layout_of(f);
      // Each file is attached under its own name, which table() relies on. The journal and sync
      // settings are given per attached file, so that a plain commit waits for the disk.
      const std::string sql = fmt::format("ATTACH DATABASE '{}' AS \"{}\"; PRAGMA \"{}\".journal_mode=DELETE; PRAGMA \"{}\".synchronous=FULL;",
                                          store::data_file_path(dir, f), l.file, l.file, l.file);
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
  }
  ~Plain() { sqlite3_close_v2(db); }
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    // The statements are prepared once and run in each iteration, hence the persistent flag. A
    // wrong table or column name shows up here and stops the run.
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
      std::abort();
    }
    return s;
  }
  void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

// A write that did not happen would make the comparison meaningless.
void checked(Plain& p, int rc) {
  // Both tests are needed: an UPDATE that matches no row also ends with SQLITE_DONE, but with a
  // change count of 0.
  if (rc != SQLITE_DONE || sqlite3_changes(p.db) != 1) {
    std::fprintf(stderr, "plain write failed: %s\n", sqlite3_errmsg(p.db));
    std::abort();
  }
}

std::string table(FileId f) { return fmt::format("\"{}\".\"{}\"", store::layout_of(f).file, store::layout_of(f).prefix); }

// An array field gives one column for each of its elements. The order must stay that of
// bind_record(), because values are matched to columns by position alone.
std::string columns(FileId f) {
  const auto& l = store::layout_of(f);
  std::string cols;
  for (std::size_t i = 0; i < l.fields.size(); ++i) {
    for (int e = 0; e < l.fields[i].count; ++e) cols += (cols.empty() ? "\"" : ", \"") + l.column(static_cast<int>(i), e) + "\"";
  }
  return cols;
}
int column_count(FileId f) {
  int n = 0;
  for (const auto& field : store::layout_of(f).fields) n += field.count;
  return n;
}
// marks(3) gives "?, ?, ?".
std::string marks(int n) {
  std::string m;
  for (int i = 0; i < n; ++i) m += i ? ", ?" : "?";
  return m;
}

// Binds every column of a record as the store does (text without trailing blanks), from `first`.
void bind_record(sqlite3_stmt* s, FileId f, const void* record, int first = 1) {
  const auto* base = static_cast<const unsigned char*>(record);
  // Parameters count from 1. After the last column the next free number is column_count(f) + 1,
  // which the UPDATE statements use for the record number.
  int idx = first;
  for (const auto& field : store::layout_of(f).fields) {
    for (int e = 0; e < field.count; ++e) {
      // Each case moves idx on by one. A new field kind without a case here would leave idx behind
      // and shift the later values into the wrong columns.
      switch (field.kind) {
        case store::FieldKind::Text:
        case store::FieldKind::Memo: {
          const char* p = reinterpret_cast<const char*>(base + field.offset + static_cast<std::size_t>(field.width) * e);
          // "A" followed by blanks is bound as "A", so it still matches the lookup on Letter =
          // "A". A field of blanks only becomes an empty text, not NULL.
          int n = field.width;
          while (n > 0 && p[n - 1] == ' ') --n;
          sqlite3_bind_text(s, idx++, p, n, SQLITE_TRANSIENT);
          break;
        }
        case store::FieldKind::Real: {
          double v;
          // The record is seen as raw bytes, so numbers are copied out instead of read through a
          // cast pointer. Element e lies e times the value's size after the field's start.
          std::memcpy(&v, base + field.offset + sizeof v * e, sizeof v);
          sqlite3_bind_double(s, idx++, v);
          break;
        }
        case store::FieldKind::Byte: sqlite3_bind_int(s, idx++, base[field.offset + e]); break;
        case store::FieldKind::Short: {
          std::int16_t v;
          std::memcpy(&v, base + field.offset + sizeof v * e, sizeof v);
          sqlite3_bind_int(s, idx++, v);
          break;
        }
        case store::FieldKind::Long: {
          std::int32_t v;
          std::memcpy(&v, base + field.offset + sizeof v * e, sizeof v);
          sqlite3_bind_int(s, idx++, v);
          break;
        }
        case store::FieldKind::Phone: {
          std::int64_t v;
          std::memcpy(&v, base + field.offset + sizeof v * e, sizeof v);
          sqlite3_bind_int64(s, idx++, v);
          break;
        }
      }
    }
  }
}
// Reads every column of the row, as the store fills its buffer.
void read_row(sqlite3_stmt* s) {
  // Asking for the text makes SQLite decode the column, and DoNotOptimize keeps the compiler from
  // dropping the call.
  for (int c = 0; c < sqlite3_column_count(s); ++c) benchmark::DoNotOptimize(sqlite3_column_text(s, c));
}

struct PlainSave {
  Plain p;
  sqlite3_stmt *get_candidate, *put_candidate, *get_session, *put_session;
  explicit PlainSave(const std::string& dir) : p(dir) {
    const int nc = column_count(FileId::Victims), ns = column_count(FileId::Session);
    get_candidate = p.prepare("SELECT recno, " + columns(FileId::Victims) + " FROM " + table(FileId::Victims) + " WHERE recno = ?");
    // The values fill parameters 1 to nc, and the record number is parameter nc + 1.
    put_candidate = p.prepare("UPDATE " + table(FileId::Victims) + " SET (" + columns(FileId::Victims) + ") = (" + marks(nc) +
                              ") WHERE recno = ?");
    get_session = p.prepare("SELECT recno, " + columns(FileId::Session) + " FROM " + table(FileId::Session) +
                            " WHERE \"Date\" = ? AND \"Letter\" = ? ORDER BY recno LIMIT 1");
    put_session = p.prepare("UPDATE " + table(FileId::Session) + " SET (" + columns(FileId::Session) + ") = (" + marks(ns) +
                            ") WHERE recno = ?");
  }
  ~PlainSave() {
    // This body runs before the member p is destroyed, so the statements are finalized while their
    // connection is still open.
    for (sqlite3_stmt* s : {get_candidate, put_candidate, get_session, put_session}) sqlite3_finalize(s);
  }
  // The row read is used for its cost alone; what is written comes from s, which the caller keeps
  // between calls. Call it inside a transaction, so that the read and the write belong together.
  void session_read_write(store::SessionRecord& s) {
    sqlite3_bind_int(get_session, 1, kSessionDay);
    sqlite3_bind_text(get_session, 2, "A", 1, SQLITE_STATIC);
    // Stays 0 when no session row is found; the UPDATE then has no row to change and checked()
    // stops the run.
    sqlite3_int64 recno = 0;
    if (sqlite3_step(get_session) == SQLITE_ROW) {
      recno = sqlite3_column_int64(get_session, 0);
      read_row(get_session);
    }
    sqlite3_reset(get_session);
    s.Date = kSessionDay;
    s.Letter = "A";
    // Makes the row's content differ from one call to the next.
    ++s.ElPassed[4];
    bind_record(put_session, FileId::Session, &s);
    sqlite3_bind_int64(put_session, column_count(FileId::Session) + 1, recno);
    checked(p, sqlite3_step(put_session));
    sqlite3_reset(put_session);
  }
};

void register_all(World& w) {
  benchmark::RegisterBenchmark("save/store", [&w](benchmark::State& st) {
    Station s(w);
    int i = 0;
    for (auto _ : st) {
      // 37 and 300 share no factor, so all 300 candidates are visited before one comes round
      // again: 1, 38, 75 and so on to 297, then 34.
      const store::RecNo recno = 1 + (i++ * 37) % kSession;
      s.p.VICTIMS().get_recno(recno);
      // A copy, because HAM is filled again by the second read inside the step.
      const store::CandidateRecord before = s.p.HAM;
      store::CandidateRecord after = before;
      flip(after);
      frame::write_step(s.p, [&]() -> frame::Step {
        // The hold comes before the read it applies to. The record is read again within the step,
        // then replaced by the changed copy and put; a failure at either point is returned as the
        // step's result.
        s.p.VICTIMS().hold(store::Wait::No);
        if (!s.p.VICTIMS().get_recno(recno)) return frame::failed(s.p.VICTIMS());
        s.p.HAM = after;
        if (!s.p.VICTIMS().put()) return frame::failed(s.p.VICTIMS());
        return elements::UPDATECOUNTS(s.p, frame::Action::Change, before, after, elements::Which::SessionCandidate);
      }, {.working_files = frame::WorkingFiles::Checked, .stop_box = false});
    }
  })->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("save/plain", [&w](benchmark::State& st) {
    PlainSave ps(w.plain_dir);
    store::CandidateRecord c;
    store::SessionRecord s;
    int i = 0;
    for (auto _ : st) {
      const sqlite3_int64 recno = 1 + (i++ * 37) % kSession;
      // IMMEDIATE takes the write lock at the start, before the reads, instead of at the first
      // UPDATE.
      ps.p.exec("BEGIN IMMEDIATE");
      sqlite3_bind_int64(ps.get_candidate, 1, recno);
      if (sqlite3_step(ps.get_candidate) == SQLITE_ROW) read_row(ps.get_candidate);
      sqlite3_reset(ps.get_candidate);
      fill_candidate(c, static_cast<int>(recno), kSessionDay);
      flip(c);
      bind_record(ps.put_candidate, FileId::Victims, &c);
      sqlite3_bind_int64(ps.put_candidate, column_count(FileId::Victims) + 1, recno);
      checked(ps.p, sqlite3_step(ps.put_candidate));
      sqlite3_reset(ps.put_candidate);
      ps.session_read_write(s);
      ps.p.exec("COMMIT");
    }
  })->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);

  benchmark::RegisterBenchmark("counters-only/store", [&w](benchmark::State& st) {
    Station s(w);
    // The same before and after are used in each iteration and the candidate is not written, so
    // the time is that of the counters and their write step.
    s.p.VICTIMS().get_recno(1);
    const store::CandidateRecord before = s.p.HAM;
    store::CandidateRecord after = before;
    flip(after);
    for (auto _ : st) {
      frame::write_step(s.p, [&] {
        return elements::UPDATECOUNTS(s.p, frame::Action::Change, before, after, elements::Which::SessionCandidate);
      }, {.stop_box = false});
    }
  })->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("counters-only/plain", [&w](benchmark::State& st) {
    PlainSave ps(w.plain_dir);
    store::SessionRecord s;
    for (auto _ : st) {
      ps.p.exec("BEGIN IMMEDIATE");
      ps.session_read_write(s);
      ps.p.exec("COMMIT");
    }
  })->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);

  benchmark::RegisterBenchmark("recount/store", [&w](benchmark::State& st) {
    Station s(w);
    for (auto _ : st) benchmark::DoNotOptimize(elements::recount_session(s.p));
  })->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("recount/plain", [&w](benchmark::State& st) {
    PlainSave ps(w.plain_dir);
    Plain& p = ps.p;
    sqlite3_stmt* examiners = p.prepare("SELECT count(*) FROM " + table(FileId::AttVe) +
                                        " WHERE \"SesDate\" = ? AND \"SesLetter\" = ?");
    sqlite3_stmt* candidates = p.prepare("SELECT recno, " + columns(FileId::Victims) + " FROM " + table(FileId::Victims) +
                                         " WHERE \"SesDate\" = ? AND \"SesLetter\" = ? ORDER BY \"SesDate\", \"SesLetter\", recno");
    const auto& l = store::layout_of(FileId::Victims);
    // Column 0 of the SELECT is recno, hence the 1. Each field ahead of Elements then adds its
    // element count: twelve single columns before it would give 13.
    const int first_element = 1 + [&] {
      int col = 0;
      for (const auto& f : l.fields) {
        if (std::strcmp(f.name, "Elements") == 0) break;
        col += f.count;
      }
      return col;
    }();
    store::SessionRecord s;
    for (auto _ : st) {
      p.exec("BEGIN IMMEDIATE");
      sqlite3_bind_int(examiners, 1, kSessionDay);
      sqlite3_bind_text(examiners, 2, "A", 1, SQLITE_STATIC);
      if (sqlite3_step(examiners) == SQLITE_ROW) s.VeCount = static_cast<store::Short>(sqlite3_column_int(examiners, 0));
      sqlite3_reset(examiners);
      sqlite3_bind_int(candidates, 1, kSessionDay);
      sqlite3_bind_text(candidates, 2, "A", 1, SQLITE_STATIC);
      int passed = 0;
      while (sqlite3_step(candidates) == SQLITE_ROW) {
        read_row(candidates);
        for (int e = 0; e < 8; ++e) {
          // sqlite3_column_text returns a null pointer for a NULL column, which strcmp must not be
          // given. The text is good until the next step.
          const char* v = reinterpret_cast<const char*>(sqlite3_column_text(candidates, first_element + e));
          if (v != nullptr && std::strcmp(v, "Pass") == 0) ++passed;
        }
      }
      sqlite3_reset(candidates);
      // The total is not stored in the session record, so this keeps the compiler from removing
      // the counting.
      benchmark::DoNotOptimize(passed);
      ps.session_read_write(s);
      p.exec("COMMIT");
    }
    // PlainSave finalizes just its own four statements; these two belong to this benchmark.
    sqlite3_finalize(examiners);
    sqlite3_finalize(candidates);
  })->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);

  // Has no plain partner, so its row in the table shows dashes. It runs a fixed 20 iterations
  // without repetitions and so yields a single plain run, not a median.
  benchmark::RegisterBenchmark("recompute-with-sort/store", [&w](benchmark::State& st) {
    Station s(w);
    for (auto _ : st) benchmark::DoNotOptimize(elements::recompute_session_counts(s.p));
  })->Unit(benchmark::kMillisecond)->Iterations(20);
}

}  // namespace

int main(int argc, char** argv) {
  World w;
  // The process number keeps runs at the same time out of each other's folders.
  const fs::path base = fs::temp_directory_path() / ("koba-counts-bench-" + std::to_string(::getpid()));
  w.koba_dir = (base / "koba").string();
  w.plain_dir = (base / "plain").string();
  fs::create_directories(w.koba_dir);
  w.clock.set_day_time(platform::day_from_ymd(1995, 3, 2), platform::time_from_hms(9, 0));
  make_data(w);
  fs::create_directories(w.plain_dir);
  // Copied after make_data has committed and before any benchmark writes, so both sides start from
  // the same rows.
  for (FileId f : {FileId::Victims, FileId::Session, FileId::AttVe}) {
    fs::copy_file(store::data_file_path(w.koba_dir, f), store::data_file_path(w.plain_dir, f));
  }
  benchmark::Initialize(&argc, argv);
  register_all(w);
  // The medians of the repetitions (commits wait for the disk, whose time varies).
  bench::Collect reporter([&w](const bench::Run& r) {
    // Drops the mean and the other aggregates but lets runs that are not aggregates through;
    // without that, the recompute benchmark would be missing from the table.
    if (r.run_type == bench::Run::RT_Aggregate && r.aggregate_name != "median") return;
    // function_name is the name as registered, such as "save/store", without the suffixes for
    // minimum time or repetitions. The table's lookup of pairs depends on this.
    w.times[r.run_name.function_name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-26s %12s %12s %12s %12s %7s\n", "operation (ms)", "store real", "store CPU", "plain real", "plain CPU", "ratio");
  for (const auto& [name, t] : w.times) {
    // Rows start from the store side: "save/store" gives "save", then "save/plain" is looked up. A
    // name without "/store" is skipped here and serves only as a partner.
    const auto slash = name.find("/store");
    if (slash == std::string::npos) continue;
    const std::string op = name.substr(0, slash);
    const auto plain = w.times.find(op + "/plain");
    // Also the case when a filter on the command line left the plain half out.
    if (plain == w.times.end()) {
      std::printf("%-26s %12.3f %12.3f %12s %12s %7s\n", op.c_str(), t.first, t.second, "-", "-", "-");
    } else {
      std::printf("%-26s %12.3f %12.3f %12.3f %12.3f %7.2f\n", op.c_str(), t.first, t.second, plain->second.first,
                  plain->second.second, t.first / plain->second.first);
    }
  }
  std::printf("(ratio: store real time / plain real time)\n");
  benchmark::Shutdown();
  // Setting the variable to any value, even an empty one, keeps the data folders.
  if (std::getenv("KOBA_BENCH_KEEP") == nullptr) fs::remove_all(base);
  return 0;
}
