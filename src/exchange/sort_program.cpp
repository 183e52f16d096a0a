/*
 * Takes the sort program from its command line to its exit status: the options and the group word
 * are read, the word becomes a list of files, and these are packed one after another. The choice
 * of backend, the opening of the store and the control file are checked first, and a failure in
 * one of them ends the run before a file is packed. From then on a file that fails is named and
 * the rest are still done. Results go to standard output and failures to standard error, where the
 * progress line has to be cleared before other text is written.
 */
#include "exchange/sort_program.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "frame/sorting.h"
#include "platform/progress.h"
#include "platform/version.h"
#include "store/open_store.h"

namespace koba::exchange {

using store::FileId;

namespace {
// Said after a damaged control file is named.
constexpr const char* kControlAdvice =
    "no file was done: with no station running, start koba in the data folder, which sets it aside and makes it "
    "afresh";
}  // namespace

// The word must match exactly, capitals included: "sort" gives nothing, and the caller treats that
// as a usage error.
std::optional<std::vector<FileId>> sort_group(std::string_view name) {
  for (frame::SortGroup g : {frame::SortGroup::All, frame::SortGroup::Working, frame::SortGroup::History}) {
    if (name == frame::sort_group_word(g)) return frame::sort_group_files(g);
  }
  return std::nullopt;
}

int run_sort(const std::string& folder, const std::vector<FileId>& files, platform::Clock& clock,
             SortProgress progress, store::Check check) {
  // The folder's own files, or the database its settings name.
  const store::BackendChoice backend = store::choose_backend(folder);
  if (!backend.error.empty()) {
    std::fprintf(stderr, "kobasort: %s\n", backend.error.c_str());
    return 1;
  }
  const std::unique_ptr<store::Store> db = store::open_store(folder, clock, backend.options);
  // A failed opening is reported through the store's own error, so it is tested before the store
  // is used.
  if (db->error() != store::Err::None) {
    std::fprintf(stderr, "kobasort: %s\n", store::connection_failure(*db).c_str());
    return 1;
  }
  // The holds and file locks that keep stations off a file while it is packed are only as good
  // as the file they are kept in.
  if (const store::Err e = db->check_control(); e != store::Err::None) {
    std::fprintf(stderr, "kobasort: %s: %s; %s\n", store::kControlFileName, std::string(store::error_text(e)).c_str(),
                 kControlAdvice);
    return 1;
  }
  auto say = [](std::FILE* to, const frame::SortLine& line) { std::fprintf(to, "%s\n", frame::sort_line(line).c_str()); };
  const long total = static_cast<long>(files.size());
  // Declared before shown, which keeps its address: locals go in reverse order, so the line
  // outlives its user. In the other modes shown gets no line to draw on.
  platform::TerminalLine line(stderr, "kobasort");
  platform::Progress shown(clock, progress == SortProgress::Terminal ? &line : nullptr);
  shown.start("Checking and packing the data files", total, "files");
  long packed = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FileId id = files[i];
    const std::string name = frame::sort_file_name(id);
    // The count starts at 1, so the first of nine files is announced as 1 of 9.
    if (progress == SortProgress::Lines) say(stderr, {frame::SortEvent::Starting, name, static_cast<long>(i) + 1, total, {}});
    shown.doing("Checking and packing " + name);
    shown.draw();
    const store::PackResult r = db->pack(id, check);
    shown.advance();
    // What the file's results say goes on a line of its own, not after the progress.
    line.clear();
    if (r.keys_rebuilt) say(stdout, {frame::SortEvent::Rebuilt, name, 0, 0, {}});
    // A negative value means that the count was not mended. Zero is a real old count, for a file
    // that claimed to be empty, and is reported.
    if (r.count_mended_from >= 0) std::printf("kobasort: %s: record count mended (it said %ld)\n", name.c_str(), r.count_mended_from);
    if (r.duplicates_set_aside > 0) {
      say(stdout, {frame::SortEvent::SetAside, name, r.duplicates_set_aside, 0,
                   std::string(store::layout_of(id).prefix) + "_DUPLICATES"});
    }
    if (r.error != store::Err::None) {
      // Standard output is usually buffered when it goes to a file or pipe; without the flush,
      // results printed earlier could appear after this failure where both streams end up
      // together.
      std::fflush(stdout);
      // Why, in the database's words where they say more (a table this login may not pack).
      say(stderr, {frame::SortEvent::Failed, name, 0, 0, r.why.empty() ? std::string(store::error_text(r.error)) : r.why});
    } else {
      // Only files packed without an error are counted, so the last line and the exit status both
      // show a failure: 8 of 9 returns 1.
      ++packed;
    }
  }
  line.clear();
  say(stdout, {frame::SortEvent::Done, {}, packed, total, {}});
  return packed == total ? 0 : 1;
}

namespace {

// Written by hand, so a change to the options, the group words or the exit statuses in the code
// below has to be made here too.
constexpr const char* kHelp =
    "Usage: kobasort [--check] [--progress] SORT|ACTIVE|HISTORY\n"
    "Checks the data files of a group in the data folder (the current folder), rebuilds keys that are\n"
    "damaged and packs each file; every record keeps its record number, and stations running meanwhile\n"
    "go on working. Every record and key is read and checked first after an unclean end of the last\n"
    "run, or with --check. Says on standard output which keys were rebuilt, which records a unique key\n"
    "no longer allows were set aside (in the table <prefix>_DUPLICATES of their file) and, last, how\n"
    "many files were checked and packed; while standard error is a terminal, a line there shows the\n"
    "file at hand.\n"
    "\n"
    "  SORT        all nine data files\n"
    "  ACTIVE      the working files VICTIMS.DAT and ATTVE.DAT\n"
    "  HISTORY     the candidate history VICTIMG.DAT\n"
    "  --check     read and check every record and key of each file before packing it\n"
    "  --progress  write a line on standard error as each file is begun, also when it is not a\n"
    "              terminal (for a program that shows the progress itself)\n"
    "  -h, --help  show this help\n"
    "  --version   show the version of Koba and of this build\n"
    "\n"
    "Exit status: 0 when every file was done; 1 when a file could not be done (it is named on standard\n"
    "error and left as it was) or KOBA.CTL is damaged (no file is done); 2 for a usage error.\n";

}  // namespace

int sort_program_main(int argc, char** argv) {
  // The words are views of the argv texts and copy nothing. argc must be at least 1, as the
  // program's name is skipped.
  std::vector<std::string_view> words(argv + 1, argv + argc);
  const std::string_view first = words.empty() ? "" : words[0];
  // Help and version count only as the sole word: "--help SORT" falls through to the usage error
  // and returns 2.
  if (words.size() == 1 && (first == "--help" || first == "-h")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (words.size() == 1 && first == "--version") {
    std::puts(platform::version_text("kobasort").c_str());
    return 0;
  }
  // The default depends on where standard error goes; --progress below replaces it on a terminal
  // as well.
  SortProgress progress = ::isatty(STDERR_FILENO) != 0 ? SortProgress::Terminal : SortProgress::None;
  store::Check check = store::Check::AsNeeded;
  // The options come before the group, in any order.
  while (!words.empty() && (words[0] == "--progress" || words[0] == "--check")) {
    if (words[0] == "--progress") progress = SortProgress::Lines;
    if (words[0] == "--check") check = store::Check::Full;
    // Dropping the option brings the next word to the front, so that after the loop only the group
    // should be left.
    words.erase(words.begin());
  }
  // Exactly one word must remain. "--check SORT" leaves one; "SORT --check" leaves two, because
  // the loop stops at the first word that is not an option, and "--check" alone leaves none.
  const auto group = words.size() == 1 ? sort_group(words[0]) : std::nullopt;
  if (!group) {
    std::fprintf(stderr, "kobasort: give one of SORT, ACTIVE and HISTORY, in the data folder (kobasort --help tells more)\n");
    return 2;
  }
  platform::SystemClock clock;
  return run_sort(".", *group, clock, progress, check);
}

}  // namespace koba::exchange
