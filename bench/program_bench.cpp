// The program as a station uses it, in the process, on a data folder with --rows history records,
// 2,000 sessions and 5,000 examiners, next to plain SQLite doing the same reads and writes, in
// pairs taking turns: start-up to the main menu (opening the nine files and finding the current
// session), a PgDn in the examiner list, the save of an examiner form; and on their own the
// status line's once-a-second call and the roster of the current session's 30 candidates
// printed to a text file and to a PDF, each made afresh (with the notice that ends a print).
// Koba and the plain side each have a copy of the cached folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/data_folder.h"
#include "app/status_line.h"
#include "examiners/register.h"
#include "frame/startup.h"
#include "measure.h"
#include "reports/roster.h"
#include "plain_sqlite.h"
#include "support/test_station.h"
#include "workload.h"

namespace {

using namespace koba;
using namespace koba::bench;
using store::FileId;

constexpr int kSessions = 2'000, kExaminers = 5'000;
constexpr int kKeysPerRun = 100, kSavesPerRun = 10, kStartsPerRun = 5, kStatusPerRun = 100, kPrintsPerRun = 10;
constexpr int kSessionCandidates = 30;

void fill(const std::string& folder, int rows) {
  platform::FakeClock clock{1'800'000'000'000};
  if (!app::create_data_folder(folder, app::supplied_folder()).ok) std::abort();
  frame::TestStation s(folder, clock);
  s.open_all();
  store::Transaction t(s.p.store);
  for (int i = 0; i < rows; ++i) {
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
    fill_session_candidate(s.p.HAM, i, 70000);
    if (!s.p.VICTIMS().add()) std::abort();
  }
  if (t.commit() != store::Err::None) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  const Size size = take_size(argc, argv);
  const std::string cached = cached_folder("program", 2, size.rows, [&](const std::string& f) { fill(f, size.rows); });
  const Copies copies("program-bench", cached);
  const std::string &koba_dir = copies.koba, &plain_dir = copies.plain;
  platform::FakeClock clock{1'800'000'000'000};
  Pairs startup, pgdn, save;

  std::vector<FileId> nine;
  for (int i = 0; i < store::kFileCount; ++i) nine.push_back(static_cast<FileId>(i));
  register_pairs("start-up", size.pairs, startup, [&] {
    return batch(kStartsPerRun, [&](int) {
      frame::TestStation s(koba_dir, clock);
      s.open_all();
      frame::KOBA_INIT(s.p);
      benchmark::DoNotOptimize(s.p.gSesDate);
    });
  }, [&] {
    return batch(kStartsPerRun, [&](int) {
      PlainFiles p(plain_dir, nine);
      for (FileId f : nine) p.exec(fmt::format("SELECT count(*) FROM \"{}\".sqlite_master", store::layout_of(f).file));
      // The current session from the working files, and its record.
      p.exec("SELECT * FROM VICTIMS.HAM ORDER BY recno LIMIT 1; SELECT * FROM ATTVE.ATT ORDER BY recno LIMIT 1;"
             "SELECT * FROM SESSION.SES WHERE Date = 70000 AND Letter = 'A'");
    });
  });

  frame::TestStation s(koba_dir, clock);
  s.open_all();
  PlainFiles plain(plain_dir, {FileId::VeInfo});
  sqlite3_stmt* page = plain.prepare("SELECT recno, " + columns(FileId::VeInfo) + " FROM " + table(FileId::VeInfo) +
                                     " WHERE (\"LastName\", recno) > (?, ?) ORDER BY \"LastName\", recno LIMIT 16");
  const int last_name = [] {  // the column of the last name, after recno
    int col = 1;
    for (const auto& f : store::layout_of(FileId::VeInfo).fields) {
      if (std::string_view(f.name) == "LastName") break;
      col += f.count;
    }
    return col;
  }();
  register_pairs("PgDn in the examiner list", size.pairs, pgdn, [&] {
    for (int k = 0; k < kKeysPerRun; ++k) s.term.keys("PgDn");
    s.term.keys("Esc");
    return measure([&] { examiners::VELIST(s.p); });
  }, [&] {
    return measure([&] {
      std::string last;
      sqlite3_int64 recno = 0;
      for (int k = 0; k < kKeysPerRun; ++k) {
        sqlite3_bind_text(page, 1, last.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(page, 2, recno);
        for (int r = 0; r < 9 && sqlite3_step(page) == SQLITE_ROW; ++r) {
          read_record(page, FileId::VeInfo, 1);
          recno = sqlite3_column_int64(page, 0);
          last = reinterpret_cast<const char*>(sqlite3_column_text(page, last_name));
        }
        sqlite3_reset(page);
      }
    });
  });

  sqlite3_stmt* read = plain.prepare("SELECT " + columns(FileId::VeInfo) + " FROM " + table(FileId::VeInfo) + " WHERE recno = ?");
  sqlite3_stmt* write = plain.prepare("UPDATE " + table(FileId::VeInfo) + " SET \"LastName\" = ? WHERE recno = ?");
  int saved = 0, plain_saved = 0;
  register_pairs("an examiner form's save", size.pairs, save, [&] {
    Cost total;
    for (int k = 0; k < kSavesPerRun; ++k, ++saved) {
      s.p.VES.Call = call_of(saved % kExaminers);
      if (!s.p.VEINFO().get(1)) std::abort();
      s.term.keys("Tab Tab").type(saved % 2 == 0 ? "A" : "B").keys("Ctrl-Enter");
      frame::Ended ended = frame::Ended::Abandoned;
      const Cost c = measure([&] { ended = examiners::REGVE(s.p, frame::Action::Change); });
      if (ended != frame::Ended::Done) std::abort();
      total.wall += c.wall;
      total.cpu += c.cpu;
    }
    return total;
  }, [&] {
    return batch(kSavesPerRun, [&](int) {
      const int r = 1 + plain_saved++ % kExaminers;
      plain.exec("BEGIN IMMEDIATE");
      sqlite3_bind_int64(read, 1, r);
      if (sqlite3_step(read) == SQLITE_ROW) read_record(read, FileId::VeInfo);
      sqlite3_reset(read);
      sqlite3_bind_text(write, 1, plain_saved % 2 == 0 ? "A" : "B", -1, SQLITE_STATIC);
      sqlite3_bind_int64(write, 2, r);
      plain.write_one(write);
      plain.exec("COMMIT");
    });
  });

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  frame::KOBA_INIT(s.p);
  app::STATUSLINE(s.p);
  std::vector<Cost> status;
  for (int i = 0; i < size.pairs; ++i) status.push_back(batch(kStatusPerRun, [&](int) { app::STATUSLINE(s.p); }));
  // The notice that ends a print takes the Ctrl-Esc a virtual terminal answers once its keys have
  // run out (the roster's look for Ctrl-Esc between candidates would take any key given), which
  // it gives a few hundred times: a station of its own for each run.
  auto prints = [&](const char* port) {
    std::vector<Cost> runs;
    for (int i = 0; i <= size.pairs; ++i) {
      frame::TestStation printing(koba_dir, clock);
      printing.open_all();
      frame::KOBA_INIT(printing.p);
      const Cost c = batch(kPrintsPerRun, [&](int) {
        printing.p.gPrintPort = port;  // made afresh
        reports::PRINTROSTER(printing.p);
      });
      if (i > 0) runs.push_back(c);  // the first: the files in the page cache, the font loaded
    }
    return runs;
  };
  const std::vector<Cost> to_file = prints("ROSTER.TXT"), to_pdf = prints("ROSTER.PDF");
  Figures table("program_bench", size);
  for (Time t : {Time::Wall, Time::Cpu}) {
    table.ratio("start-up in the process", startup, t, 0, 0, kStartsPerRun);
    table.ratio("PgDn in the examiner list", pgdn, t, 0, 0, kKeysPerRun);
    table.ratio("an examiner form's save", save, t, 0, 0, kSavesPerRun);
  }
  table.alone(fmt::format("the status line's once-a-second call, {} calls", kStatusPerRun), status, Time::Cpu, 0);
  table.alone(fmt::format("the roster of {} candidates to a text file, {} prints", kSessionCandidates, kPrintsPerRun),
              to_file, Time::Cpu, 0);
  table.alone(fmt::format("the roster of {} candidates to a PDF, {} prints", kSessionCandidates, kPrintsPerRun), to_pdf,
              Time::Cpu, 0);
  table.print();
  benchmark::Shutdown();
  return 0;
}
