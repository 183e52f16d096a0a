// Export, import and the filing data of a 300-candidate session beside a history of --rows
// records, each next to plain SQLite reading and writing the same rows in the same run:
//
// - export: the session record, its 300 candidates and its 5 examiners' register records read in
//   one transaction, and a file of their values written whole (the same whole-file write);
// - import: the session file read, then in one transaction the session record added, the 5
//   examiners looked up and counted in the register, the 300 candidates added to the history;
// - filing: the session record and its candidates read, the session record's counters written
//   (they are made wrong before each run, so that both sides write them), the coordinator looked
//   up, in one transaction, and the filing data file written whole.
//
// The program and plain SQLite take turns within each iteration (in alternating order), so that
// a busy machine weighs on both alike. The history has --rows records; each side has a copy of
// the cached folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/data_folder.h"
#include "exchange/filing.h"
#include "exchange/session_transfer.h"
#include "exchange/text_files.h"
#include "frame/startup.h"
#include "measure.h"
#include "support/test_station.h"
#include "workload.h"

namespace {

using namespace koba;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCandidates = 300, kExaminers = 5;
constexpr store::Long kSession = 80'000;
const exchange::SessionId kSessionId{kSession, "A"};

struct World {
  std::string koba_dir, plain_dir;
  platform::FakeClock clock{1'800'000'000'000};
  bench::Size size;
  std::map<std::string, bench::Pairs> pairs;  // "export" -> its pairs
};

void make_folder(const std::string& folder, int rows) {
  platform::FakeClock clock{1'800'000'000'000};
  if (!app::create_data_folder(folder, app::supplied_folder()).ok) std::abort();
  frame::TestStation s(folder, clock);
  s.open_all();
  store::Transaction t(s.p.store);
  for (int i = 0; i < rows; ++i) {
    bench::fill_session_candidate(s.p.VIC, i, 70'000 + i % 500);
    if (!s.p.VICTIMG().add()) std::abort();
  }
  for (int i = 0; i < kCandidates; ++i) {
    bench::fill_session_candidate(s.p.VIC, i, kSession);
    if (!s.p.VICTIMG().add()) std::abort();
  }
  s.p.SESSION().clear();
  s.p.SES.Date = kSession;
  s.p.SES.Letter = "A";
  s.p.SES.City = "DOVER";
  s.p.SES.Vec = "ARRL VEC";
  s.p.SES.CallDistrict = "03";
  s.p.SES.Fee = 15.0;
  s.p.SES.VeCount = kExaminers;
  s.p.SES.CandCount = kCandidates;  // as the session's counters stand once it is in the history
  for (int i = 0; i < kExaminers; ++i) {
    const auto n = static_cast<std::size_t>(i);
    s.p.SES.VeCall[n] = fmt::format("W{}VE", i);
    s.p.SES.VeFlag[n] = "E";
    s.p.VEINFO().clear();
    s.p.VES.Call = s.p.SES.VeCall[n];
    s.p.VES.LastName = "EXAMINER";
    s.p.VES.Class = "Extra";
    if (!s.p.VEINFO().add()) std::abort();
  }
  if (!s.p.SESSION().add()) std::abort();
  if (t.commit() != store::Err::None) std::abort();
}

// ---- plain SQLite ----

class Plain {
 public:
  explicit Plain(const std::string& folder) {
    sqlite3_open_v2((folder + "/KOBA.CTL").c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db_, 10'000);
    for (const char* f : {"SESSION", "VICTIMG", "VEINFO", "VECLIST"}) {
      exec(fmt::format("ATTACH DATABASE '{}/{}.DAT' AS {}", folder, f, f));
    }
  }
  ~Plain() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    sqlite3_close_v2(db_);
  }
  Plain(const Plain&) = delete;
  Plain& operator=(const Plain&) = delete;
  void exec(const std::string& sql) const {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) std::abort();
    statements_.push_back(s);
    return s;
  }
  // The columns of a table, without its record number.
  std::vector<std::string> columns(const char* table, const char* schema) {
    std::vector<std::string> cols;
    sqlite3_stmt* info = prepare(fmt::format("SELECT name FROM pragma_table_info('{}', '{}') WHERE name <> 'recno'", table, schema));
    while (sqlite3_step(info) == SQLITE_ROW) cols.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info, 0)));
    return cols;
  }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

std::string joined(const std::vector<std::string>& cols, const char* each) {
  std::string out;
  for (const auto& c : cols) out += (out.empty() ? "" : ", ") + fmt::format(fmt::runtime(each), c);
  return out;
}

// A row's values as one line of text.
void append_row(std::string& text, sqlite3_stmt* row) {
  for (int c = 0; c < sqlite3_column_count(row); ++c) {
    const unsigned char* v = sqlite3_column_text(row, c);
    if (v != nullptr) text += reinterpret_cast<const char*>(v);
    text += ' ';
  }
  text += "\r\n";
}

// Steps a statement through all its rows, appending them to text (when given).
void rows(sqlite3_stmt* s, std::string* text = nullptr) {
  int rc = 0;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    if (text != nullptr) append_row(*text, s);
  }
  if (rc != SQLITE_DONE) std::abort();
  sqlite3_reset(s);
}

// The session's counters made wrong (outside the timing), so that the filing data has to write
// them again: the dearer case. The candidate count stays right, as it does when a station's
// grading left the session's other counters behind.
void spoil_counters(const std::string& folder) {
  sqlite3* db = nullptr;
  sqlite3_open_v2((folder + "/SESSION.DAT").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_busy_timeout(db, 10'000);
  if (sqlite3_exec(db, "UPDATE SES SET DoneCount = 0 WHERE Date = 80000", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  sqlite3_close_v2(db);
}

// One operation on both sides: `before` each run (outside the timing), then the program's run and
// plain SQLite's, in alternating order.
struct Pair {
  std::function<void()> before_program, program, before_plain, plain;
};

void run_pairs(World& w, benchmark::State& st, const std::string& name, const Pair& pair) {
  auto time = [](const std::function<void()>& before, const std::function<void()>& run) {
    if (before) before();
    return bench::measure(run);
  };
  bench::Pairs& out = w.pairs[name];
  out = {};
  for (auto _ : st) {
    bench::Cost program, plain;
    if (out.koba.size() % 2 == 0) {
      program = time(pair.before_program, pair.program);
      plain = time(pair.before_plain, pair.plain);
    } else {
      plain = time(pair.before_plain, pair.plain);
      program = time(pair.before_program, pair.program);
    }
    out.koba.push_back(program);
    out.plain.push_back(plain);
    st.SetIterationTime(program.wall + plain.wall);
  }
}

void register_all(World& w) {
  benchmark::RegisterBenchmark("export", [&w](benchmark::State& st) {
    frame::TestStation s(w.koba_dir, w.clock);
    s.open_all();
    frame::KOBA_INIT(s.p);
    Plain db(w.plain_dir);
    sqlite3_stmt* ses = db.prepare("SELECT * FROM SESSION.SES WHERE Date = 80000 AND Letter = 'A'");
    sqlite3_stmt* cands = db.prepare("SELECT * FROM VICTIMG.VIC WHERE SesDate = 80000 AND SesLetter = 'A' ORDER BY LastName");
    sqlite3_stmt* ve = db.prepare("SELECT * FROM VEINFO.VES WHERE Call = ?");
    run_pairs(w, st, "export",
              {{}, [&] { if (!exchange::export_session(s.p, kSessionId).ok) std::abort(); }, {}, [&] {
                 std::string text;
                 db.exec("BEGIN");
                 rows(ses, &text);
                 for (int i = 0; i < kExaminers; ++i) {
                   const std::string call = fmt::format("W{}VE", i);
                   sqlite3_bind_text(ve, 1, call.c_str(), -1, SQLITE_TRANSIENT);
                   rows(ve, &text);
                 }
                 rows(cands, &text);
                 db.exec("COMMIT");
                 if (!exchange::write_whole_file(w.plain_dir, "950408A.KOB", text).empty()) std::abort();
               }});
  })->UseManualTime()->Iterations(w.size.pairs)->Unit(benchmark::kMillisecond);

  benchmark::RegisterBenchmark("import", [&w](benchmark::State& st) {
    frame::TestStation s(w.koba_dir, w.clock);
    s.open_all();
    frame::KOBA_INIT(s.p);
    const exchange::Exported e = exchange::export_session(s.p, kSessionId);
    if (!e.ok) std::abort();
    // Each import adds a session of its own, under the next free date.
    store::Long program_date = kSession + 1;
    int plain_date = kSession + 1;

    Plain db(w.plain_dir);
    // The rows the file carries, read once: the session's and its candidates' values.
    const std::vector<std::string> ses_cols = db.columns("SES", "SESSION"), vic_cols = db.columns("VIC", "VICTIMG");
    auto values_of = [&](const std::string& sql) {
      std::vector<std::vector<sqlite3_value*>> out;
      sqlite3_stmt* q = db.prepare(sql);
      while (sqlite3_step(q) == SQLITE_ROW) {
        out.emplace_back();
        for (int c = 0; c < sqlite3_column_count(q); ++c) out.back().push_back(sqlite3_value_dup(sqlite3_column_value(q, c)));
      }
      return out;
    };
    const auto ses_row = values_of("SELECT " + joined(ses_cols, "\"{}\"") + " FROM SESSION.SES WHERE Date = 80000");
    const auto cand_rows =
        values_of("SELECT " + joined(vic_cols, "\"{}\"") + " FROM VICTIMG.VIC WHERE SesDate = 80000 AND SesLetter = 'A'");
    sqlite3_stmt* add_ses = db.prepare("INSERT INTO SESSION.SES (" + joined(ses_cols, "\"{}\"") + ") VALUES (" + joined(ses_cols, "?") + ")");
    sqlite3_stmt* add_vic = db.prepare("INSERT INTO VICTIMG.VIC (" + joined(vic_cols, "\"{}\"") + ") VALUES (" + joined(vic_cols, "?") + ")");
    sqlite3_stmt* find_ve = db.prepare("SELECT * FROM VEINFO.VES WHERE Call = ?");
    sqlite3_stmt* count_ve = db.prepare("UPDATE VEINFO.VES SET Attended = Attended + 1 WHERE Call = ?");
    fs::copy_file(w.koba_dir + "/" + e.file, w.plain_dir + "/IN.KOB", fs::copy_options::overwrite_existing);
    auto bind_row = [](sqlite3_stmt* q, const std::vector<sqlite3_value*>& row, int date) {
      for (std::size_t c = 0; c < row.size(); ++c) sqlite3_bind_value(q, static_cast<int>(c + 1), row[c]);
      sqlite3_bind_int(q, 1, date);
      if (sqlite3_step(q) != SQLITE_DONE) std::abort();
      sqlite3_reset(q);
    };
    run_pairs(w, st, "import",
              {{}, [&] {
                 const exchange::ImportFile f = exchange::read_import_file(s.p, e.file);
                 if (!f.contents || !exchange::import_session(s.p, *f.contents, {program_date++, "A"}).step.written()) {
                   std::abort();
                 }
               },
               {}, [&] {
                 std::string error;
                 if (exchange::read_whole_file(w.plain_dir + "/IN.KOB", 1 << 24, error).empty()) std::abort();
                 const int date = plain_date++;
                 db.exec("BEGIN IMMEDIATE");
                 bind_row(add_ses, ses_row[0], date);
                 for (int i = 0; i < kExaminers; ++i) {
                   const std::string call = fmt::format("W{}VE", i);
                   for (sqlite3_stmt* q : {find_ve, count_ve}) {
                     sqlite3_bind_text(q, 1, call.c_str(), -1, SQLITE_TRANSIENT);
                     rows(q);
                   }
                 }
                 for (const auto& row : cand_rows) bind_row(add_vic, row, date);
                 db.exec("COMMIT");
               }});
    for (const auto& all : {ses_row, cand_rows}) {
      for (const auto& row : all) {
        for (sqlite3_value* v : row) sqlite3_value_free(v);
      }
    }
  })->UseManualTime()->Iterations(w.size.pairs)->Unit(benchmark::kMillisecond);

  benchmark::RegisterBenchmark("filing", [&w](benchmark::State& st) {
    frame::TestStation s(w.koba_dir, w.clock);
    s.open_all();
    frame::KOBA_INIT(s.p);
    Plain db(w.plain_dir);
    sqlite3_stmt* ses = db.prepare("SELECT * FROM SESSION.SES WHERE Date = 80000 AND Letter = 'A'");
    sqlite3_stmt* cands = db.prepare("SELECT * FROM VICTIMG.VIC WHERE SesDate = 80000 AND SesLetter = 'A' ORDER BY LastName");
    sqlite3_stmt* vec = db.prepare("SELECT Flag FROM VECLIST.VEC WHERE Name = 'ARRL VEC'");
    sqlite3_stmt* counts = db.prepare(
        "UPDATE SESSION.SES SET CandCount = ?, DoneCount = ?, NewGeneral = ?, Pend610 = ?, PendCsce = ? "
        "WHERE Date = 80000 AND Letter = 'A'");
    run_pairs(w, st, "filing",
              {[&] { spoil_counters(w.koba_dir); }, [&] { if (!exchange::file_session(s.p, kSessionId).ok) std::abort(); },
               [&] { spoil_counters(w.plain_dir); }, [&] {
                 std::string text;
                 db.exec("BEGIN IMMEDIATE");
                 rows(ses, &text);
                 rows(cands, &text);
                 rows(vec, &text);
                 for (int c = 1; c <= 5; ++c) sqlite3_bind_int(counts, c, kCandidates);
                 rows(counts);
                 db.exec("COMMIT");
                 if (!exchange::write_whole_file(w.plain_dir, "950408A.FCC", text).empty()) std::abort();
               }});
  })->UseManualTime()->Iterations(w.size.pairs)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  World w;
  w.size = bench::take_size(argc, argv);
  const std::string cached = bench::cached_folder("exchange", 1, w.size.rows, [&](const std::string& f) { make_folder(f, w.size.rows); });
  const bench::Copies copies("exchange-bench", cached);
  w.koba_dir = copies.koba;
  w.plain_dir = copies.plain;
  benchmark::Initialize(&argc, argv);
  register_all(w);
  benchmark::RunSpecifiedBenchmarks();
  bench::Figures table("exchange_bench", w.size);
  for (bench::Time t : {bench::Time::Cpu, bench::Time::Wall}) {
    for (const char* what : {"export", "import", "filing"}) {
      table.ratio(fmt::format("{} of {} candidates, in the process", what, kCandidates), w.pairs[what], t,
                  t == bench::Time::Cpu ? 1.3 : 0);
    }
  }
  table.print();
  benchmark::Shutdown();
  return 0;
}
