/*
 * Checks and packs a group of data files, either through the separate sort program or in this
 * process, and tells the operator how it went. run_sort_program turns the program's output into a
 * SortReport line by line with read_sort_line, the counterpart of sort_line; pack_in_process fills
 * the same report from the store's results. Both close the group's files before the work and open
 * them again after it. SortReport::lines then puts the report into sentences, which log_text
 * joins.
 */
#include "frame/sorting.h"

#include <fmt/format.h>

#include "frame/startup.h"
#include "platform/formats.h"

namespace koba::frame {

using store::Err;
using store::FileId;

namespace {

// The lines of the sort program, as it writes them.
constexpr std::string_view kPrefix = "kobasort: ";
// These words are both written by sort_line and looked for by read_sort_line, so a change of
// wording must reach both programs together.
constexpr std::string_view kStarting = "checking and packing, file ";
constexpr std::string_view kRebuilt = "keys rebuilt";
constexpr std::string_view kSetAside = "records that repeat a unique key set aside in ";
constexpr std::string_view kFailed = "could not be done: ";
constexpr std::string_view kDone = " files checked and packed";
constexpr std::string_view kOf = " of ";

// What the operator is told.
constexpr std::string_view kChecking = "Checking and packing ";
constexpr std::string_view kCannotRun = "The sort program could not be run";
// What to do about a file that could not be done, by its error.
struct Remedy {
  Err error;
  std::string_view what_to_do;
};
// An error that is not listed here gets no advice.
constexpr Remedy kRemedies[] = {
    {Err::Damaged, "Restore it from the last backup."},
    {Err::NotADataFile, "Restore it from the last backup."},
    {Err::WrongLayout, "Restore it from the last backup."},
    {Err::FileNotFound, "Restore it from the last backup."},
    {Err::IoError, "Check the disk, then restore the file from the last backup."},
    {Err::DiskFull, "Make room on the disk and sort again."},
    {Err::Busy, "Sort again when the other stations are idle."},
    {Err::LockedByOther, "Sort again when the other stations are idle."},
    {Err::AccessDenied, "Sort at a login that may write the data folder."},
};

// The report carries an error only as its text, so the text is what is compared; the first match
// is taken.
std::string_view remedy_for(std::string_view why) {
  for (const Remedy& r : kRemedies) {
    if (store::error_text(r.error) == why) return r.what_to_do;
  }
  return {};
}

// substr stops at the end of s, so a text shorter than p is simply unequal.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// "n of N" at the start of `text`; false when it is not there.
bool read_n_of_n(std::string_view text, long& n, long& total, std::string_view& rest) {
  // From "3 of 9 files checked and packed", n is 3, total is 9 and rest is " files checked and
  // packed".
  const std::size_t of = text.find(kOf);
  if (of == std::string_view::npos) return false;
  std::size_t end = of + kOf.size();
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  // stol throws when there is no number or it is too large; either way the text is not an "n of
  // N".
  try {
    n = std::stol(std::string(text.substr(0, of)));
    total = std::stol(std::string(text.substr(of + kOf.size(), end - of - kOf.size())));
  } catch (const std::exception&) {
    return false;
  }
  rest = text.substr(end);
  return true;
}

}  // namespace

// The word is passed to the sort program on its command line, so it must be one that program
// knows.
std::string_view sort_group_word(SortGroup group) {
  switch (group) {
    case SortGroup::All: return "SORT";
    case SortGroup::Working: return "ACTIVE";
    case SortGroup::History: return "HISTORY";
  }
  return "SORT";
}

// The lists are static, so the reference returned stays good. pack_in_process works through the
// files in this order.
const std::vector<FileId>& sort_group_files(SortGroup group) {
  static const std::vector<FileId> all = {FileId::Victims,  FileId::Victimg, FileId::AttVe,
                                          FileId::Session,  FileId::Defaults, FileId::VeInfo,
                                          FileId::Location, FileId::VecList, FileId::ElemStat};
  static const std::vector<FileId> working = {FileId::Victims, FileId::AttVe};
  static const std::vector<FileId> history = {FileId::Victimg};
  switch (group) {
    case SortGroup::All: return all;
    case SortGroup::Working: return working;
    case SortGroup::History: return history;
  }
  return all;
}

// read_sort_line finds the end of the file's name by this ".DAT".
std::string sort_file_name(FileId id) { return std::string(store::layout_of(id).file) + ".DAT"; }

// The line comes without its newline, which the reader needs to see where it ends. For the third
// of nine files it reads "kobasort: X.DAT: checking and packing, file 3 of 9".
std::string sort_line(const SortLine& l) {
  const std::string file = l.file + ": ";
  switch (l.event) {
    case SortEvent::Starting: return fmt::format("{}{}{}{}{}{}", kPrefix, file, kStarting, l.count, kOf, l.total);
    case SortEvent::Rebuilt: return fmt::format("{}{}{}", kPrefix, file, kRebuilt);
    case SortEvent::SetAside: return fmt::format("{}{}{}{}: {}", kPrefix, file, kSetAside, l.text, l.count);
    case SortEvent::Failed: return fmt::format("{}{}{}{}", kPrefix, file, kFailed, l.text);
    case SortEvent::Done: return fmt::format("{}{}{}{}{}", kPrefix, l.count, kOf, l.total, kDone);
  }
  return {};
}

// Only a result of true makes `l` usable: a line given up halfway may have filled part of it.
bool read_sort_line(std::string_view text, SortLine& l) {
  if (!starts_with(text, kPrefix)) return false;
  text.remove_prefix(kPrefix.size());
  l = {};
  std::string_view rest;
  // Tried first, as the closing line is the one that names no file.
  if (read_n_of_n(text, l.count, l.total, rest) && rest == kDone) {
    l.event = SortEvent::Done;
    return true;
  }
  const std::size_t colon = text.find(".DAT: ");
  if (colon == std::string_view::npos) return false;
  // The name keeps its ".DAT", 4 characters; the 6 skipped below take in the colon and blank as
  // well.
  l.file = std::string(text.substr(0, colon + 4));
  text.remove_prefix(colon + 6);
  if (starts_with(text, kStarting)) {
    l.event = SortEvent::Starting;
    return read_n_of_n(text.substr(kStarting.size()), l.count, l.total, rest) && rest.empty();
  }
  if (text == kRebuilt) {
    l.event = SortEvent::Rebuilt;
    return true;
  }
  if (starts_with(text, kFailed)) {
    l.event = SortEvent::Failed;
    l.text = std::string(text.substr(kFailed.size()));
    return true;
  }
  if (starts_with(text, kSetAside)) {
    text.remove_prefix(kSetAside.size());
    // The count follows the last ": ", so the table's name may itself contain one.
    const std::size_t colon = text.rfind(": ");
    if (colon == std::string_view::npos) return false;
    l.event = SortEvent::SetAside;
    l.text = std::string(text.substr(0, colon));
    try {
      std::size_t used = 0;
      l.count = std::stol(std::string(text.substr(colon + 2)), &used);
      // The whole rest must be the number: "12x" uses 2 of 3 characters and is refused.
      return used == text.size() - colon - 2;
    } catch (const std::exception&) {
      return false;
    }
  }
  return false;
}

std::vector<std::string> SortReport::lines(bool all) const {
  std::vector<std::string> out;
  // When the program did not run properly, what it reported about single files is left out.
  if (!trouble.empty()) {
    out.push_back(std::string(kCannotRun) + ": " + trouble);
    return out;
  }
  // Without `all`, a run that went well gets no count, so the result is empty when there were no
  // rebuilt keys or repeated records either.
  if (all || !ok()) {
    out.push_back(fmt::format("Checked and packed {} of {} file{}.", packed, files, files == 1 ? "" : "s"));
  }
  if (!rebuilt.empty()) {
    std::string names;
    for (const std::string& f : rebuilt) names += (names.empty() ? "" : ", ") + f;
    out.push_back("Damaged keys were rebuilt: " + names + ".");
  }
  for (const SetAside& s : set_aside) {
    out.push_back(fmt::format("{}: {} record{} repeated a unique key; kept in table {} of {}.", s.file,
                              platform::format_count(s.records), s.records == 1 ? "" : "s", s.table, s.file));
  }
  for (const Failed& f : failed) {
    std::string line = f.file + " could not be done (" + f.why + ") and was left as it was.";
    if (const std::string_view remedy = remedy_for(f.why); !remedy.empty()) line += " " + std::string(remedy);
    out.push_back(line);
  }
  return out;
}

std::string SortReport::log_text() const {
  std::string text;
  for (const std::string& line : lines()) text += (text.empty() ? "" : " ") + line;
  return text;
}

SortReport run_sort_program(Program& p, SortGroup group, platform::Progress& progress) {
  SortReport r;
  const std::vector<FileId>& files = sort_group_files(group);
  r.files = static_cast<long>(files.size());
  progress.start(std::string(kChecking) + "the data files", r.files, "files");
  std::string pending;  // the start of a line not yet ended
  std::vector<std::string> others;
  // Output comes in pieces that may end in the middle of a line; the unfinished end waits in
  // `pending` for the next piece.
  auto take = [&](std::string_view piece) {
    pending.append(piece);
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      // A view into `pending`, good only until the erase at the end of this round; what is kept
      // from it is copied.
      const std::string_view text = std::string_view(pending).substr(0, end);
      SortLine l;
      if (!read_sort_line(text, l)) {
        // Lines that are not understood are kept, as they may be the only account of why the
        // program did not run.
        if (!text.empty()) others.emplace_back(starts_with(text, kPrefix) ? text.substr(kPrefix.size()) : text);
        continue;
      }
      switch (l.event) {
        case SortEvent::Starting:
          progress.doing(std::string(kChecking) + l.file);
          // Starting file 3 means that 2 are done; with 1 counted so far, this advances by 3 - 1 -
          // 1 = 1.
          progress.advance(l.count - 1 - progress.state().done);
          progress.draw();
          break;
        case SortEvent::Rebuilt: r.rebuilt.push_back(l.file); break;
        case SortEvent::SetAside: r.set_aside.push_back({l.file, l.text, l.count}); break;
        case SortEvent::Failed: r.failed.push_back({l.file, l.text}); break;
        case SortEvent::Done: r.packed = l.count; break;
      }
    }
  };
  // The sort program works on these same files, so this station lets go of them before it starts.
  for (FileId id : files) p.store.close(id);
  const platform::CommandRunner::Watched run =
      p.runner.run_watched(p.kobasort, {"--progress", std::string(sort_group_word(group))}, {}, take);
  // Ends a last line that came without a newline; if nothing is pending it makes an empty line,
  // which is passed over.
  take("\n");
  // Done whatever the outcome, since the station goes on working with these files.
  for (FileId id : files) open_file(p, id);
  blank_status_rows(p);  // opening a file names it on the last row
  // Brings the bar to its end even if the program's lines stopped short of the last file.
  progress.advance(r.files - progress.state().done);
  progress.draw();
  // Exit status 0: every file was done; 1: the files named could not be; anything else: the
  // program did not run as it should (it could not be started, or did not know its words).
  if (run.status == 0) {
    // The exit status decides here, so the count is right even if the closing line was not read.
    r.packed = r.files;
  } else if (run.status != 1 || r.failed.empty()) {
    // Exit status 1 with no file named comes here too, as it leaves nothing else to tell the
    // operator.
    std::string why;
    for (const std::string& o : others) why += (why.empty() ? "" : "; ") + o;
    // With no words from the program itself, its exit status has to serve as the reason.
    if (why.empty()) why = run.status < 0 ? "it did not end by itself" : fmt::format("it ended with exit status {}", run.status);
    r.trouble = why;
  }
  return r;
}

// Does the same work without the sort program. A file that fails is noted and the loop goes on to
// the next, so one failure does not keep the others from being packed.
SortReport pack_in_process(Program& p, SortGroup group, platform::Progress& progress) {
  SortReport r;
  const std::vector<FileId>& files = sort_group_files(group);
  r.files = static_cast<long>(files.size());
  progress.start(std::string(kChecking) + "the data files", r.files, "files");
  for (FileId id : files) p.store.close(id);
  for (FileId id : files) {
    const std::string name = sort_file_name(id);
    progress.doing(std::string(kChecking) + name);
    progress.draw();
    const store::PackResult done = p.store.pack(id, store::Check::AsNeeded, store::Packing::WhenSpaceFree);
    // Noted before the error is looked at, so a file can be listed as rebuilt and as failed at
    // once.
    if (done.keys_rebuilt) r.rebuilt.push_back(name);
    if (done.duplicates_set_aside > 0) {
      r.set_aside.push_back({name, std::string(store::layout_of(id).prefix) + "_DUPLICATES", done.duplicates_set_aside});
    }
    if (done.error != store::Err::None) {
      r.failed.push_back({name, std::string(store::error_text(done.error))});
    } else {
      ++r.packed;
    }
    // Failed files count as well: the bar shows files gone through, while `packed` counts those
    // that succeeded.
    progress.advance();
  }
  for (FileId id : files) open_file(p, id);
  blank_status_rows(p);  // opening a file names it on the last row
  progress.draw();
  return r;
}

}  // namespace koba::frame
