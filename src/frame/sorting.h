// The sort program (kobasort) as the program runs it on a group of the data files: before a
// recount, after a purge, around a merge and for " Sort Database Files ". This station's handles
// on the group are closed while it runs and opened again afterwards; the program reports each
// file as it starts on it (asked for with --progress), which moves the caller's progress, and
// what it found comes back as a SortReport for the caller to show and log: the files checked and
// packed, keys rebuilt, records set aside as repeating a unique key (and the table that keeps
// them), a file it could not do and why, or that it could not be run at all.
//
// The lines the sort program writes are made here too (sort_line()), so that what it writes and
// what is read back cannot drift apart.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "frame/program.h"
#include "platform/progress.h"

namespace koba::frame {

enum class SortGroup : std::uint8_t {
  All,      // SORT: the nine files
  Working,  // ACTIVE: VICTIMS.DAT and ATTVE.DAT
  History,  // HISTORY: VICTIMG.DAT
};
// The group's word on the sort program's command line, and its files in the order they are
// done (and closed and opened again).
[[nodiscard]] std::string_view sort_group_word(SortGroup group);
[[nodiscard]] const std::vector<store::FileId>& sort_group_files(SortGroup group);

struct SortReport {
  std::string trouble;  // the run as a whole failed (could not be run, no connection): why
  long files = 0;       // the files of the group
  long packed = 0;      // checked and packed
  std::vector<std::string> rebuilt;  // files whose keys were rebuilt
  struct SetAside {
    std::string file, table;
    long records = 0;
  };
  std::vector<SetAside> set_aside;
  struct Failed {
    std::string file, why;
  };
  std::vector<Failed> failed;  // files that could not be done (left as they were)

  // Every file done, nothing rebuilt or set aside.
  [[nodiscard]] bool clean() const { return ok() && rebuilt.empty() && set_aside.empty(); }
  // Every file done.
  [[nodiscard]] bool ok() const { return trouble.empty() && failed.empty() && packed == files; }
  // What the operator is told, a sentence each: the count first (with `all`, also when all is
  // well), then what was rebuilt, set aside or could not be done, with what to do about it.
  [[nodiscard]] std::vector<std::string> lines(bool all = true) const;
  // The same in one line, for the log.
  [[nodiscard]] std::string log_text() const;
};

// Runs the sort program on the group (see above). The caller has made sure that no write is
// open. `progress` gets one stage, the files of the group.
[[nodiscard]] SortReport run_sort_program(Program& p, SortGroup group, platform::Progress& progress);
// The same done by this station's own store, without starting a process: for small groups (the
// working files around a merge), where starting the sort program would cost more than the work.
[[nodiscard]] SortReport pack_in_process(Program& p, SortGroup group, platform::Progress& progress);

// The lines the sort program writes, and reading them back.
enum class SortEvent : std::uint8_t { Starting, Rebuilt, SetAside, Failed, Done };
struct SortLine {
  SortEvent event = SortEvent::Done;
  std::string file;  // NAME.DAT (Done: none)
  long count = 0;    // SetAside: records; Starting: the file's place in the group (1, 2, ...); Done: files packed
  long total = 0;    // Starting, Done: the files of the group
  std::string text;  // SetAside: the table; Failed: why
};
[[nodiscard]] std::string sort_line(const SortLine& line);
// A file as the lines name it: NAME.DAT.
[[nodiscard]] std::string sort_file_name(store::FileId id);
// A line of the sort program read back; false for a line it does not write.
[[nodiscard]] bool read_sort_line(std::string_view text, SortLine& line);

}  // namespace koba::frame
