// The session counters on a session of 300 candidates beside a history of --rows records, next
// to plain SQLite reading and writing the same rows, in pairs taking turns: a candidate save with
// its counters (and the counters alone), and the recount. The whole " Recompute Session Counts ",
// with the sort program on the working files as a child, is measured on its own. Koba and the
// plain side each have a copy of the cached folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/data_folder.h"
#include "candidate_save.h"
#include "elements/counts.h"
#include "frame/write.h"
#include "measure.h"
#include "plain_sqlite.h"
#include "sorting_station.h"
#include "platform/dates.h"
#include "store/open_store.h"

namespace {

using namespace koba;
using namespace koba::bench;
using store::FileId;

constexpr int kSession = 300;
constexpr int kExaminers = 10;
// Figures are divided by these counts, so a batch and its ratio row must use the same constant.
constexpr int kSaves = 10, kRecounts = 5;  // operations per run
const store::Long kSessionDay = platform::day_from_ymd(1995, 3, 1);

// Values for elements 3 to 7 of a made-up candidate; the empty text stands for an element with
// nothing entered.
const char* const kWritten[] = {"", "Wants", "Taking", "Pass", "Fail", "Credit"};
const char* const kCode[] = {"", "Wants", "09:00-1", "09:45-2", "Pass", "10:30-3"};

void fill_candidate(store::CandidateRecord& r, int i, store::Long date) {
  r = store::CandidateRecord{};
  r.SesDate = date;
  r.SesLetter = "A";
  // 7919 shares no factor with 1,000,000, so the session's 300 names are all different and do not
  // come in record order: 1 gives NAME007919, 127 gives NAME005713.
  r.LastName = fmt::format("NAME{:06d}", (i * 7919) % 1'000'000);
  r.FirstName = "FIRST";
  r.Address = "1 MAIN ST";
  r.City = "SPRINGFIELD";
  r.State = "MA";
  r.Call = fmt::format("K{}{}{}", i % 10, char('A' + i % 26), char('A' + (i / 26) % 26));
  r.Class = "None";
  r.Completed = i % 3 == 0 ? "Y" : "N";
  r.NewClass = i % 3 == 0 ? "Tech" : "None";
  r.CsceState = i % 5 == 0 ? "Y" : "N";
  r.Req610 = "N";
  // The first three elements draw on kCode, the other five on kWritten. For i = 1 they are Wants,
  // 09:00-1, 09:45-2, then empty, Wants, Taking, Pass, Fail. Element 4, the one flip changes,
  // starts as Fail for even i and Wants for odd i, so its first flip gives Pass.
  for (std::size_t e = 0; e < 8; ++e) r.Elements[e] = e < 3 ? kCode[(i + e) % 6] : kWritten[(i * 3 + e) % 6];
  r.Notes = "notes";
}

void make_data(const std::string& folder, int rows) {
  platform::FakeClock clock;
  if (!app::create_data_folder(folder, app::supplied_folder()).ok) std::abort();
  const auto owned = store::open_store(folder, clock);
  store::Store& db = *owned;
  store::CandidateRecord c;
  store::SessionRecord s;
  store::AttendRecord a;
  // One candidate buffer serves both the history and the session's file, so a filled c goes to
  // whichever file is added to next.
  db.bind(FileId::Victimg, c);
  db.bind(FileId::Victims, c);
  db.bind(FileId::Session, s);
  db.bind(FileId::AttVe, a);
  for (FileId f : {FileId::Victimg, FileId::Victims, FileId::Session, FileId::AttVe}) db.open(f);
  // All rows go in under one transaction, which spares a commit for each of the many history
  // records.
  store::Transaction t(db);
  for (int i = 0; i < rows; ++i) {
    fill_candidate(c, i, 70'000 + i % 500);
    db.file(FileId::Victimg).add();
  }
  for (int i = 0; i < kSession; ++i) {
    fill_candidate(c, i, kSessionDay);
    db.file(FileId::Victims).add();
  }
  for (int i = 0; i < kExaminers; ++i) {
    a = store::AttendRecord{};
    a.Call = fmt::format("W{}AW", i);
    a.SesDate = kSessionDay;
    a.SesLetter = "A";
    db.file(FileId::AttVe).add();
  }
  s.Date = kSessionDay;
  s.Letter = "A";
  s.Slots = 3;
  for (std::size_t k = 0; k < 3; ++k) {
    s.SlotTime[k] = platform::time_from_hms(9 + static_cast<int>(k), 0);
    // The three slots get 5, 13 and 20, the same number in both fields.
    s.SlotWpm[k] = s.SlotPreset[k] = static_cast<store::Short>(k == 0 ? 5 : k == 1 ? 13 : 20);
    s.SlotMax[k] = 200;
    s.SlotStatus[k] = "O";
  }
  db.file(FileId::Session).add();
  (void)t.commit();
}

// ---- the program ----

// A station at the session, the day after it.
struct Station : SortingStation {
  explicit Station(const std::string& folder) : SortingStation(folder) {
    // The base class is built first, so its clock and program exist by the time they are set here.
    clock.set_day_time(platform::day_from_ymd(1995, 3, 2), platform::time_from_hms(9, 0));
    p.gSesDate = kSessionDay;
    p.gSesLetter = "A";
    p.SES.Date = kSessionDay;
    p.SES.Letter = "A";
    (void)p.SESSION().get(1);
  }
};

// ---- plain SQLite: the recount's reads and its write ----

class PlainRecount {
 public:
  // Works through the files of the given PlainSave, so its own reads and that object's counter
  // write share one transaction. The PlainSave must outlive this object.
  explicit PlainRecount(PlainSave& save) : save_(save) {
    PlainFiles& p = save.files();
    examiners_ = p.prepare("SELECT count(*) FROM " + table(FileId::AttVe) + " WHERE \"SesDate\" = ? AND \"SesLetter\" = ?");
    candidates_ = p.prepare("SELECT " + columns(FileId::Victims) + " FROM " + table(FileId::Victims) +
                            " WHERE \"SesDate\" = ? AND \"SesLetter\" = ? ORDER BY \"SesDate\", \"SesLetter\", recno");
    const auto& l = store::layout_of(FileId::Victims);
    // Adds up the columns taken by the fields ahead of Elements, since an array field takes
    // several: three single fields and an array of two would put the first element at column 5.
    for (const auto& f : l.fields) {
      if (std::strcmp(f.name, "Elements") == 0) break;
      first_element_ += f.count;
    }
  }
  void run() {
    PlainFiles& p = save_.files();
    // Taking the write lock before the reads means the later counter write need not upgrade a read
    // lock, which could fail as busy.
    p.exec("BEGIN IMMEDIATE");
    sqlite3_bind_int(examiners_, 1, kSessionDay);
    sqlite3_bind_text(examiners_, 2, "A", 1, SQLITE_STATIC);
    if (sqlite3_step(examiners_) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int(examiners_, 0));
    sqlite3_reset(examiners_);
    sqlite3_bind_int(candidates_, 1, kSessionDay);
    sqlite3_bind_text(candidates_, 2, "A", 1, SQLITE_STATIC);
    int passed = 0;
    while (sqlite3_step(candidates_) == SQLITE_ROW) {
      // The whole record is read, though only its elements are counted, so that the cost of
      // fetching full rows is included.
      read_record(candidates_, FileId::Victims);
      for (int e = 0; e < 8; ++e) {
        // SQLite returns a null pointer for a NULL column, which strcmp must not be given.
        const char* v = reinterpret_cast<const char*>(sqlite3_column_text(candidates_, first_element_ + e));
        if (v != nullptr && std::strcmp(v, "Pass") == 0) ++passed;
      }
    }
    sqlite3_reset(candidates_);
    benchmark::DoNotOptimize(passed);
    save_.counters();
    p.exec("COMMIT");
  }

 private:
  PlainSave& save_;
  sqlite3_stmt* examiners_ = nullptr;
  sqlite3_stmt* candidates_ = nullptr;
  int first_element_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // Must come before benchmark::Initialize, because it removes the options that Google Benchmark
  // does not know.
  const Size size = take_size(argc, argv);
  // Raise the version 1 when make_data changes, or a folder filled earlier is used again.
  const std::string cached = cached_folder("counts", 1, size.rows, [&](const std::string& f) { make_data(f, size.rows); });
  const Copies copies("counts-bench", cached);
  const std::string &koba_dir = copies.koba, &plain_dir = copies.plain;

  // The registered lambdas hold references to these objects and to the Pairs below, so all of them
  // must live until the benchmarks have run.
  Station s(koba_dir);
  PlainSave plain(plain_dir, kSessionDay, {FileId::AttVe});
  PlainRecount plain_recount(plain);
  store::CandidateRecord c;
  Pairs saves, counters, recounts;
  // The step of 37 spreads the ten saves over the file: records 1, 38, 75 and so on to 297, then
  // 34. Every run takes the same ten, so on Koba's side element 4 alternates between Pass and
  // Taking from run to run.
  register_pairs("save with its counters", size.pairs, saves,
                 [&] { return batch(kSaves, [&](int i) { save_candidate(s.p, 1 + (i * 37) % kSession); }); },
                 [&] {
                   return batch(kSaves, [&](int i) {
                     const int recno = 1 + (i * 37) % kSession;
                     fill_candidate(c, recno, kSessionDay);
                     flip(c);
                     plain.save(recno, c);
                   });
                 });
  register_pairs("the counters alone", size.pairs, counters, [&] {
    store::CandidateRecord before;
    {
      // Directs the read into before; the inner scope ends the binding before the steps are timed.
      const store::BufferBinding into(s.p.store, store::FileId::Victims, before);
      (void)s.p.VICTIMS().get_recno(1);
    }
    store::CandidateRecord after = before;
    flip(after);
    // The candidate is read and flipped outside the batch, so only the counter steps are timed.
    return batch(kSaves, [&](int) {
      (void)frame::write_step(s.p, [&] {
        return elements::UPDATECOUNTS(s.p, frame::Action::Change, before, after, elements::Which::SessionCandidate);
      }, {.stop_box = false});
    });
  }, [&] {
    // One transaction per operation, to match the program's one step per operation.
    return batch(kSaves, [&](int) {
      plain.files().exec("BEGIN IMMEDIATE");
      plain.counters();
      plain.files().exec("COMMIT");
    });
  });
  register_pairs("the recount", size.pairs, recounts,
                 [&] { return batch(kRecounts, [&](int) { benchmark::DoNotOptimize(elements::recount_session(s.p)); }); },
                 [&] { return batch(kRecounts, [&](int) { plain_recount.run(); }); });

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Has no plain counterpart, so it is measured directly after the registered benchmarks; measure
  // also counts the CPU time of children it waited for.
  std::vector<Cost> recompute;
  for (int i = 0; i < size.pairs; ++i) {
    recompute.push_back(measure([&] { benchmark::DoNotOptimize(elements::recompute_session_counts(s.p)); }));
  }
  Figures table("counts_bench", size);
  for (Time t : {Time::Wall, Time::Cpu}) {
    // Both goals are 0, so the table shows none. With ten operations a run, 0.02 s is shown as
    // 2000 us per op.
    table.ratio("candidate save with its counters", saves, t, 0, 0, kSaves);
    table.ratio("the counters alone", counters, t, 0, 0, kSaves);
    table.ratio("the recount", recounts, t, 0, 0, kRecounts);
    table.alone("Recompute Session Counts with its child sort", recompute, t, 0);
  }
  table.print();
  benchmark::Shutdown();
  return 0;
}
