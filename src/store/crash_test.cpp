// Crash safety: a step that changes several files, interrupted at every write, sync, truncate
// and delete in turn, leaves the step wholly done or wholly undone and every file intact.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/fault_vfs.h"
#include "store/open_store.h"
#include "support/test_folder.h"
#include "support/store_support.h"

namespace koba::store {
namespace {

namespace fs = std::filesystem;

using testing::Fault;
using testing::FaultVfs;

// ---- the step under test: the working candidates move into the history, the session record
// is marked merged and the working files are emptied, all in one transaction ----

constexpr int kCandidates = 12;

struct Buffers {
  SessionRecord SES;
  CandidateRecord HAM, VIC;
  AttendRecord ATT;
  void bind(Store& db) {
    db.bind(FileId::Session, SES);
    db.bind(FileId::Victims, HAM);
    db.bind(FileId::Victimg, VIC);
    db.bind(FileId::AttVe, ATT);
  }
};

bool open_all(Store& db) {
  for (FileId id : {FileId::Session, FileId::Victims, FileId::Victimg, FileId::AttVe}) {
    if (db.open(id) != Err::None) return false;
  }
  return true;
}

// Candidates added after the twelve and deleted again, so that the working file has space to
// give back when it is packed.
constexpr int kDeleted = 40;

void make_before_state(const std::string& folder) {
  platform::FakeClock clock;
  const auto store = open_store(folder, clock);
  Store& db = *store;
  Buffers b;
  b.bind(db);
  ASSERT_TRUE(open_all(db));
  Transaction t(db);
  b.SES.Date = 71000;
  b.SES.Letter = "A";
  b.SES.Unmerged = 5;
  ASSERT_TRUE(db.file(FileId::Session).add());
  for (int i = 0; i < kCandidates; ++i) {
    b.HAM.SesDate = 71000;
    b.HAM.SesLetter = "A";
    // Added in reverse name order, so that a sort has something to do.
    const std::string n = std::to_string(10 + kCandidates - i);
    b.HAM.LastName = "CANDIDATE" + n;
    b.HAM.Notes = "notes of candidate " + n;
    ASSERT_TRUE(db.file(FileId::Victims).add());
  }
  for (int i = 0; i < kDeleted; ++i) {
    b.HAM.LastName = "DELETED";
    ASSERT_TRUE(db.file(FileId::Victims).add());
  }
  for (RecNo r = kCandidates + 1; r <= kCandidates + kDeleted; ++r) {
    ASSERT_TRUE(db.file(FileId::Victims).get_recno(r));
    ASSERT_TRUE(db.file(FileId::Victims).erase());
  }
  b.ATT.Call = "W1AW";
  b.ATT.Class = "Extra";
  ASSERT_TRUE(db.file(FileId::AttVe).add());
  ASSERT_EQ(t.commit(), Err::None);
}

// Returns true when the step committed.
bool merge_step(Store& db, Buffers& b) {
  Transaction t(db);
  if (!t.ok()) return false;
  // One record read from the working file and added to the history.
  CandidateRecord candidate;
  const BufferBinding from(db, FileId::Victims, candidate);
  const BufferBinding to(db, FileId::Victimg, candidate);
  RecordFile& ham = db.file(FileId::Victims);
  ham.set_physical();
  while (ham.next()) {
    if (!db.file(FileId::Victimg).add()) return false;
  }
  b.SES.Date = 71000;
  b.SES.Letter = "A";
  if (!db.file(FileId::Session).get(1)) return false;
  b.SES.Unmerged = 0;
  b.SES.VeCount = 1;
  if (!db.file(FileId::Session).put()) return false;
  if (!ham.erase_all() || !db.file(FileId::AttVe).erase_all()) return false;
  return t.commit() == Err::None;
}

enum class Outcome { Before, After, Broken };

// What a fresh station finds: the whole step, none of it, or something else.
Outcome inspect(const std::string& folder, std::string* why) {
  platform::FakeClock clock;
  const auto store = open_store(folder, clock);
  Store& db = *store;
  Buffers b;
  b.bind(db);
  for (FileId id : {FileId::Session, FileId::Victims, FileId::Victimg, FileId::AttVe}) {
    if (const Err e = db.check_fully(id); e != Err::None) {
      *why = std::string(layout_of(id).file) + ": " + std::string(error_text(e));
      return Outcome::Broken;
    }
  }
  if (!open_all(db)) {
    *why = "cannot open";
    return Outcome::Broken;
  }
  const long working = db.file(FileId::Victims).count();
  const long history = db.file(FileId::Victimg).count();
  const long examiners = db.file(FileId::AttVe).count();
  b.SES.Date = 71000;
  b.SES.Letter = "A";
  if (!db.file(FileId::Session).get(1)) {
    *why = "session record lost";
    return Outcome::Broken;
  }
  if (working == kCandidates && history == 0 && examiners == 1 && b.SES.Unmerged == 5) return Outcome::Before;
  if (working == 0 && history == kCandidates && examiners == 0 && b.SES.Unmerged == 0) {
    // Every memo arrived with its record.
    RecordFile& vic = db.file(FileId::Victimg);
    vic.set_physical();
    while (vic.next()) {
      if (b.VIC.Notes.trimmed() != "notes of candidate " + std::string(b.VIC.LastName.trimmed().substr(9))) {
        *why = "memo lost";
        return Outcome::Broken;
      }
    }
    return Outcome::After;
  }
  *why = "working " + std::to_string(working) + ", history " + std::to_string(history) + ", examiners " +
         std::to_string(examiners) + ", unmerged " + std::to_string(b.SES.Unmerged);
  return Outcome::Broken;
}

void copy_folder(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) fs::copy_file(e.path(), fs::path(to) / e.path().filename());
}

// Where the folder is opened after the step was cut off: where it ran, moved elsewhere, or
// copied elsewhere (the original opened first, which ends its step there).
enum class Place { Same, Moved, Copied };

// Runs `step` in a child process over a copy of the before-state, failing its K-th I/O call,
// for K = 1, 2, ... until the step runs through; after each run `inspect` must find the files
// intact and the step wholly done or wholly undone, in each folder that is opened.
template <class Step, class Inspect>
void sweep(Fault fault, Step step, Inspect inspect, Place place = Place::Same) {
  TestFolder before;
  make_before_state(before.path());
  TestFolder work(false);
  TestFolder elsewhere(false);
  bool completed = false;
  int afters = 0, befores = 0;
  for (long k = 1; k < 5000 && !completed; ++k) {
    copy_folder(before.path(), work.path());
    const pid_t child = fork();
    if (child == 0) {
      FaultVfs fv;
      platform::FakeClock clock;
      int code = 3;
      {
        const auto store = open_store(work.path(), clock, StoreOptions{fv.name()});
        Store& db = *store;
        Buffers b;
        b.bind(db);
        if (db.error() == Err::None) {
          fv.arm(k, fault);
          step(db, b);
          code = fv.armed() ? 2 : 0;  // 2: the step ended before its K-th I/O call
        }
      }
      _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    completed = WEXITSTATUS(status) == 2;
    std::vector<std::string> opened = {work.path()};
    if (place != Place::Same) {
      copy_folder(work.path(), elsewhere.path());
      if (place == Place::Moved) fs::remove_all(work.path());
      opened = place == Place::Moved ? std::vector{elsewhere.path()} : std::vector{work.path(), elsewhere.path()};
    }
    std::vector<Outcome> found;
    for (const std::string& folder : opened) {
      std::string why;
      found.push_back(inspect(folder, &why));
      ASSERT_NE(found.back(), Outcome::Broken) << "failing I/O call " << k << ", " << folder << ": " << why;
    }
    // Nothing of the cut-off step is left beside the files once a station has started again.
    for (const std::string& folder : opened) {
      {
        platform::FakeClock clock;
        ASSERT_EQ(open_store(folder, clock)->error(), Err::None);
      }
      for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        const bool ours = name == kControlFileName || name == std::string(kControlFileName) + "-journal" ||
                          e.path().extension() == ".DAT";
        EXPECT_TRUE(ours) << "failing I/O call " << k << " left " << name;
      }
    }
    // A copy and its original tell the same story.
    ASSERT_EQ(found.front(), found.back()) << "failing I/O call " << k;
    (found.front() == Outcome::After ? afters : befores)++;
  }
  EXPECT_TRUE(completed) << "the sweep never reached the end of the step";
  EXPECT_GT(afters, 0);
  EXPECT_GT(befores, 0);
}

void merge(Store& db, Buffers& b) {
  if (open_all(db)) merge_step(db, b);
}

// The pack of the working candidates (what the sort program does): before and after hold the
// same records under the same record numbers with their memos; after, the deleted candidates'
// space is given back.
void pack_working(Store& db, Buffers&) { (void)db.pack(FileId::Victims); }

Outcome inspect_packed(const std::string& folder, std::string* why) {
  platform::FakeClock clock;
  const auto store = open_store(folder, clock);
  Store& db = *store;
  Buffers b;
  b.bind(db);
  if (const Err e = db.check_fully(FileId::Victims); e != Err::None) {
    *why = std::string(error_text(e));
    return Outcome::Broken;
  }
  if (db.open(FileId::Victims) != Err::None) return Outcome::Broken;
  RecordFile& ham = db.file(FileId::Victims);
  if (ham.count() != kCandidates) {
    *why = "records lost";
    return Outcome::Broken;
  }
  for (RecNo r = 1; r <= kCandidates; ++r) {
    const std::string n = std::to_string(10 + kCandidates - (r - 1));
    if (!ham.get_recno(r) || b.HAM.LastName.trimmed() != "CANDIDATE" + n ||
        b.HAM.Notes.trimmed() != "notes of candidate " + n) {
      *why = "record " + std::to_string(r) + " changed";
      return Outcome::Broken;
    }
  }
  db.close(FileId::Victims);
  const long free = free_pages(data_file_path(folder, FileId::Victims));
  if (free < 0) {
    *why = "cannot read the file's free pages";
    return Outcome::Broken;
  }
  return free == 0 ? Outcome::After : Outcome::Before;
}

TEST(CrashSafety, MultiFileStepInterruptedAtEveryIoCall) { sweep(Fault::Crash, merge, inspect); }
TEST(CrashSafety, MultiFileStepFailingAtEveryIoCall) { sweep(Fault::IoError, merge, inspect); }
// The folder taken elsewhere (a USB stick, another machine) after a crash in the middle of the
// step, or copied there while the original stays.
TEST(CrashSafety, MultiFileStepInterruptedAndMoved) { sweep(Fault::Crash, merge, inspect, Place::Moved); }
TEST(CrashSafety, MultiFileStepInterruptedAndCopied) { sweep(Fault::Crash, merge, inspect, Place::Copied); }
TEST(CrashSafety, PackInterruptedAtEveryIoCall) { sweep(Fault::Crash, pack_working, inspect_packed); }

}  // namespace
}  // namespace koba::store
