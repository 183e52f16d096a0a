// The protocol every store follows over its SQL, whatever the database: record files read in
// short keyset steps with rows read ahead, each write in a transaction of its own or the
// caller's, holds and file locks as rows of a holds table taken with one statement (free, ours
// or stale) and waited for outside transactions only, and the registry of running stations with
// their heartbeat. A backend derives its store from ProtocolStore and supplies its dialect: the
// SQL of each statement kind, binding values and reading columns (Prepared), its connection, its
// transactions and its errors.
#pragma once
#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/clock.h"
#include "store/keyset.h"
#include "store/open_store.h"
#include "store/record_file.h"
#include "store/str.h"

namespace koba::store {

// A field's value as a statement takes it.
using Value = std::variant<std::int64_t, double, std::string>;

// The value of one entry of a field in a record image: text without its trailing blanks.
[[nodiscard]] Value field_value(const FieldDesc& f, const unsigned char* entry);
// The bytes one entry of a field takes in a record image.
[[nodiscard]] constexpr std::size_t entry_size(const FieldDesc& f) {
  switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::Memo: return TextEntry::size(f.width);
    case FieldKind::Byte: return 1;
    case FieldKind::Short: return 2;
    case FieldKind::Long: return 4;
    case FieldKind::Real: return 8;
    case FieldKind::Phone: return 8;
  }
  return 0;
}
// Whether a whole number read from a table fits a field of the kind (a Phone holds 11 digits).
[[nodiscard]] constexpr bool number_fits(FieldKind kind, std::int64_t v) {
  switch (kind) {
    case FieldKind::Byte: return v >= 0 && v <= 255;
    case FieldKind::Short: return v >= -32'768 && v <= 32'767;
    case FieldKind::Long: return v >= -2'147'483'648LL && v <= 2'147'483'647LL;
    case FieldKind::Phone: return v >= 0 && v <= 99'999'999'999LL;
    default: return true;
  }
}
// The misfit of one entry (column `entry` of field f) whose stored value is `stored`.
[[nodiscard]] Misfit misfit(const FieldDesc& f, int entry, std::string stored);

// Calls fn(field, entry number, bytes of the entry) for every field entry of a record, in the
// order of the table's columns.
template <class Fn>
void for_each_entry(const Layout& l, const void* record, Fn&& fn) {
  const auto* base = static_cast<const unsigned char*>(record);
  for (const auto& f : l.fields) {
    for (int e = 0; e < f.count; ++e) fn(f, e, base + f.offset + entry_size(f) * static_cast<std::size_t>(e));
  }
}

// The statements of a record file. Each is prepared the first time it runs and kept with the
// file; sequences are kept per key, direction and whether they start at an edge.
enum class Op : std::uint8_t {
  Step,       // the entry after (before) the place, and whether another follows: at most 2 rows
  StepAhead,  // the entries after (before) the place, as many as the bound limit
  More,       // whether an entry follows (precedes) the place
  Skip,       // the key values and record number of the entry the bound offset further on
  Get,        // the first record (lowest number) with the key values
  GetRecno,   // the record with the bound number
  Count,      // how many records the file holds
  Insert,     // a new record, numbered by the database
  InsertAs,   // a new record under the bound number
  Update,     // the record with the bound number, every column
  Delete,     // the record with the bound number
  DeleteAll,  // every record
  Duplicate,  // whether a record other than the bound one has the key values
  HoldKey,    // the hold of the first record with the key values: its number, when taken
  KeptCount,  // the record count kept with the file (no row when none is kept)
  AddToCount,  // the kept count set to 0 first when the bound flag is not 0, then the bound change added
};

struct StatementKind {
  Op op = Op::Count;
  int key = 0;  // the key of a sequence, Get or Duplicate; 0: record-number order
  keyset::Direction direction = keyset::Direction::Forward;
  bool edge = false;  // a sequence from the start or the end: no bounds
  std::size_t rows = 0;  // StepAhead, where the dialect writes its limit into the text: that limit
  friend auto operator<=>(const StatementKind&, const StatementKind&) = default;
};

// Binding order of each kind: a sequence binds the place's key values and record number (none
// from an edge), then the limit (StepAhead) or the offset (Skip); Get the key values; GetRecno,
// Delete the record number; Insert the record; InsertAs the number, then the record; Update the
// record, then its number; Duplicate the key values, then the record's own number; HoldKey the
// key values, then the station, the time and the oldest and newest a hold may be stamped with
// and still stand. (A StepAhead whose limit is in its text binds none.) AddToCount binds the
// flag, then the change. Read kinds
// return the record number in column 0 and the fields after it (Skip: the key's fields, then
// the number).
class Prepared {
 public:
  virtual ~Prepared() = default;
  // None when the statement can run; otherwise why it could not be prepared.
  [[nodiscard]] virtual Err ready() const = 0;
  virtual void bind(std::int64_t value) = 0;
  virtual void bind(const Value& value) = 0;
  // Every field entry of a record, in column order.
  virtual void bind_record(const Layout& l, const void* record) = 0;
  // Runs it; the first row of a read, if any, is then current. A write a unique key refuses:
  // DuplicateKey.
  [[nodiscard]] virtual Err run() = 0;
  [[nodiscard]] virtual bool row() const = 0;
  // Makes the next row current; past the last there is none.
  virtual void next_row() = 0;
  [[nodiscard]] virtual std::int64_t integer(int column) const = 0;
  [[nodiscard]] virtual Value value(int column) const = 0;
  // The current row's fields (the columns after the record number) into a record image; the
  // values that do not fit it are cut to their fields and added to `misfits`.
  virtual void read_record(const Layout& l, void* record, std::vector<Misfit>& misfits) const = 0;
  // The records an Update or Delete changed.
  [[nodiscard]] virtual long changed() const = 0;
  // The record number an Insert gave.
  [[nodiscard]] virtual RecNo inserted() const = 0;
  // Ends the run: rows and parameters let go, ready for the next.
  virtual void reset() = 0;
};

// Resets a statement when it goes out of scope, so that no read stays open while the program
// waits for a key.
class Use {
 public:
  explicit Use(Prepared& p) : p_(p) {}
  ~Use() { p_.reset(); }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  Prepared* operator->() const { return &p_; }

 private:
  Prepared& p_;
};

// What a dialect settles about the shared protocol.
struct DialectTraits {
  // A row read while a hold is taken may change before the hold stands: a held record is read
  // again once held (otherwise the read that found it keeps other writers out meanwhile).
  bool read_again_after_hold = false;
  // A file's prepared statements belong to its attachment and go when it closes; otherwise
  // they stay with the connection.
  bool statements_end_with_file = false;
  // How far in the future a hold may be stamped before it counts as stale.
  std::int64_t future_slack_ms = 0;
  // The limit of a StepAhead is written into its text (a power of two, one statement each)
  // rather than bound: a database that plans a statement once for every value it may be bound
  // to cannot plan a short keyset step for a limit it does not know.
  bool limit_in_text = false;
  // A held read by key takes the hold with a statement of the file's own (HoldKey) and reads
  // the record once held, together with it: otherwise it is read, held, then read again.
  bool hold_by_key = false;
  // An update of a record this station holds, read in the same transaction, that leaves the
  // record's unique keys as they were goes with the transaction's next round trip instead of
  // one of its own: the hold keeps other stations from the record, so nothing but the server
  // itself can refuse it, and that refusal is told by that round trip or refuses the commit.
  bool defer_held_updates = false;
  // The database changes a file's kept record count itself, in the statement that adds or
  // deletes (whatever program writes the file); otherwise the store does, just before each
  // transaction commits.
  bool counts_follow_writes = false;
  // An open transaction keeps every other station from writing, the holds included: a hold or
  // lock taken inside one (which ends with it) is only looked at, and stands when no other
  // station's hold or lock does; nothing is written to the holds for it.
  bool transactions_keep_others_out = false;
};

// The window of a hold taken or looked at now: a row stamped before `oldest` or after `newest`
// is stale.
struct HoldTimes {
  std::int64_t now = 0;
  std::int64_t oldest = 0;
  std::int64_t newest = 0;
};

class ProtocolRecordFile;

class ProtocolStore : public Store {
 public:
  ~ProtocolStore() override;
  ProtocolStore(const ProtocolStore&) = delete;
  ProtocolStore& operator=(const ProtocolStore&) = delete;

  [[nodiscard]] Err error() const override { return connect_error_; }
  Err connect_again() override;

  void bind(FileId file, void* buffer) override;
  using Store::bind;
  Err open(FileId file) override;
  void close(FileId file) override;
  RebuildResult rebuild(FileId file) override;
  [[nodiscard]] RecordFile& file(FileId file) override;
  [[nodiscard]] Err check_fully(FileId file) override;
  [[nodiscard]] PackResult pack(FileId file, Check check, Packing packing) override;

  Err begin() override;
  Err commit() override;
  void rollback() override;
  [[nodiscard]] bool in_transaction() const override { return depth_ > 0; }
  void set_hold_timeout(int ticks_times_ten) override;
  [[nodiscard]] Err last_error() const override { return last_error_; }
  [[nodiscard]] bool holding() const override;
  void heartbeat() override;
  [[nodiscard]] StationInfo last_holder() override;
  [[nodiscard]] Err working_session(WorkingSession* out) override;
  Err set_working_session(std::int64_t date, std::string_view letter) override;

  // --- used by the record files ---
  void note(Err e) { last_error_ = e; }
  // A record added (+1) or deleted (-1) in the open transaction, or every record deleted; the
  // file's kept count follows when the transaction commits.
  void count_change(FileId file, std::int64_t change) {
    if (!traits_.counts_follow_writes) count_changes_[static_cast<std::size_t>(file)].change += change;
  }
  void count_emptied(FileId file) {
    if (!traits_.counts_follow_writes) count_changes_[static_cast<std::size_t>(file)] = CountChange{0, true};
  }
  // What the open transaction changed in a file's count: emptied first (then `change` counts from
  // 0), and records added less those deleted.
  struct CountChange {
    std::int64_t change = 0;
    bool emptied = false;
    [[nodiscard]] bool any() const { return change != 0 || emptied; }
  };
  [[nodiscard]] const CountChange& count_changed(FileId file) const { return count_changes_[static_cast<std::size_t>(file)]; }
  // Sets the kept count of a reached file to the records it holds, in a transaction of its own
  // (outside any other). `wrong` (when given) is what a kept count said when it was wrong, else -1.
  Err mend_count(FileId file, std::int64_t* wrong = nullptr);
  [[nodiscard]] const DialectTraits& traits() const { return traits_; }
  [[nodiscard]] std::int64_t station() const { return station_; }
  // The window of a hold taken now.
  [[nodiscard]] HoldTimes hold_window() const { return hold_times(); }
  // Runs fn inside the current transaction, or in its own after waiting for another station's
  // lock on `file`; refused with LockedByOther while another running station has it locked.
  template <class Fn>
  Err write(FileId file, Fn&& fn);
  // Takes or refuses a hold on (file, recno); recno 0 is the file lock. `then` (a read, bound)
  // is run once the hold is taken, in the same round trip as the hold where the dialect can:
  // its rows are then current (none when the hold was refused).
  Err take_hold(FileId file, RecNo recno, Wait wait, Prepared* then = nullptr);
  // Whether a hold taken now is only looked at (see DialectTraits::transactions_keep_others_out).
  [[nodiscard]] bool holds_looked_at() const { return depth_ > 0 && traits_.transactions_keep_others_out; }
  // Inside such a transaction: None when no other running station holds (file, recno) or has the
  // file locked, else HeldByOther; the file counts as found writable for the transaction.
  Err look_at_hold(FileId file, RecNo recno);
  virtual void drop_hold(FileId file, RecNo recno) = 0;
  // Waits (outside a transaction only) until (file, recno) is not held by another running
  // station; see RecordFile::wait_free.
  Err wait_free(FileId file, RecNo recno);
  // A statement of a file's table, prepared.
  [[nodiscard]] virtual std::unique_ptr<Prepared> prepare(FileId file, const StatementKind& kind) = 0;
  // Runs an Update or Delete (bound) that must change a row, NotAvailable when it changes none;
  // with defer_held_updates it is only sent with the next round trip, and None returned.
  virtual Err run_changing(Prepared& s) {
    if (const Err e = s.run(); e != Err::None) return e;
    return s.changed() == 0 ? Err::NotAvailable : Err::None;
  }
  // Runs `first`, then `second`, in one round trip where the dialect can; stops at the first
  // failure.
  virtual Err run_together(Prepared& first, Prepared& second) {
    if (const Err e = first.run(); e != Err::None) return e;
    return second.run();
  }

 protected:
  ProtocolStore(std::string folder, platform::Clock& clock, StoreOptions options, DialectTraits traits);

  // --- the dialect ---
  // Connects (the control tables checked, this station registered) or says why not.
  virtual Err connect() = 0;
  virtual void disconnect() = 0;
  virtual Err start_transaction() = 0;
  virtual Err commit_transaction() = 0;
  virtual void rollback_transaction() = 0;
  // Inside a transaction, before its first write to a file: refused while another running
  // station has the file locked.
  virtual Err writable(FileId file) { return settle(file, 0, now()); }
  // Makes a closed file reachable for opening, checking or packing; leave() undoes it.
  virtual Err reach(FileId file) = 0;
  virtual void leave(FileId file) { (void)file; }
  // The table and its keys as the store defines them: None, WrongLayout, KeyFileMustBeRebuilt.
  virtual Err check_schema(FileId file) = 0;
  // Every record and key entry read and checked, where the database does not do so itself.
  virtual Err check_records(FileId file) {
    (void)file;
    return Err::None;
  }
  virtual RebuildResult rebuild_keys(FileId file) = 0;
  // The record count kept with a reached file (-1 when none is kept) and the records it holds.
  virtual Err counted(FileId file, std::int64_t* kept, std::int64_t* records) = 0;
  // Keeps n as a reached file's record count, making the place it is kept in when missing; inside
  // the caller's transaction.
  virtual Err keep_count(FileId file, std::int64_t n) = 0;
  // Gives the space of deleted records back, record numbers kept. A dialect whose database says
  // more than the error's text about a failure leaves its words in pack_why_.
  virtual Err vacuum(FileId file) = 0;
  // Whether packing the file would give space back (true when that cannot be told), and a read
  // of every page of a file that is not packed (Damaged when one cannot be read).
  virtual Err space_free(FileId file, bool* any) = 0;
  virtual Err read_through(FileId file) = 0;
  // One try at the hold: taken when the row is free, ours, or stale (and, for a record, the
  // file is not locked by another station).
  virtual Err try_hold(FileId file, RecNo recno, const HoldTimes& t, bool* taken) = 0;
  // The same, and the read `then` run right after it: a dialect whose statements travel to a
  // server sends both at once (the read's rows are then to be used only when the hold was
  // taken). By default the read runs on its own once the hold is taken.
  virtual Err try_hold_then(FileId file, RecNo recno, const HoldTimes& t, bool* taken, Prepared& then) {
    if (const Err e = try_hold(file, recno, t, taken); e != Err::None || !*taken) return e;
    return then.run();
  }
  // Stations (other than this one) whose hold on (file, recno) or lock of the file is not stale.
  virtual Err blockers(FileId file, RecNo recno, const HoldTimes& t, std::vector<std::int64_t>* ids) = 0;
  // Whether station `id` still runs; a station without a row has ended.
  virtual Err station_running(std::int64_t id, bool* yes) = 0;
  // Where station `id` runs (left empty when it has no row), for the operator.
  virtual Err station_info(std::int64_t id, StationInfo* info) {
    (void)id;
    (void)info;
    return Err::None;
  }
  // Removes an ended station's row and every hold and lock it left.
  virtual Err clear_station(std::int64_t id) = 0;
  // Stamps this station's row with `now` (bringing the row back when another station took
  // this one for ended); never waits and never connects.
  virtual Err send_heartbeat(std::int64_t now) = 0;
  // A named value of the control data (running stations' shared state): found or not.
  virtual Err control_value(const char* name, std::string* value, bool* found) = 0;
  // Sets it, inside the open transaction or as a statement of its own.
  virtual Err set_control_value(const char* name, const std::string& value) = 0;
  // The hold time-out changed: the waits for other stations' commits follow it.
  virtual void hold_timeout_changed() = 0;
  // The clock holds are stamped on.
  [[nodiscard]] virtual std::int64_t now() const { return clock_.now_ms(); }

  // Clears what ended stations left on (file, recno), then waits while a running station holds
  // it, until the clock reaches wait_until: None when free, else HeldByOther (recno > 0) or
  // LockedByOther.
  Err settle(FileId file, RecNo recno, std::int64_t wait_until);
  // The store is ending: the open transaction rolled back and every file closed, while the
  // connection still stands (the backend's destructor calls it before signing off).
  void end_files();
  // Tells the wait to StoreOptions::on_waiting: false when the operator stopped it.
  bool tell_waiting(const Waiting& w) const { return !options_.on_waiting || options_.on_waiting(w); }

  std::string folder_;
  platform::Clock& clock_;
  StoreOptions options_;
  Err connect_error_ = Err::None;
  Err last_error_ = Err::None;
  std::int64_t station_ = 0;
  std::int64_t started_ms_ = 0;
  std::int64_t last_heartbeat_ms_ = 0;
  std::int64_t hold_timeout_ms_ = 32'967;  // 60 x 10 ticks at 18.2 per second
  std::int64_t refused_by_ = 0;  // the station whose hold refused this station's last one
  std::string pack_why_;         // see vacuum()
  int depth_ = 0;
  bool wrote_ = false;  // the open transaction changed something
  bool packing_ = false;

 protected:
  [[nodiscard]] HoldTimes hold_times() const;
  // The kept counts follow the open transaction's changes (just before it commits).
  Err write_counts();
  void forget_counts() { count_changes_.fill(CountChange{}); }
  // The kept count of a reached file against the records it holds: KeyFileMustBeRebuilt when a
  // kept count differs.
  Err check_count(FileId file);

 private:
  DialectTraits traits_;
  unsigned writable_ = 0;  // files found not locked by another station in this transaction
  std::array<std::unique_ptr<ProtocolRecordFile>, kFileCount> files_;
  std::array<CountChange, kFileCount> count_changes_{};
};

}  // namespace koba::store
