// Koba's programs as whole processes, as a VE or a script meets them, each next to the cheapest
// plain way to do the same work, in one run and taking turns, on the station's data folder
// (station_folder.h) with --rows history records:
//
// - start-up: koba on a pseudo-terminal until the main menu is drawn, then Ctrl-X (its CPU time
//   is the whole process's); plain: the sqlite3 shell opening the nine files and reading their
//   schemas;
// - the sort: `kobasort HISTORY` and `kobasort SORT`; plain: the sqlite3 shell's VACUUM of the
//   history file, and of the nine files;
// - `koba export`, `koba filing` and `koba import` of a session of 300 candidates; plain: a small
//   program on SQLite alone doing the same reads and writes (bench/plain/exchange.c). The
//   session's counters are made wrong before each filing, so that both sides write them.
//
// Koba's side and the plain side each work on a copy of the cached folder of their own.
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "measure.h"
#include "platform/dates.h"
#include "process.h"
#include "station_folder.h"
#include "terminal.h"

namespace {

using namespace koba;
using namespace koba::bench;

// The nine data files by the names ATTACH gives them.
std::vector<std::string> attach_nine() {
  std::vector<std::string> lines;
  for (int i = 0; i < store::kFileCount; ++i) {
    const char* name = store::layout_of(static_cast<store::FileId>(i)).file;
    lines.push_back(fmt::format("ATTACH '{}.DAT' AS \"{}\";", name, name));
  }
  return lines;
}

std::string iso_date(store::Long day) {
  const platform::Ymd d = platform::ymd_from_day(day);
  return fmt::format("{:04d}-{:02d}-{:02d}", d.year, d.month, d.day);
}

// The counters of the filed session made wrong, outside the timing, so that the filing writes
// them again (a station's grading left them behind).
void spoil_counters(const std::string& folder) {
  sqlite3* db = nullptr;
  sqlite3_open_v2((folder + "/SESSION.DAT").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_busy_timeout(db, 10'000);
  const std::string sql = fmt::format("UPDATE SES SET DoneCount = 0 WHERE Date = {} AND Letter = 'A'", kFiledSession);
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  sqlite3_close_v2(db);
}

}  // namespace

int main(int argc, char** argv) {
  const Size size = take_size(argc, argv);
  const std::string cached = cached_folder("station", kStationFolderVersion, size.rows, [&](const std::string& f) { make_station_folder(f, size.rows); });
  const Copies copies("process-bench", cached);
  const std::string &koba_dir = copies.koba, &plain_dir = copies.plain, log = copies / "output.log";
  Figures figures("process_bench", size);

  // Start-up to the main menu.
  {
    std::vector<std::string> script = attach_nine();
    script.emplace_back(".schema");
    const std::string input = write_lines(copies / "open.sql", script);
    const Pairs p = run_pairs(size.pairs, [&] {
      KobaTerminal t(KOBA_BINARY, koba_dir);
      const double wall = t.started("Control-ESC to Exit");
      return Cost{wall, t.quit()};
    }, [&] { return run_process({"sqlite3", "-batch", "KOBA.CTL"}, plain_dir, log, input); });
    figures.ratio("start-up to the main menu, whole process", p, Time::Cpu, 1.5);
    figures.ratio("start-up to the main menu, whole process", p, Time::Wall, 0);
  }

  // The sort.
  {
    const Pairs history = run_pairs(size.pairs, [&] { return run_process({KOBASORT_BINARY, "HISTORY"}, koba_dir, log); },
                                    [&] { return run_process({"sqlite3", "VICTIMG.DAT", "VACUUM"}, plain_dir, log); });
    figures.ratio("kobasort HISTORY vs VACUUM of the history", history, Time::Wall, 1.3);
    std::vector<std::string> script = attach_nine();
    for (int i = 0; i < store::kFileCount; ++i) {
      script.push_back(fmt::format("VACUUM \"{}\";", store::layout_of(static_cast<store::FileId>(i)).file));
    }
    const std::string input = write_lines(copies / "vacuum.sql", script);
    const Pairs all = run_pairs(size.pairs, [&] { return run_process({KOBASORT_BINARY, "SORT"}, koba_dir, log); },
                                [&] { return run_process({"sqlite3", "-batch", "KOBA.CTL"}, plain_dir, log, input); });
    figures.ratio("kobasort SORT vs VACUUM of the nine files", all, Time::Wall, 1.3);
  }

  // The exchange commands.
  const std::string date = iso_date(kFiledSession), day = std::to_string(kFiledSession);
  const Pairs exported = run_pairs(size.pairs, [&] { return run_process({KOBA_BINARY, "-C", koba_dir, "export", date, "A"}, koba_dir, log); },
                                   [&] { return run_process({PLAIN_EXCHANGE_BINARY, "export", plain_dir, day}, plain_dir, log); });
  figures.ratio("koba export, whole command", exported, Time::Cpu, 1.3);
  const Pairs filed = run_pairs(size.pairs, [&] {
    spoil_counters(koba_dir);
    return run_process({KOBA_BINARY, "-C", koba_dir, "filing", date, "A"}, koba_dir, log);
  }, [&] {
    spoil_counters(plain_dir);
    return run_process({PLAIN_EXCHANGE_BINARY, "filing", plain_dir, day}, plain_dir, log);
  });
  figures.ratio("koba filing, whole command", filed, Time::Cpu, 1.3);
  {
    // The session file koba wrote, imported again under each free letter of its date in turn.
    const std::string file = platform::format_yymmdd(kFiledSession) + "A.KOB";
    std::filesystem::copy_file(koba_dir + "/" + file, plain_dir + "/" + file);
    static constexpr std::string_view kLetters = "BCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    if (size.pairs + 1 > static_cast<int>(kLetters.size())) {
      std::fprintf(stderr, "at most %zu pairs of imports\n", kLetters.size() - 1);
      return 2;
    }
    std::size_t koba_letter = 0, plain_letter = 0;
    const Pairs imported = run_pairs(size.pairs, [&] {
      const std::string letter(1, kLetters[koba_letter++]);
      return run_process({KOBA_BINARY, "-C", koba_dir, "import", file, "--letter", letter}, koba_dir, log);
    }, [&] {
      const std::string letter(1, kLetters[plain_letter++]);
      return run_process({PLAIN_EXCHANGE_BINARY, "import", plain_dir, file, day, letter}, plain_dir, log);
    });
    figures.ratio("koba import, whole command", imported, Time::Cpu, 1.3);
  }
  figures.print();
  return 0;
}
