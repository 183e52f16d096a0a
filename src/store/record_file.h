// The record-file services: every operation the program needs of its keyed, shared store.
//
// A Store is one station's connection to the data folder. Each of the nine files has a
// RecordFile bound to a record buffer owned by the caller; operations move data between that
// buffer and the file. Every operation leaves an error code and text (error() / error_text(),
// Err::None on success) on its file and as the store's last error. Keys are numbered from 1
// (KEY1) as in the data model. Nothing here throws but for a broken invariant.
//
// Sequences: a file is read in the order of one of its keys (key values, then record number
// among equal values) or in physical order (record number). set() positions, next() and
// previous() read the following or preceding record into the buffer.
//
// Holds and waiting: nothing inside a transaction ever sleeps. Inside one, a record held or a
// file locked by another running station is refused at once (HeldByOther, LockedByOther); the
// caller rolls back, waits with wait_free() and tries again. Outside a transaction, a single
// write waits for another station's file lock before it begins. A hold or lock is taken over
// when it is stale (older than the hold time-out, or stamped in the future) or when the station
// that took it is no longer running; waiting notices a station that ended at once.
//
// Stores are made by open_store() (store/open_store.h) and used only through this interface.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "store/errors.h"
#include "store/layout.h"
#include "store/records.h"

namespace koba::store {

using RecNo = std::int64_t;  // record number; 0 = none

enum class Wait : std::uint8_t { Yes, No };

// A stored value that does not fit the field of the record it is read into (text longer than
// the field, a number out of the field's range): a data set written by another tool, or tables
// changed by hand, may hold them. The record's buffer gets the value cut to the field.
struct Misfit {
  std::string field;   // the field's column ("LastName", "Elements_4")
  std::string stored;  // the value as it is stored
  std::string why;     // "is 31 characters long; the field holds 20", "is out of the field's range"
};

// The answer of a duplicate test. A test that could not be made is Failed, never No: the file's
// error() says why.
struct Duplicate {
  enum Answer : std::uint8_t { No, Yes, Failed };
  Answer answer = No;
  constexpr Duplicate(Answer a) : answer(a) {}  // NOLINT: Duplicate::Yes reads as an answer
  friend constexpr bool operator==(Duplicate, Duplicate) = default;
};

class RecordFile {
 public:
  virtual ~RecordFile() = default;

  [[nodiscard]] virtual FileId id() const = 0;
  [[nodiscard]] virtual const Layout& layout() const = 0;
  [[nodiscard]] virtual void* buffer() const = 0;
  [[nodiscard]] virtual bool is_open() const = 0;

  // Reads the first record (lowest record number) whose key fields equal those in the buffer.
  // None: false, RecordNotFound (35), buffer unchanged.
  virtual bool get(int key) = 0;
  // Reads record number n. None: false, RecordNotFound.
  virtual bool get_recno(RecNo n) = 0;
  // The record number of the record last read or added (0 when none).
  [[nodiscard]] virtual RecNo recno() const = 0;
  // The values of the record last read that did not fit it (see Misfit); empty when it was read
  // whole.
  [[nodiscard]] virtual const std::vector<Misfit>& misfits() const = 0;

  // Positions before the first entry of key not less than the key fields in the buffer; next()
  // then reads that entry, previous() the last entry not greater than them.
  virtual void set(int key) = 0;
  // Positions at record `at` among the entries equal to the key fields in the buffer: next() and
  // previous() both read that record when it exists.
  virtual void set(int key, RecNo at) = 0;
  // Positions at the start of physical order (record number order).
  virtual void set_physical() = 0;
  // Reads the following / preceding record of the sequence. At the end: false, NotAvailable (33).
  virtual bool next() = 0;
  virtual bool previous() = 0;
  // True when no record follows (eof) or precedes (bof) the position: once the last record has
  // been read, and at once for an empty file.
  [[nodiscard]] virtual bool eof() = 0;
  [[nodiscard]] virtual bool bof() = 0;
  // Moves the position n records forward (n > 0) or back (n < 0) without reading them; stops at
  // either end.
  virtual void skip(long n) = 0;
  // A hint, given after set(): the run of next() or previous() that follows is expected to read
  // about n records (a session's candidates, by the session's count). A store may read that many
  // ahead at once; nothing else changes.
  virtual void expect(long n) { (void)n; }

  // The number of records in the file.
  [[nodiscard]] virtual long count() = 0;

  // Adds the buffer as a new record; it becomes the record last read. A duplicate of a unique
  // key: false, DuplicateKey (40), nothing written.
  virtual bool add() = 0;
  // Adds the buffer as record number n (copying a data set keeps every record's number); later
  // adds number after the highest. n taken already, or a duplicate of a unique key: false,
  // DuplicateKey, nothing written.
  virtual bool add_as(RecNo n) = 0;
  // Writes the buffer over the record last read (releasing a hold on it). Gone meanwhile:
  // false, NotAvailable. Duplicate of a unique key: false, DuplicateKey.
  virtual bool put() = 0;
  // Deletes the record last read (releasing a hold on it).
  virtual bool erase() = 0;
  // Deletes every record of the file.
  virtual bool erase_all() = 0;

  // The next read (get, get_recno, next, previous) holds the record it returns, so that no other
  // station can hold it. A record held by another running station (or in a file it locked) is
  // refused with HeldByOther: at once inside a transaction or with Wait::No; otherwise
  // (Wait::Yes) after waiting as wait_free() does. A refused read fails, the buffer unchanged.
  virtual void hold(Wait wait = Wait::Yes) = 0;
  // Releases this station's hold on the record last read, if any.
  virtual void release() = 0;
  // Locks the whole file against other stations' locks, holds and writes; refused like hold()
  // (false, LockedByOther). unlock() ends it.
  virtual bool lock(Wait wait = Wait::Yes) = 0;
  virtual void unlock() = 0;
  // Waits until record `r` (0: the file lock) is not held by another running station: free,
  // released, stale, or its station ended. Returns None, or HeldByOther / LockedByOther when
  // it is still held after twice the hold time-out. Inside a transaction it never waits: it
  // answers at once. Call it after rolling back a step refused with HeldByOther or
  // LockedByOther, then begin the step again.
  [[nodiscard]] virtual Err wait_free(RecNo r) = 0;

  // Duplicate::Yes when the buffer's values of unique key `key` belong to another record than
  // `self` (the record being edited; 0 for a new one); a record is no duplicate of itself, and
  // a key that allows duplicates never has one. Failed when the test could not be made.
  [[nodiscard]] virtual Duplicate duplicate(int key, RecNo self) = 0;
  // The same over every unique key: Yes at the first duplicate, Failed at the first failure.
  [[nodiscard]] virtual Duplicate duplicate_any(RecNo self) = 0;

  // Clears the buffer (memo included) to blanks and zeros, or to the lowest or highest values.
  void clear(Fill fill = Fill::Blank) { clear_record(layout(), buffer(), fill); }

  [[nodiscard]] virtual Err error() const = 0;
  [[nodiscard]] std::string_view error_text() const { return store::error_text(error()); }
};

// Outcome of rebuilding a file's keys.
struct RebuildResult {
  Err error = Err::None;
  // Records that a unique key no longer allowed: moved out of the file into the table
  // <prefix>_DUPLICATES of the same data file (nothing is lost), counted here.
  long duplicates_set_aside = 0;
};

// How much of a file packing reads beforehand. AsNeeded: the records and keys are read in full
// only after an unclean end of the last run, or when the pack itself fails on a damaged file or a
// repeated unique key (packing rebuilds every key from the records, so it finds what a check
// would); Full: always, before packing.
enum class Check : std::uint8_t { AsNeeded, Full };

// Whether packing rewrites a file that has no space to give back. Always: the sort program, asked
// to pack. WhenSpaceFree: such a file is only read through, every page as a pack would read it
// (a damaged one is found just the same, and then checked in full), and stays as it is: the
// merge's check of the working files, mostly filled again into the space the last merge freed.
enum class Packing : std::uint8_t { Always, WhenSpaceFree };

// Outcome of packing a file (what the sort program does to each file of its group).
struct PackResult {
  Err error = Err::None;
  bool checked_fully = false;     // every record and key was read and checked
  bool rewritten = false;         // packed (not only read through: Packing::WhenSpaceFree)
  bool keys_rebuilt = false;      // the check found damaged or missing keys and rebuilt them
  long duplicates_set_aside = 0;  // as in RebuildResult
  long count_mended_from = -1;    // the record count kept with the file was wrong: what it said
  // Why the file was not packed, in the database's terms, where its words say more than the
  // error's text (the owner of a table that this login may not pack).
  std::string why;
};

// Another station running on the data folder.
struct StationInfo {
  std::string host;
  std::int64_t pid = 0;
  std::int64_t started_ms = 0;  // when it connected, on the store's clock
};

struct OtherStations {
  Err error = Err::None;  // when not None, `stations` is not to be relied on
  std::vector<StationInfo> stations;
};

// What became of a commit whose answer was lost with the database connection (WriteInDoubt).
enum class CommitDoubt : std::uint8_t {
  None,        // no commit is in doubt
  Unresolved,  // it cannot be told yet (the server cannot be reached)
  Landed,      // it was committed after all
  NotLanded,   // it was not: nothing of the step was written
  Unknown,     // the server can no longer tell; it is given up
};

class Store {
 public:
  virtual ~Store() = default;

  // The connection's error: None once the store is connected to its data folder. Anything else
  // means no file can be opened. NotAControlFile: the control file is damaged or not ours (see
  // remake_control()); AccessDenied: the folder or the control file cannot be written.
  [[nodiscard]] virtual Err error() const = 0;
  // True when a station that used this folder ended without closing (its holds were cleared),
  // or when the control file was made afresh: opening then checks every file fully.
  [[nodiscard]] virtual bool previous_run_unclean() const = 0;
  // Where the data set is, in a few words for the operator ("files in /srv/koba",
  // "PostgreSQL db.example.org/koba"); never a password.
  [[nodiscard]] virtual std::string description() const = 0;
  // The database's own words on why no connection could be made or why it was lost, for the
  // command line once the screen is given back; for a folder, why a step cut off elsewhere
  // cannot be undone (MovedMidStep), else empty.
  [[nodiscard]] virtual std::string connection_message() const { return {}; }
  // The same in a few words for a box: the server's reason ("password authentication failed
  // for user "koba"", "permission denied for schema public"); empty when there is none.
  [[nodiscard]] virtual std::string connection_reason() const { return {}; }
  // What the operator should be told once about the connection made (a server on another host
  // that is not verified), one line each; none when all is well.
  [[nodiscard]] virtual std::vector<std::string> connection_warning() const { return {}; }
  // With MovedMidStep: where the folder was when its step was cut off.
  [[nodiscard]] virtual std::string moved_from() const { return {}; }
  // Sets aside a control file reported as NotAControlFile (renamed, never deleted) and makes
  // it afresh, connecting again; returns the new error(). Changes nothing (StoreError) when the
  // control file was not reported bad.
  virtual Err remake_control() = 0;
  // Connects again after error() reported that no connection could be made (a server that was
  // down, a folder that was not there yet); returns the new error(). Does nothing (None) once
  // connected.
  virtual Err connect_again() = 0;

  // Reads every page of what running stations share (a folder's control file) and checks it:
  // None, or NotAControlFile when it is damaged. A database's control tables are the server's to
  // keep whole: None.
  [[nodiscard]] virtual Err check_control() { return Err::None; }

  // Binds the record buffer of a file: the buffer its reads fill and its writes take. A file is
  // bound before it is opened, and may be bound to another buffer between two operations (see
  // BufferBinding below); its position, holds and error stay the file's.
  virtual void bind(FileId file, void* buffer) = 0;
  template <class Record>
  void bind(FileId file, Record& buffer) {
    static_assert(std::is_standard_layout_v<Record>);
    if (is_record_of<Record>(file)) bind(file, static_cast<void*>(&buffer));
  }

  // Opens a data file shared for reading and writing. Never creates it: a missing file is
  // FileNotFound (2). Damaged or missing keys: KeyFileMustBeRebuilt (46), the file stays closed.
  // A file that is not a data file: NotADataFile or WrongLayout; the file is left unchanged.
  // A file that cannot be written (read-only, another owner, a read-only folder): AccessDenied.
  // After a clean end of the last run only the layout and the keys' definitions are checked;
  // otherwise (previous_run_unclean()) every record and key is checked too.
  virtual Err open(FileId file) = 0;
  virtual void close(FileId file) = 0;
  // Rebuilds all keys of a closed file from its records (see RebuildResult).
  virtual RebuildResult rebuild(FileId file) = 0;
  [[nodiscard]] virtual RecordFile& file(FileId file) = 0;

  // Full check of a closed file's records and keys: None, KeyFileMustBeRebuilt or Damaged (or
  // the errors of open()). The file stays closed.
  [[nodiscard]] virtual Err check_fully(FileId file) = 0;
  // Packs a closed file (the space of deleted records given back), keeping every record, record
  // number, memo and key, after checking it as `check` says; keys found damaged or missing are
  // rebuilt from the records first (duplicates set aside), and the record count kept with the
  // file is checked and mended. Runs under the file lock (waiting for another station's lock
  // first); an interrupted pack loses nothing, each of its steps (rebuilding the keys, packing)
  // landing wholly or not at all. A file whose records are damaged is left unchanged (Damaged).
  // The file stays closed. `packing` says whether a file with no space to give back is rewritten.
  [[nodiscard]] virtual PackResult pack(FileId file, Check check = Check::AsNeeded,
                                        Packing packing = Packing::Always) = 0;

  // Transactions: everything between begin() and commit() lands wholly or not at all, across
  // files. Nested begin()/commit() pairs join the outermost one. rollback() undoes the whole
  // outermost transaction.
  virtual Err begin() = 0;
  virtual Err commit() = 0;
  virtual void rollback() = 0;
  [[nodiscard]] virtual bool in_transaction() const = 0;

  // The hold time-out in timer ticks of 1/18.2 second, times 10: 60 is about 33 seconds. A
  // write waits for another station's commit at least this long before it reports Busy.
  virtual void set_hold_timeout(int ticks_times_ten) = 0;

  // The session the working files belong to, kept with what running stations share (so that
  // every station knows it while those files are empty): its date (0: none) and letter. Nothing
  // (`kept` false) when none is kept, as with a control file made afresh: the working files'
  // records then tell.
  struct WorkingSession {
    bool kept = false;
    std::int64_t date = 0;
    std::string letter;
  };
  [[nodiscard]] virtual Err working_session(WorkingSession* out) = 0;
  // Keeps it (date 0: none), inside the open transaction, or as a write of its own outside one.
  virtual Err set_working_session(std::int64_t date, std::string_view letter) = 0;

  // The stations other than this one running on the data folder now.
  [[nodiscard]] virtual OtherStations other_stations() = 0;
  // True while this station holds a record or has a file locked.
  [[nodiscard]] virtual bool holding() const = 0;
  // Tells other stations this one is still running. Cheap: call it as often as once a second;
  // it writes only every ten seconds, never waits, and does nothing inside a transaction.
  virtual void heartbeat() = 0;

  // A commit whose answer was lost with the connection is looked up as soon as the station is
  // connected again, and no step begins before it is (begin() reports WriteInDoubt meanwhile).
  [[nodiscard]] virtual bool commit_in_doubt() const { return false; }
  // Looks it up now, connecting again when need be (and waiting as any operation does), and
  // tells what became of it: Landed, NotLanded or Unknown once (the call that tells it clears
  // it), Unresolved while it cannot be told; None when no commit is in doubt. Outside a
  // transaction only.
  virtual CommitDoubt settle_commit_doubt() { return CommitDoubt::None; }
  // The station whose hold or lock refused this station's last hold or lock (host empty when
  // none did, or it cannot be told).
  [[nodiscard]] virtual StationInfo last_holder() { return {}; }

  // The error of the last file operation of any file.
  [[nodiscard]] virtual Err last_error() const = 0;
  [[nodiscard]] std::string_view last_error_text() const { return error_text(last_error()); }
};

// Binds a file to a buffer of the caller's for as long as it lives, then back to the buffer the
// file had: a step or a look through a file works on a record of its own and leaves the buffer
// that others keep (the program's current session, a form's record) as it was. Bindings nest,
// the inner one ending first. A buffer of another record type than the file's is a broken
// invariant (std::logic_error).
class BufferBinding {
 public:
  template <class Record>
  BufferBinding(Store& store, FileId file, Record& buffer)
      : store_(store), file_(file), previous_(store.file(file).buffer()) {
    static_assert(std::is_standard_layout_v<Record>);
    if (!is_record_of<Record>(file)) throw std::logic_error("a buffer of another record type bound to a file");
    store.bind(file, static_cast<void*>(&buffer));
  }
  BufferBinding(const BufferBinding&) = delete;
  BufferBinding& operator=(const BufferBinding&) = delete;
  ~BufferBinding() { store_.bind(file_, previous_); }

 private:
  Store& store_;
  FileId file_;
  void* previous_;
};

// A record of the caller's own with the file bound to it while it lives (a BufferBinding). Give
// it the scope of the look or the step alone: whatever runs while it lives (a form, a list) reads
// and writes the file through it.
template <class Record>
class OwnRecord {
 public:
  OwnRecord(Store& store, FileId id) : file(store.file(id)), binding_(store, id, record) {}
  Record record{};
  RecordFile& file;

 private:
  BufferBinding binding_;
};

// Commits on commit(); rolls back when it goes out of scope uncommitted.
class Transaction {
 public:
  explicit Transaction(Store& store) : store_(store), error_(store.begin()) {}
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (!done_ && error_ == Err::None) store_.rollback();
  }
  [[nodiscard]] bool ok() const { return error_ == Err::None; }
  [[nodiscard]] Err commit() {
    if (error_ != Err::None) return error_;
    done_ = true;
    return store_.commit();
  }

 private:
  Store& store_;
  Err error_;
  bool done_ = false;
};

}  // namespace koba::store
