/*
 * Puts a layer between SQLite and the platform's default VFS that can make one chosen write, sync,
 * truncate or delete fail. SQLite calls the static functions here through two method tables; each
 * finds its FaultVfs, from the file header or from pAppData, and forwards to the real VFS. The
 * four calls that change the disk first ask hit(), which counts them and decides whether the armed
 * fault is due. Connections must open by this VFS's name after construction and close before its
 * destruction.
 */
#include "support/fault_vfs.h"

#include <unistd.h>

#include <numeric>

namespace koba::store::testing {

namespace {

// A file of the fault VFS: our header, then the real VFS's file object.
struct FaultFile {
  // Must stay the first member: SQLite holds only a sqlite3_file pointer, and as_fault casts it
  // back to the whole header.
  sqlite3_file base;
  FaultVfs* owner;
  // The real file object starts right behind this header, in the extra room that szOsFile asks
  // SQLite to allocate.
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

FaultFile* as_fault(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f); }
sqlite3_file* real_of(sqlite3_file* f) { return as_fault(f)->real(); }

int f_close(sqlite3_file* f) {
  sqlite3_file* r = real_of(f);
  return r->pMethods != nullptr ? r->pMethods->xClose(r) : SQLITE_OK;
}
int f_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
  return real_of(f)->pMethods->xRead(real_of(f), buf, n, off);
}
// The fault is decided before forwarding, so a failed write leaves the file untouched rather than
// partly written.
int f_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
  if (as_fault(f)->owner->hit(IoCall::Write)) return SQLITE_IOERR_WRITE;
  return real_of(f)->pMethods->xWrite(real_of(f), buf, n, off);
}
int f_truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (as_fault(f)->owner->hit(IoCall::Truncate)) return SQLITE_IOERR_TRUNCATE;
  return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
int f_sync(sqlite3_file* f, int flags) {
  if (as_fault(f)->owner->hit(IoCall::Sync)) return SQLITE_IOERR_FSYNC;
  return real_of(f)->pMethods->xSync(real_of(f), flags);
}
int f_size(sqlite3_file* f, sqlite3_int64* size) { return real_of(f)->pMethods->xFileSize(real_of(f), size); }
int f_lock(sqlite3_file* f, int l) { return real_of(f)->pMethods->xLock(real_of(f), l); }
int f_unlock(sqlite3_file* f, int l) { return real_of(f)->pMethods->xUnlock(real_of(f), l); }
int f_reserved(sqlite3_file* f, int* out) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out); }
int f_control(sqlite3_file* f, int op, void* arg) { return real_of(f)->pMethods->xFileControl(real_of(f), op, arg); }
int f_sector(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int f_device(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }

// Version 1 methods: no shared memory and no memory mapping, which a rollback journal needs
// neither of.
const sqlite3_io_methods kFaultMethods = {
    1, f_close, f_read, f_write, f_truncate, f_sync, f_size, f_lock, f_unlock, f_reserved,
    f_control, f_sector, f_device, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

FaultVfs* owner_of(sqlite3_vfs* v) { return static_cast<FaultVfs*>(v->pAppData); }

int v_open(sqlite3_vfs* v, const char* name, sqlite3_file* f, int flags, int* out_flags) {
  FaultVfs* owner = owner_of(v);
  FaultFile* ff = as_fault(f);
  ff->owner = owner;
  // SQLite calls xClose after a failed open if pMethods is set, so ours is set only once the real
  // VFS has set its own.
  ff->base.pMethods = nullptr;
  const int rc = owner->real()->xOpen(owner->real(), name, ff->real(), flags, out_flags);
  if (ff->real()->pMethods != nullptr) ff->base.pMethods = &kFaultMethods;
  return rc;
}
int v_delete(sqlite3_vfs* v, const char* name, int sync) {
  if (owner_of(v)->hit(IoCall::Delete)) return SQLITE_IOERR_DELETE;
  return owner_of(v)->real()->xDelete(owner_of(v)->real(), name, sync);
}
int v_access(sqlite3_vfs* v, const char* name, int flags, int* out) {
  return owner_of(v)->real()->xAccess(owner_of(v)->real(), name, flags, out);
}
int v_fullname(sqlite3_vfs* v, const char* name, int n, char* out) {
  return owner_of(v)->real()->xFullPathname(owner_of(v)->real(), name, n, out);
}
int v_random(sqlite3_vfs* v, int n, char* out) { return owner_of(v)->real()->xRandomness(owner_of(v)->real(), n, out); }
int v_sleep(sqlite3_vfs* v, int us) { return owner_of(v)->real()->xSleep(owner_of(v)->real(), us); }
int v_time(sqlite3_vfs* v, double* out) { return owner_of(v)->real()->xCurrentTime(owner_of(v)->real(), out); }
int v_error(sqlite3_vfs* v, int n, char* out) { return owner_of(v)->real()->xGetLastError(owner_of(v)->real(), n, out); }

}  // namespace

FaultVfs::FaultVfs(std::string name) : name_(std::move(name)) {
  real_ = sqlite3_vfs_find(nullptr);
  vfs_.iVersion = 1;
  // SQLite allocates this many bytes per open file: our header plus the real VFS's object.
  vfs_.szOsFile = static_cast<int>(sizeof(FaultFile)) + real_->szOsFile;
  vfs_.mxPathname = real_->mxPathname;
  vfs_.zName = name_.c_str();
  vfs_.pAppData = this;
  vfs_.xOpen = v_open;
  vfs_.xDelete = v_delete;
  vfs_.xAccess = v_access;
  vfs_.xFullPathname = v_fullname;
  vfs_.xRandomness = v_random;
  vfs_.xSleep = v_sleep;
  vfs_.xCurrentTime = v_time;
  vfs_.xGetLastError = v_error;
  // SQLite keeps this pointer, and zName points into name_, so the object must stay in place while
  // registered. The 0 leaves the default VFS as it was.
  sqlite3_vfs_register(&vfs_, 0);
}

FaultVfs::~FaultVfs() { sqlite3_vfs_unregister(&vfs_); }

void FaultVfs::arm(long k, Fault fault) {
  countdown_ = k;
  fault_ = fault;
  any_kind_ = true;
  fired_ = false;
}

// The general arm must run first, since it sets any_kind_ back to true.
void FaultVfs::arm(long k, Fault fault, IoCall only) {
  arm(k, fault);
  any_kind_ = false;
  only_ = only;
}

long FaultVfs::calls() const { return std::accumulate(counts_.begin(), counts_.end(), 0L); }

// Counts each call, armed or not, then steps the countdown for matching kinds. With k = 3, two
// matching calls take it to 2 and 1 and pass; the third reaches 0 and faults. At 0 later calls
// pass, so each arming faults once.
bool FaultVfs::hit(IoCall kind) {
  ++counts_[static_cast<std::size_t>(kind)];
  if (countdown_ <= 0 || (!any_kind_ && kind != only_)) return false;
  if (--countdown_ > 0) return false;
  // Ends the process before the real call, with no destructors run, so SQLite can't roll back or
  // tidy its journal.
  if (fault_ == Fault::Crash) _exit(0);
  fired_ = true;
  return true;
}

}  // namespace koba::store::testing
