// Keys and saves in the real koba on a pseudo-terminal, each timed from the key's bytes written
// to the last byte of the screen update read back, on the station's data folder
// (station_folder.h) with --rows history records, next to plain SQLite doing the reads and writes
// the key needs, taking turns:
//
// - the history list (Maintenance, Full Candidate Database): its opening (Koba alone), a PgDn
//   (plain: the page's 12 rows read with one keyset query, each column once), and the peak
//   memory (VmHWM) of the program once it has browsed the history;
// - a registration save (Register Candidate: element 3B wanted, Ctrl-Enter) and a grading save
//   (Update Candidate Status: element 2 passed, Ctrl-Enter), each on the next candidate of the
//   session; plain: the candidate read again and written, the session record read and written,
//   in one transaction (plain_sqlite.h).
//
// CPU times are the koba process's own (the kernel's accounting) and, for the plain side, this
// program's. Koba and the plain side work on copies of the cached folder of their own.
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "measure.h"
#include "plain_sqlite.h"
#include "station_folder.h"
#include "terminal.h"

namespace {

using namespace koba;
using namespace koba::bench;
using store::FileId;

constexpr std::string_view kMainMenu = "Control-ESC to Exit";

// From the main menu into the history list and out again.
void open_history(KobaTerminal& t) {
  t.keys({keys::kDown, keys::kDown, keys::kDown, keys::kEnter}, "Full Candidate Database");
}

// The plain side of a PgDn: the next 12 rows of the last-name key after the last one read.
class PlainPage {
 public:
  explicit PlainPage(const std::string& folder) : files_(folder, {FileId::Victimg}) {
    page_ = files_.prepare("SELECT recno, " + columns(FileId::Victimg) + " FROM " + table(FileId::Victimg) +
                           " WHERE (\"LastName\", recno) > (?, ?) ORDER BY \"LastName\", recno LIMIT 12");
  }
  Cost next() {
    return measure([&] {
      sqlite3_bind_text(page_, 1, last_.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(page_, 2, recno_);
      int rows = 0;
      while (sqlite3_step(page_) == SQLITE_ROW) {
        read_record(page_, FileId::Victimg, 1);
        recno_ = sqlite3_column_int64(page_, 0);
        last_ = reinterpret_cast<const char*>(sqlite3_column_text(page_, 1 + kLastNameColumn));
        ++rows;
      }
      sqlite3_reset(page_);
      if (rows < 12) last_.clear(), recno_ = 0;  // past the end: from the start again
    });
  }

 private:
  static constexpr int kLastNameColumn = 4;  // SesDate, SesLetter, SeqNo, Attempt, LastName
  PlainFiles files_;
  sqlite3_stmt* page_ = nullptr;
  std::string last_;
  sqlite3_int64 recno_ = 0;
};

// The plain side of a candidate save on the next candidate of the session.
class PlainCandidateSave {
 public:
  explicit PlainCandidateSave(const std::string& folder) : save_(folder, kCurrentSession) {}
  Cost next() {
    fill_session_candidate(c_, n_, kCurrentSession);
    c_.Elements[5] = "Wants";  // 3B
    const sqlite3_int64 recno = 1 + n_++ % kSessionCandidates;
    return measure([&] { save_.save(recno, c_); });
  }

 private:
  PlainSave save_;
  store::CandidateRecord c_;
  int n_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const Size size = take_size(argc, argv);
  if (2 * (size.pairs + 1) > kSessionCandidates) {
    std::fprintf(stderr, "at most %d pairs: each save takes a candidate of its own\n", kSessionCandidates / 2 - 1);
    return 2;
  }
  const std::string cached = cached_folder("station", kStationFolderVersion, size.rows, [&](const std::string& f) { make_station_folder(f, size.rows); });
  const Copies copies("terminal-bench", cached);
  const std::string &koba_dir = copies.koba, &plain_dir = copies.plain;
  Figures figures("terminal_bench", size);

  // The history list: its opening, PgDn, and the memory of a program that browsed it.
  {
    KobaTerminal t(KOBA_BINARY, koba_dir);
    (void)t.started(kMainMenu);
    open_history(t);
    std::vector<Cost> openings;
    for (int i = 0; i <= size.pairs; ++i) {
      const Cost c = t.key(keys::kEnter, "Total Candidate Records");
      if (i > 0) openings.push_back(c);  // the first opening warms the files up
      t.keys({keys::kEsc});
    }
    figures.alone("history list opening", openings, Time::Cpu, 2);
    figures.alone("history list opening", openings, Time::Wall, 0);

    t.keys({keys::kEnter}, "Total Candidate Records");
    PlainPage plain(plain_dir);
    const Pairs pgdn = run_pairs(size.pairs, [&] { return t.key(keys::kPgDn); }, [&] { return plain.next(); });
    figures.ratio("a PgDn in the history list vs the page read", pgdn, Time::Cpu, 0, 0.3);
    figures.ratio("a PgDn in the history list vs the page read", pgdn, Time::Wall, 0);
    // Browsing on: the last page, the first, a lookup.
    t.keys({keys::kEnd, keys::kHome, "M", "A", "R"});
    figures.value("peak memory (VmHWM) once the history was browsed", t.peak_mb(), "MB", 10);
    t.keys({keys::kEsc});
    t.keys({keys::kEsc});
    (void)t.quit();
  }

  // A registration save and a grading save, each on the next candidate.
  {
    KobaTerminal t(KOBA_BINARY, koba_dir);
    (void)t.started(kMainMenu);
    t.keys({keys::kEnter}, "Register Candidate");
    t.keys({keys::kDown, keys::kEnter}, "Register/Modify/Delete a Candidate");
    PlainCandidateSave plain(plain_dir);
    // A save on the list's next candidate: the form opened, the change typed, Ctrl-Enter timed.
    auto save_pairs = [&](std::initializer_list<std::string_view> change) {
      return run_pairs(size.pairs, [&] {
        t.keys({keys::kEnter});
        t.keys(change);
        const Cost c = t.key(keys::kCtrlEnter);
        t.keys({keys::kDown});
        return c;
      }, [&] { return plain.next(); });
    };
    const Pairs saves = save_pairs({keys::kF7, "w"});  // element 3B wanted
    figures.ratio("registration save vs the plain statements", saves, Time::Cpu, 1.3);
    figures.ratio("registration save vs the plain statements", saves, Time::Wall, 0);
    t.keys({keys::kEsc});
    t.keys({keys::kUp, keys::kEnter}, "Alt-A Toggles All/Pending");  // Update Candidate Status
    const Pairs grades = save_pairs({"p"});  // element 2, the first one pending, passed
    figures.ratio("grading save vs the plain statements", grades, Time::Cpu, 1.3);
    figures.ratio("grading save vs the plain statements", grades, Time::Wall, 0);
    t.keys({keys::kEsc});
    t.keys({keys::kEsc});
    (void)t.quit();
  }
  figures.print();
  return 0;
}
