// Registering candidates on a data folder with --rows history records and a session of 300
// candidates, next to plain SQLite doing the same reads, in pairs taking turns: the history fill
// by call sign and by name of a person with six earlier sessions, whose surname 20 other history
// records share (by name) or 1,000 (by a common name: every record of the surname is read, the
// history having no key on the first name), a PgDn in the candidate list, and the sequence number
// of the next candidate of a session that numbers its candidates. Plain: one query, each column
// read once by its kind (for the sequence number, only the three columns it needs).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "app/data_folder.h"
#include "candidates/candidate_lists.h"
#include "candidates/candidate_save.h"
#include "candidates/history_fill.h"
#include "measure.h"
#include "plain_sqlite.h"
#include "platform/dates.h"
#include "support/test_station.h"
#include "workload.h"

namespace {

using namespace koba;
using namespace koba::bench;
using store::FileId;

constexpr int kSession = 300, kCommonSurname = 1'000, kSurname = 20, kOwnSessions = 6;
constexpr int kFills = 20;        // fills per run
// 24 pages of 12 cover 288 of the 300 candidates, so the plain loop gets a full page each time and
// never runs off the end.
constexpr int kPagesPerRun = 24;  // 300 candidates, 12 a page
const store::Long kToday = platform::day_from_ymd(2026, 6, 15);

// Works for the two candidate files only: f picks the record buffer, and whatever is not Victimg
// goes through HAM. A failed add ends the run, since a short history would change what is timed.
void add(frame::Program& p, store::FileId f, const store::CandidateRecord& c) {
  (f == store::FileId::Victimg ? p.VIC : p.HAM) = c;
  if (!p.file(f).add()) std::abort();
}

// Every record carries the address that fill_from_history looks for afterwards. The typed records
// leave it blank, so finding it in the form shows that the history was copied in.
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

void fill(const std::string& folder, int rows) {
  platform::FakeClock clock;
  clock.set_day_time(kToday, platform::time_from_hms(9, 0));
  if (!app::create_data_folder(folder, app::supplied_folder()).ok) std::abort();
  frame::TestStation s(folder, clock);
  s.open_all();
  store::Transaction t(s.p.store);
  const int ordinary = rows - kCommonSurname - kSurname - 2 * kOwnSessions;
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
  Station(const std::string& folder, platform::FakeClock& clock) : TestStation(folder, clock) {
    open_all();
    p.gSesDate = kToday;
    p.gSesLetter = "A";
    p.SES.Date = kToday;
    p.SES.Letter = "A";
    (void)p.SESSION().get(1);
  }
};

// One fill of a new candidate typed as `typed`; the person is found and the form filled.
void fill_from_history(frame::Program& p, candidates::FillBy mode, const store::CandidateRecord& typed) {
  p.HAM = typed;
  p.gFromHistory = 0;
  (void)candidates::FINDVICTIM(p, mode, frame::Action::Add);
  if (p.gFromHistory != 1 || !(p.HAM.Address == "1 MAIN ST")) std::abort();
}

// The rows of the history for one key, each column read once; the rows read.
class PlainLookup {
 public:
  PlainLookup(PlainFiles& files, const char* key) {
    s_ = files.prepare(fmt::format("SELECT recno, {} FROM {} WHERE \"{}\" = ? ORDER BY \"{}\", recno", columns(FileId::Victimg),
                                   table(FileId::Victimg), key, key));
  }
  void run(const char* value, int expected) {
    sqlite3_bind_text(s_, 1, value, -1, SQLITE_STATIC);
    int rows = 0;
    while (sqlite3_step(s_) == SQLITE_ROW) {
      read_record(s_, FileId::Victimg, 1);
      ++rows;
    }
    sqlite3_reset(s_);
    if (rows != expected) std::abort();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  const Size size = take_size(argc, argv);
  const std::string folder = cached_folder("registration", 1, size.rows, [&](const std::string& f) { fill(f, size.rows); });
  platform::FakeClock clock;
  clock.set_day_time(kToday, platform::time_from_hms(9, 0));
  Station s(folder, clock);  // reads only
  PlainFiles plain(folder, {FileId::Victimg, FileId::Victims, FileId::Session});
  PlainLookup by_call_sign(plain, "Call"), by_last_name(plain, "LastName");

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
  Pairs call_fill, name_fill, common_fill, pgdn;
  register_pairs("fill by call sign", size.pairs, call_fill,
                 [&] { return batch(kFills, [&](int) { fill_from_history(s.p, candidates::FillBy::CallSign, by_call); }); },
                 [&] { return batch(kFills, [&](int) { by_call_sign.run("N1MRY", kOwnSessions); }); });
  register_pairs("fill by name", size.pairs, name_fill,
                 [&] { return batch(kFills, [&](int) { fill_from_history(s.p, candidates::FillBy::Name, by_name); }); },
                 [&] { return batch(kFills, [&](int) { by_last_name.run("JONES", kSurname + kOwnSessions); }); });
  register_pairs("fill by a common name", size.pairs, common_fill,
                 [&] { return batch(kFills, [&](int) { fill_from_history(s.p, candidates::FillBy::Name, by_common_name); }); },
                 [&] { return batch(kFills, [&](int) { by_last_name.run("SMITH", kCommonSurname + kOwnSessions); }); });

  sqlite3_stmt* page = plain.prepare("SELECT recno, " + columns(FileId::Victims) + " FROM " + table(FileId::Victims) +
                                     " WHERE (\"LastName\", recno) > (?, ?) ORDER BY \"LastName\", recno LIMIT 16");
  sqlite3_stmt* session = plain.prepare("SELECT " + columns(FileId::Session) + " FROM " + table(FileId::Session) +
                                        " WHERE \"Date\" = ? AND \"Letter\" = 'A'");
  register_pairs("a PgDn in the candidate list", size.pairs, pgdn, [&] {
    for (int k = 0; k < kPagesPerRun; ++k) s.term.keys("PgDn");
    s.term.keys("Esc");
    return measure([&] { candidates::VICTIMLIST(s.p); });
  }, [&] {
    return measure([&] {
      std::string last;
      sqlite3_int64 recno = 0;
      for (int k = 0; k < kPagesPerRun; ++k) {
        sqlite3_bind_text(page, 1, last.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(page, 2, recno);
        for (int r = 0; r < 12 && sqlite3_step(page) == SQLITE_ROW; ++r) {
          read_record(page, FileId::Victims, 1);
          recno = sqlite3_column_int64(page, 0);
          last = reinterpret_cast<const char*>(sqlite3_column_text(page, 5));
        }
        sqlite3_reset(page);
        // The list reads the session record each time it draws.
        sqlite3_bind_int(session, 1, kToday);
        if (sqlite3_step(session) == SQLITE_ROW) read_record(session, FileId::Session);
        sqlite3_reset(session);
      }
    });
  });

  // Every number held but the last: the whole session is read, and the free number found.
  Pairs numbering;
  sqlite3_stmt* numbers = plain.prepare("SELECT \"SesDate\", \"SesLetter\", \"SeqNo\" FROM " + table(FileId::Victims));
  register_pairs("the next sequence number", size.pairs, numbering, [&] {
    s.p.SES.SeqMax = kSession + 1 > 255 ? 255 : kSession + 1;
    return batch(kFills, [&](int) {
      if (!candidates::next_sequence_number(s.p)) std::abort();
    });
  }, [&] {
    return batch(kFills, [&](int) {
      std::bitset<256> held;
      while (sqlite3_step(numbers) == SQLITE_ROW) {
        if (sqlite3_column_int(numbers, 0) == kToday && sqlite3_column_text(numbers, 1)[0] == 'A') {
          held.set(static_cast<std::size_t>(sqlite3_column_int(numbers, 2)) % 256);
        }
      }
      sqlite3_reset(numbers);
      if (held.all()) std::abort();
    });
  });

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Figures table("registration_bench", size);
  for (Time t : {Time::Wall, Time::Cpu}) {
    table.ratio("the history fill by call sign", call_fill, t, 0, 0, kFills);
    table.ratio("the history fill by name", name_fill, t, 0, 0, kFills);
    table.ratio("the history fill by a name 1,000 records share", common_fill, t, 0, 0, kFills);
    table.ratio("a PgDn in the candidate list, opening shared", pgdn, t, 0, 0, kPagesPerRun);
    table.ratio("the next sequence number, 300 candidates", numbering, t, 0, 0, kFills);
  }
  table.print();
  benchmark::Shutdown();
  return 0;
}
