// The merge of a 300-candidate session into a history of --rows records as the menu item does it
// (" Merge Active Session ": the recount with its child sort of the working files, then the
// merge step), next to plain SQLite's cheapest equivalent: INSERT ... SELECT of the working
// candidates into the history, the session record updated and the working files emptied, in one
// transaction. Each run starts from the same working files, filled afresh outside the timing (the
// session again never merged); the history grows by 300 records per run on both sides, which
// take turns. CPU times count the child sort.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "app/data_folder.h"
#include "history/merge.h"
#include "measure.h"
#include "plain_sqlite.h"
#include "sorting_station.h"
#include "support/test_station.h"
#include "workload.h"

namespace {

using namespace koba;
using namespace koba::bench;
using store::FileId;

constexpr int kCandidates = 300, kExaminers = 5;
// Lies outside the dates make_folder gives the history (70,000 to 70,499), so no history row
// belongs to this session before the first merge. The plain side's UPDATE spells the same number
// out as 80000; the two must change together.
constexpr store::Long kSession = 80'000;

void make_folder(const std::string& folder, int rows) {
  platform::FakeClock clock{1'800'000'000'000};
  if (!app::create_data_folder(folder, app::supplied_folder()).ok) std::abort();
  frame::TestStation s(folder, clock);
  s.open_all();
  store::Transaction t(s.p.store);
  for (int i = 0; i < rows; ++i) {
    fill_session_candidate(s.p.VIC, i, 70'000 + i % 500);
    if (!s.p.VICTIMG().add()) std::abort();
  }
  s.p.SESSION().clear();
  s.p.SES.Date = kSession;
  s.p.SES.Letter = "A";
  s.p.SES.Unmerged = -1;
  if (!s.p.SESSION().add()) std::abort();
  if (t.commit() != store::Err::None) std::abort();
}

// The session's working files filled afresh, its record never merged.
void fill_working(frame::Program& p) {
  store::Transaction t(p.store);
  for (int i = 0; i < kCandidates; ++i) {
    fill_session_candidate(p.HAM, i, kSession);
    p.HAM.CsceState = p.HAM.Req610 = "P";  // printed, as a team merges once the prints are done
    if (!p.VICTIMS().add()) std::abort();
  }
  for (int i = 0; i < kExaminers; ++i) {
    p.ATTVE().clear();
    p.ATT.Call = fmt::format("W{}VE", i);
    p.ATT.Class = "Extra";
    p.ATT.SesDate = kSession;
    p.ATT.SesLetter = "A";
    if (!p.ATTVE().add()) std::abort();
  }
  p.SES.Date = kSession;
  p.SES.Letter = "A";
  if (!p.SESSION().get(1)) std::abort();
  p.SES.Unmerged = -1;
  p.SES.PendCsce = p.SES.Pend610 = 0;
  if (!p.SESSION().put()) std::abort();
  if (t.commit() != store::Err::None) std::abort();
  p.gSesDate = kSession;
  p.gSesLetter = "A";
}

}  // namespace

int main(int argc, char** argv) {
  const Size size = take_size(argc, argv);
  const std::string cached = cached_folder("merge", 1, size.rows, [&](const std::string& f) { make_folder(f, size.rows); });
  const Copies copies("merge-bench", cached);
  const std::string &koba_dir = copies.koba, &plain_dir = copies.plain;

  SortingStation koba(koba_dir);
  SortingStation filler(plain_dir);  // fills the plain side's working files through the store
  PlainFiles plain(plain_dir, {FileId::Victims, FileId::Victimg, FileId::AttVe, FileId::Session});
  const std::string cols = columns(FileId::Victims);
  sqlite3_stmt* merge = plain.prepare(fmt::format("INSERT INTO {} ({}) SELECT {} FROM {} ORDER BY \"LastName\", recno",
                                                  table(FileId::Victimg), cols, cols, table(FileId::Victims)));
  const std::string rest = fmt::format("UPDATE {} SET \"Unmerged\" = 0 WHERE \"Date\" = {} AND \"Letter\" = 'A'; DELETE FROM {}; DELETE FROM {}; COMMIT",
                                       table(FileId::Session), kSession, table(FileId::Victims), table(FileId::AttVe));

  const Pairs p = run_pairs(size.pairs, [&] {
    fill_working(koba.p);
    const Cost c = measure([&] { history::MERGESESSION(koba.p); });
    if (koba.p.VICTIMS().count() != 0) {
      std::fprintf(stderr, "the merge did not empty the working files\n");
      std::exit(1);
    }
    return c;
  }, [&] {
    fill_working(filler.p);
    return measure([&] {
      plain.exec("BEGIN IMMEDIATE");
      if (sqlite3_step(merge) != SQLITE_DONE || sqlite3_changes(plain.db()) != kCandidates) std::abort();
      sqlite3_reset(merge);
      plain.exec(rest);
    });
  });
  Figures figures("merge_bench", size);
  figures.ratio("merge of 300 candidates (menu item) vs INSERT ... SELECT", p, Time::Cpu, 1.3);
  figures.ratio("merge of 300 candidates (menu item) vs INSERT ... SELECT", p, Time::Wall, 0);
  figures.print();
  return 0;
}
