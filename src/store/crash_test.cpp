// Crash safety: a step that changes several files, interrupted at every write, sync, truncate
// and delete in turn, leaves the step wholly done or wholly undone and every file intact.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <filesystem>

#include <gtest/gtest.h>

#include "store/sqlite_store.h"
#include "support/test_folder.h"

namespace koba::store {
namespace {

namespace fs = std::filesystem;

// ---- a thin VFS over the default one that counts I/O calls and fails at the K-th ----

enum class Fault { Crash, IoError };

struct FaultVfs {
  sqlite3_vfs vfs{};
  sqlite3_vfs* real = nullptr;
  long countdown = 0;  // the call that reaches 0 fails
  Fault fault = Fault::Crash;
  long calls = 0;
  // True when this call is the one to fail; a crash ends the process here.
  bool hit() {
    ++calls;
    if (countdown <= 0 || --countdown > 0) return false;
    if (fault == Fault::Crash) _exit(0);
    return true;
  }
};

struct FaultFile {
  sqlite3_file base;
  FaultVfs* owner;
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

FaultFile* as_fault(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f); }

int f_close(sqlite3_file* f) {
  sqlite3_file* r = as_fault(f)->real();
  return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int f_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
  sqlite3_file* r = as_fault(f)->real();
  return r->pMethods->xRead(r, buf, n, off);
}
int f_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
  if (as_fault(f)->owner->hit()) return SQLITE_IOERR_WRITE;
  sqlite3_file* r = as_fault(f)->real();
  return r->pMethods->xWrite(r, buf, n, off);
}
int f_truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (as_fault(f)->owner->hit()) return SQLITE_IOERR_TRUNCATE;
  sqlite3_file* r = as_fault(f)->real();
  return r->pMethods->xTruncate(r, size);
}
int f_sync(sqlite3_file* f, int flags) {
  if (as_fault(f)->owner->hit()) return SQLITE_IOERR_FSYNC;
  sqlite3_file* r = as_fault(f)->real();
  return r->pMethods->xSync(r, flags);
}
int f_size(sqlite3_file* f, sqlite3_int64* size) {
  sqlite3_file* r = as_fault(f)->real();
  return r->pMethods->xFileSize(r, size);
}
int f_lock(sqlite3_file* f, int l) {
  sqlite3_file* r = as_fault(f)->real();
  return r->pMethods->xLock(r, l);
}
int f_unlock(sqlite3_file* f, int l) {
  sqlite3_file* r = as_fault(f)->real();
  return r->pMethods->xUnlock(r, l);
}
int f_reserved(sqlite3_file* f, int* out) {
  sqlite3_file* r = as_fault(f)->real();
  return r->pMethods->xCheckReservedLock(r, out);
}
int f_control(sqlite3_file* f, int op, void* arg) {
  sqlite3_file* r = as_fault(f)->real();
  return r->pMethods->xFileControl(r, op, arg);
}
int f_sector(sqlite3_file* f) {
  sqlite3_file* r = as_fault(f)->real();
  return r->pMethods->xSectorSize(r);
}
int f_device(sqlite3_file* f) {
  sqlite3_file* r = as_fault(f)->real();
  return r->pMethods->xDeviceCharacteristics(r);
}

const sqlite3_io_methods kFaultMethods = {
    1, f_close, f_read, f_write, f_truncate, f_sync, f_size, f_lock, f_unlock, f_reserved,
    f_control, f_sector, f_device, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

FaultVfs* owner_of(sqlite3_vfs* v) { return static_cast<FaultVfs*>(v->pAppData); }

int v_open(sqlite3_vfs* v, const char* name, sqlite3_file* f, int flags, int* out_flags) {
  FaultVfs* owner = owner_of(v);
  auto* ff = as_fault(f);
  ff->owner = owner;
  ff->base.pMethods = nullptr;
  const int rc = owner->real->xOpen(owner->real, name, ff->real(), flags, out_flags);
  if (ff->real()->pMethods != nullptr) ff->base.pMethods = &kFaultMethods;
  return rc;
}
int v_delete(sqlite3_vfs* v, const char* name, int sync) {
  if (owner_of(v)->hit()) return SQLITE_IOERR_DELETE;
  return owner_of(v)->real->xDelete(owner_of(v)->real, name, sync);
}
int v_access(sqlite3_vfs* v, const char* name, int flags, int* out) {
  return owner_of(v)->real->xAccess(owner_of(v)->real, name, flags, out);
}
int v_fullname(sqlite3_vfs* v, const char* name, int n, char* out) {
  return owner_of(v)->real->xFullPathname(owner_of(v)->real, name, n, out);
}
int v_random(sqlite3_vfs* v, int n, char* out) { return owner_of(v)->real->xRandomness(owner_of(v)->real, n, out); }
int v_sleep(sqlite3_vfs* v, int us) { return owner_of(v)->real->xSleep(owner_of(v)->real, us); }
int v_time(sqlite3_vfs* v, double* out) { return owner_of(v)->real->xCurrentTime(owner_of(v)->real, out); }
int v_error(sqlite3_vfs* v, int n, char* out) { return owner_of(v)->real->xGetLastError(owner_of(v)->real, n, out); }

void install(FaultVfs& fv) {
  fv.real = sqlite3_vfs_find(nullptr);
  fv.vfs.iVersion = 1;
  fv.vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + fv.real->szOsFile;
  fv.vfs.mxPathname = fv.real->mxPathname;
  fv.vfs.zName = "koba-fault";
  fv.vfs.pAppData = &fv;
  fv.vfs.xOpen = v_open;
  fv.vfs.xDelete = v_delete;
  fv.vfs.xAccess = v_access;
  fv.vfs.xFullPathname = v_fullname;
  fv.vfs.xRandomness = v_random;
  fv.vfs.xSleep = v_sleep;
  fv.vfs.xCurrentTime = v_time;
  fv.vfs.xGetLastError = v_error;
  sqlite3_vfs_register(&fv.vfs, 0);
}

// ---- the step under test: the working candidates move into the history, the session record
// is marked merged and the working files are emptied, all in one transaction ----

constexpr int kCandidates = 12;

struct Buffers {
  SessionRecord SES;
  CandidateRecord HAM, VIC;
  AttendRecord ATT;
  void bind(SqliteStore& db) {
    db.bind(FileId::Session, SES);
    db.bind(FileId::Victims, HAM);
    db.bind(FileId::Victimg, VIC);
    db.bind(FileId::AttVe, ATT);
  }
};

bool open_all(SqliteStore& db) {
  for (FileId id : {FileId::Session, FileId::Victims, FileId::Victimg, FileId::AttVe}) {
    if (db.open(id) != Err::None) return false;
  }
  return true;
}

void make_before_state(const std::string& folder) {
  platform::FakeClock clock;
  SqliteStore db(folder, clock);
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
  b.ATT.Call = "W1AW";
  b.ATT.Class = "Extra";
  ASSERT_TRUE(db.file(FileId::AttVe).add());
  ASSERT_EQ(t.commit(), Err::None);
}

// Returns true when the step committed.
bool merge_step(SqliteStore& db, Buffers& b) {
  Transaction t(db);
  if (!t.ok()) return false;
  RecordFile& ham = db.file(FileId::Victims);
  ham.set_physical();
  while (ham.next()) {
    b.VIC = b.HAM;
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
  SqliteStore db(folder, clock);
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

// Runs `step` in a child process over a copy of the before-state, failing its K-th I/O call,
// for K = 1, 2, ... until the step runs through; after each run `inspect` must find the files
// intact and the step wholly done or wholly undone.
template <class Step, class Inspect>
void sweep(Fault fault, Step step, Inspect inspect) {
  TestFolder before;
  make_before_state(before.path());
  TestFolder work(false);
  bool completed = false;
  int afters = 0, befores = 0;
  for (long k = 1; k < 5000 && !completed; ++k) {
    copy_folder(before.path(), work.path());
    const pid_t child = fork();
    if (child == 0) {
      FaultVfs fv;
      install(fv);
      platform::FakeClock clock;
      int code = 3;
      {
        SqliteStore db(work.path(), clock, StoreOptions{"koba-fault", 1000});
        Buffers b;
        b.bind(db);
        if (db.error() == Err::None) {
          fv.countdown = k;
          fv.fault = fault;
          step(db, b);
          code = fv.countdown > 0 ? 2 : 0;  // 2: the step ended before its K-th I/O call
        }
      }
      _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    completed = WEXITSTATUS(status) == 2;
    std::string why;
    const Outcome o = inspect(work.path(), &why);
    ASSERT_NE(o, Outcome::Broken) << "failing I/O call " << k << ": " << why;
    (o == Outcome::After ? afters : befores)++;
  }
  EXPECT_TRUE(completed) << "the sweep never reached the end of the step";
  EXPECT_GT(afters, 0);
  EXPECT_GT(befores, 0);
}

void merge(SqliteStore& db, Buffers& b) {
  if (open_all(db)) merge_step(db, b);
}

// The sort of the working candidates: before and after hold the same records and memos; after,
// they stand in last-name order.
void sort_working(SqliteStore& db, Buffers&) { db.sort_and_pack(FileId::Victims); }

Outcome inspect_sorted(const std::string& folder, std::string* why) {
  platform::FakeClock clock;
  SqliteStore db(folder, clock);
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
  std::vector<std::string> names;
  ham.set_physical();
  while (ham.next()) {
    const std::string name(b.HAM.LastName.trimmed());
    if (b.HAM.Notes.trimmed() != "notes of candidate " + name.substr(9)) {
      *why = "memo parted from its record";
      return Outcome::Broken;
    }
    names.push_back(name);
  }
  return std::is_sorted(names.begin(), names.end()) ? Outcome::After : Outcome::Before;
}

TEST(CrashSafety, MultiFileStepInterruptedAtEveryIoCall) { sweep(Fault::Crash, merge, inspect); }
TEST(CrashSafety, MultiFileStepFailingAtEveryIoCall) { sweep(Fault::IoError, merge, inspect); }
TEST(CrashSafety, SortInterruptedAtEveryIoCall) { sweep(Fault::Crash, sort_working, inspect_sorted); }

}  // namespace
}  // namespace koba::store
