// The record-file services: every operation the program needs of its keyed, shared store.
//
// A Store is one station's connection to the data folder. Each of the nine files has a
// RecordFile bound to a record buffer owned by the caller; operations move data between that
// buffer and the file. Every operation leaves an error code and text (error() / error_text(),
// Err::None on success) on its file and as the store's last error. Keys are numbered from 1
// (KEY1) as in the data model. Nothing here throws.
//
// Sequences: a file is read in the order of one of its keys (key values, then record number
// among equal values) or in physical order (record number). set() positions, next() and
// previous() read the following or preceding record into the buffer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "store/errors.h"
#include "store/layout.h"
#include "store/records.h"

namespace koba::store {

using RecNo = std::int64_t;  // record number; 0 = none

enum class Wait : std::uint8_t { Yes, No };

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

  // The number of records in the file.
  [[nodiscard]] virtual long count() = 0;

  // Adds the buffer as a new record; it becomes the record last read. A duplicate of a unique
  // key: false, DuplicateKey (40), nothing written.
  virtual bool add() = 0;
  // Writes the buffer over the record last read (releasing a hold on it). Gone meanwhile:
  // false, NotAvailable. Duplicate of a unique key: false, DuplicateKey.
  virtual bool put() = 0;
  // Deletes the record last read (releasing a hold on it).
  virtual bool erase() = 0;
  // Deletes every record of the file.
  virtual bool erase_all() = 0;

  // The next read (get, get_recno, next, previous) holds the record it returns, so that no other
  // station can hold it. A record held by another station is waited for until that hold is older
  // than the hold time-out, then taken over as stale (Wait::Yes), or refused at once with
  // HeldByOther (Wait::No): the read then fails and the buffer is unchanged.
  virtual void hold(Wait wait = Wait::Yes) = 0;
  // Releases this station's hold on the record last read, if any.
  virtual void release() = 0;
  // Locks the whole file against other stations' locks, holds and writes (waiting like hold());
  // unlock() ends it. Refused: false, LockedByOther.
  virtual bool lock(Wait wait = Wait::Yes) = 0;
  virtual void unlock() = 0;

  // True when the buffer's values of unique key `key` belong to another record than `self`
  // (the record being edited; 0 for a new one). A record is no duplicate of itself.
  [[nodiscard]] virtual bool duplicate(int key, RecNo self) = 0;
  // Any unique key.
  [[nodiscard]] virtual bool duplicate_any(RecNo self) = 0;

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

class Store {
 public:
  virtual ~Store() = default;

  // Binds the record buffer of a file; must be done before opening it.
  virtual void bind(FileId file, void* buffer) = 0;
  template <class Record>
  void bind(FileId file, Record& buffer) {
    static_assert(std::is_standard_layout_v<Record>);
    if (is_record_of<Record>(file)) bind(file, static_cast<void*>(&buffer));
  }

  // Opens a data file shared for reading and writing. Never creates it: a missing file is
  // FileNotFound (2). Damaged or missing keys: KeyFileMustBeRebuilt (46), the file stays closed.
  // A file that is not a data file: NotADataFile or WrongLayout; the file is left unchanged.
  virtual Err open(FileId file) = 0;
  virtual void close(FileId file) = 0;
  // Rebuilds all keys of a closed file from its records (see RebuildResult).
  virtual RebuildResult rebuild(FileId file) = 0;
  [[nodiscard]] virtual RecordFile& file(FileId file) = 0;

  // Transactions: everything between begin() and commit() lands wholly or not at all, across
  // files. Nested begin()/commit() pairs join the outermost one. rollback() undoes the whole
  // outermost transaction.
  virtual Err begin() = 0;
  virtual Err commit() = 0;
  virtual void rollback() = 0;
  [[nodiscard]] virtual bool in_transaction() const = 0;

  // The hold time-out in timer ticks of 1/18.2 second, times 10: 60 is about 33 seconds.
  virtual void set_hold_timeout(int ticks_times_ten) = 0;

  // The error of the last file operation of any file.
  [[nodiscard]] virtual Err last_error() const = 0;
  [[nodiscard]] std::string_view last_error_text() const { return error_text(last_error()); }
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
