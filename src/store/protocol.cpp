#include "store/protocol.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>

namespace koba::store {

Misfit misfit(const FieldDesc& f, int entry, std::string stored) {
  std::string field = f.name;
  if (f.count > 1) field += "_" + std::to_string(entry + 1);
  std::string why = "is out of the field's range";
  if (f.kind == FieldKind::Text || f.kind == FieldKind::Memo) {
    // Counted in characters where every one is a byte; otherwise in the bytes the field counts.
    const bool plain = std::all_of(stored.begin(), stored.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    why = "is " + std::to_string(stored.size()) + (plain ? " characters" : " bytes") + " long; the field holds " +
          std::to_string(f.width);
  }
  return Misfit{std::move(field), std::move(stored), std::move(why)};
}

Value field_value(const FieldDesc& f, const unsigned char* p) {
  switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::Memo: return std::string(TextEntry::text(p));
    case FieldKind::Byte: return static_cast<std::int64_t>(*p);
    case FieldKind::Short: {
      std::int16_t v;
      std::memcpy(&v, p, sizeof v);
      return static_cast<std::int64_t>(v);
    }
    case FieldKind::Long: {
      std::int32_t v;
      std::memcpy(&v, p, sizeof v);
      return static_cast<std::int64_t>(v);
    }
    case FieldKind::Real: {
      double v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case FieldKind::Phone: {
      std::int64_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
  }
  return std::int64_t{0};
}

// ============================================================================================
// One data file of one station: its file, layout and buffer, whether it is open, the current
// record, the place of its sequence with the rows read ahead, and its holds and lock. A hold or
// lock taken inside a transaction lasts as long as the transaction: at its commit it is given up
// (in the transaction), and a rollback has taken its row back already.

class ProtocolRecordFile final : public RecordFile {
 public:
  ProtocolRecordFile(ProtocolStore& store, FileId id) : store_(store), id_(id), layout_(layout_of(id)) {}

  [[nodiscard]] FileId id() const override { return id_; }
  [[nodiscard]] const Layout& layout() const override { return layout_; }
  [[nodiscard]] void* buffer() const override { return buffer_; }
  [[nodiscard]] bool is_open() const override { return open_; }
  void set_buffer(void* b) { buffer_ = b; }
  [[nodiscard]] RecNo recno() const override { return current_; }
  [[nodiscard]] const std::vector<Misfit>& misfits() const override { return misfits_; }
  [[nodiscard]] Err error() const override { return error_; }

  void opened() {
    open_ = true;
    current_ = 0;
    set_physical();
  }
  void closed() {
    drop_ahead();
    release();
    unlock();
    if (store_.traits().statements_end_with_file) statements_.clear();
    open_ = false;
    current_ = 0;
  }
  // This station holds a record of the file or has it locked.
  [[nodiscard]] bool holding() const { return held_ != 0 || locked_; }
  // The store's transaction is about to commit.
  void transaction_ending() {
    if (held_ != 0 && hold_in_transaction_) release();
    if (locked_ && lock_in_transaction_) unlock();
  }
  void transaction_rolled_back() {
    if (hold_in_transaction_) held_ = 0, hold_looked_ = false;
    if (lock_in_transaction_) locked_ = false, lock_looked_ = false;
    hold_in_transaction_ = lock_in_transaction_ = false;
  }

  bool get(int key) override;
  bool get_recno(RecNo n) override;
  void set(int key) override;
  void set(int key, RecNo at) override;
  void set_physical() override;
  bool next() override { return step(Direction::Forward); }
  bool previous() override { return step(Direction::Back); }
  [[nodiscard]] bool eof() override { return !more(Direction::Forward); }
  [[nodiscard]] bool bof() override { return !more(Direction::Back); }
  void skip(long n) override;
  void expect(long n) override { expected_ = static_cast<std::size_t>(std::clamp<long>(n, 0, static_cast<long>(kMostExpected))); }
  [[nodiscard]] long count() override;
  bool add() override { return insert(0); }
  bool add_as(RecNo n) override { return insert(n); }
  bool put() override;
  bool erase() override;
  bool erase_all() override;
  void hold(Wait wait) override {
    drop_ahead();
    hold_next_ = true;
    hold_wait_ = wait;
  }
  void release() override;
  bool lock(Wait wait) override;
  void unlock() override;
  [[nodiscard]] Err wait_free(RecNo r) override;
  [[nodiscard]] Duplicate duplicate(int key, RecNo self) override;
  [[nodiscard]] Duplicate duplicate_any(RecNo self) override;

  // The kept count follows what the open transaction changed (see ProtocolStore::write_counts).
  Err write_count(const ProtocolStore::CountChange& change);

 private:
  using Direction = keyset::Direction;
  using Edge = keyset::Edge;
  using Cursor = keyset::Cursor<Value>;

  bool fail(Err e) {
    error_ = e;
    store_.note(e);
    return false;
  }
  bool succeed() {
    error_ = Err::None;
    store_.note(Err::None);
    return true;
  }
  // A read that found nothing, or failed: the hold it was to take is not taken.
  bool fail_read(Err e) {
    hold_next_ = false;
    return fail(e);
  }

  Prepared& statement(Op op, int key = 0);
  Prepared& sequence(Op op, Direction d) {
    return statement(StatementKind{op, cursor_.key, d, cursor_.edge != Edge::None});
  }
  Prepared& statement(const StatementKind& kind);
  void bind_cursor(Prepared& s, Direction d) const;
  void bind_key(Prepared& s, int key) const;
  [[nodiscard]] std::vector<Value> key_values(int key) const {
    return key_values_of(key, static_cast<const unsigned char*>(buffer_));
  }
  [[nodiscard]] std::vector<Value> key_values_of(int key, const unsigned char* record) const;
  bool step(Direction d);
  bool more(Direction d);
  bool insert(RecNo at);
  // Deletes record r (0: every record) with `s`; a record already gone is NotAvailable.
  bool remove(Prepared& s, RecNo r);
  // Takes the hold asked for on record r, running `then` once it is taken (see take_hold()).
  Err hold_first(RecNo r, Prepared* then = nullptr);
  // Takes the hold asked for on record r and reads the record as it stands once held, in one
  // go where the dialect can: None, RecordNotFound (gone meanwhile), or the error.
  Err hold_and_read(RecNo r);
  // A held read by key with the dialect's HoldKey: Read (held and read), Failed (the file's
  // error set), or Elsewhere when the ordinary way must tell (held by another station).
  enum class Held : std::uint8_t { Read, Failed, Elsewhere };
  Held hold_by_key(int key);
  // Reads into the buffer the current row of `s`, taking the hold asked for first; a dialect
  // that reads a held record again does so by its number.
  Err accept_row(Prepared& s);
  // Reads record r into the buffer: None, RecordNotFound, or the error.
  Err read_recno(RecNo r);
  // The record just read while held, kept to tell whether an update leaves its unique keys.
  void keep_held_image();
  [[nodiscard]] bool unique_keys_kept() const;
  void read_row(const Prepared& s) {
    misfits_.clear();
    s.read_record(layout_, buffer_, misfits_);
    current_ = s.integer(0);
  }

  ProtocolStore& store_;
  FileId id_;
  const Layout& layout_;
  void* buffer_ = nullptr;
  bool open_ = false;
  RecNo current_ = 0;
  Err error_ = Err::None;
  std::vector<Misfit> misfits_;  // of the record last read
  std::vector<unsigned char> held_image_;  // see keep_held_image()
  RecNo held_image_of_ = 0;

  RecNo held_ = 0;
  bool locked_ = false;
  bool hold_in_transaction_ = false;  // the hold (lock) was taken inside the open transaction
  bool lock_in_transaction_ = false;
  // The hold (lock) was only looked at (ProtocolStore::holds_looked_at): no row to drop.
  bool hold_looked_ = false;
  bool lock_looked_ = false;
  bool hold_next_ = false;  // the next read takes a hold on its record
  Wait hold_wait_ = Wait::Yes;

  Cursor cursor_;
  // Rows read ahead by the last forward or backward step, served by the next steps in the same
  // direction; anything else that moves the position or writes drops them.
  // They are kept side by side in one buffer. A sequence that goes on reading past them reads
  // twice as many the next time (up to kMostAhead), so a long run of next() costs few queries.
  // A run expected to read n records (expect()) reads them in one query, up to kMostExpected;
  // one that goes on past them (the hint fell short) reads kMostAhead at once.
  static constexpr std::size_t kFirstAhead = 15, kMostAhead = 255, kMostExpected = 4096;
  std::size_t expected_ = 0;
  bool ahead_hinted_ = false;  // the rows read ahead were as many as a hint asked
  std::vector<unsigned char> ahead_images_;
  std::vector<RecNo> ahead_recnos_;
  std::vector<std::vector<Misfit>> ahead_misfits_;  // each row's (nearly always none)
  std::size_t ahead_next_ = 0;  // the next row to serve
  std::size_t ahead_rows_ = kFirstAhead;
  bool ahead_used_up_ = false;  // the last step served the last row read ahead
  Direction ahead_direction_ = Direction::Forward;
  bool ahead_ends_ = false;  // the rows read ahead are the last ones in that direction
  [[nodiscard]] bool ahead_empty() const { return ahead_next_ >= ahead_recnos_.size(); }
  // Rows read ahead are dropped before a hold: the held record is read again.
  void drop_ahead() {
    settle_position();
    ahead_images_.clear();
    ahead_recnos_.clear();
    ahead_misfits_.clear();
    ahead_next_ = 0;
    ahead_used_up_ = false;
  }
  // A row served from the rows read ahead leaves the position to be worked out from its image
  // when it is next needed (most steps of a long sequence never need it). The image stays among
  // the rows read ahead, which are never dropped before the position is settled.
  bool position_pending_ = false;
  std::size_t pending_row_ = 0;
  void settle_position() {
    if (!position_pending_) return;
    position_pending_ = false;
    cursor_.on(cursor_.key, key_values_of(cursor_.key, ahead_images_.data() + pending_row_ * layout_.struct_size),
               current_);
  }
  std::map<StatementKind, std::unique_ptr<Prepared>> statements_;
};

Prepared& ProtocolRecordFile::statement(const StatementKind& kind) {
  auto it = statements_.find(kind);
  if (it == statements_.end()) it = statements_.emplace(kind, store_.prepare(id_, kind)).first;
  return *it->second;
}

Prepared& ProtocolRecordFile::statement(Op op, int key) { return statement(StatementKind{op, key}); }

void ProtocolRecordFile::bind_cursor(Prepared& s, Direction d) const {
  if (cursor_.edge != Edge::None) return;
  for (const auto& v : cursor_.values) s.bind(v);
  s.bind(d == Direction::Forward ? cursor_.forward_after : cursor_.back_before);
}

void ProtocolRecordFile::bind_key(Prepared& s, int key) const {
  for (const auto& v : key_values(key)) s.bind(v);
}

std::vector<Value> ProtocolRecordFile::key_values_of(int key, const unsigned char* base) const {
  std::vector<Value> values;
  if (key <= 0) return values;
  for (int f : layout_.keys[static_cast<std::size_t>(key - 1)].fields) {
    const FieldDesc& fd = layout_.fields[static_cast<std::size_t>(f)];
    values.push_back(field_value(fd, base + fd.offset));
  }
  return values;
}

void ProtocolRecordFile::set(int key) {
  drop_ahead();
  expected_ = 0;  // a hint is for the run after the set() it follows
  cursor_.at_values(key, key_values(key));
  succeed();
}

void ProtocolRecordFile::set(int key, RecNo at) {
  set(key);
  cursor_.around(at);
}

void ProtocolRecordFile::set_physical() {
  drop_ahead();
  expected_ = 0;
  cursor_ = Cursor{};
  succeed();
}

Err ProtocolRecordFile::hold_first(RecNo r, Prepared* then) {
  hold_next_ = false;
  if (held_ != 0 && held_ != r) release();
  // A hold that stands as a row already (taken before the transaction) is taken as a row again.
  const bool look = store_.holds_looked_at() && (held_ == 0 || hold_looked_);
  Err e = look ? store_.look_at_hold(id_, r) : store_.take_hold(id_, r, hold_wait_, then);
  if (e == Err::None && look && then != nullptr) e = then->run();
  if (e != Err::None) return e;
  held_ = r;
  hold_looked_ = look;
  hold_in_transaction_ = store_.in_transaction();
  return Err::None;
}

Err ProtocolRecordFile::read_recno(RecNo r) {
  Prepared& st = statement(Op::GetRecno);
  if (const Err e = st.ready(); e != Err::None) return e;
  Use use(st);
  use->bind(r);
  if (const Err e = use->run(); e != Err::None) return e;
  if (!use->row()) return Err::RecordNotFound;
  read_row(st);
  return Err::None;
}

Err ProtocolRecordFile::hold_and_read(RecNo r) {
  Prepared& st = statement(Op::GetRecno);
  if (const Err e = st.ready(); e != Err::None) return e;
  Use use(st);
  use->bind(r);
  if (const Err e = hold_first(r, &st); e != Err::None) return e;
  if (!use->row()) return Err::RecordNotFound;
  read_row(st);
  keep_held_image();
  return Err::None;
}

void ProtocolRecordFile::keep_held_image() {
  if (!store_.traits().defer_held_updates || !store_.in_transaction()) return;
  const auto* image = static_cast<const unsigned char*>(buffer_);
  held_image_.assign(image, image + layout_.struct_size);
  held_image_of_ = current_;
}

bool ProtocolRecordFile::unique_keys_kept() const {
  for (std::size_t k = 0; k < layout_.keys.size(); ++k) {
    if (layout_.keys[k].uniqueness != Uniqueness::Unique) continue;
    const int key = static_cast<int>(k) + 1;
    if (key_values_of(key, held_image_.data()) != key_values(key)) return false;
  }
  return true;
}

Err ProtocolRecordFile::accept_row(Prepared& s) {
  const RecNo r = s.integer(0);
  if (hold_next_) {
    if (store_.traits().read_again_after_hold) return hold_and_read(r);
    if (const Err e = hold_first(r); e != Err::None) return e;
  }
  read_row(s);
  return Err::None;
}

bool ProtocolRecordFile::step(Direction d) {
  if (!open_) return fail(Err::FileNotOpen);
  if (cursor_.blocked(d)) return fail_read(Err::NotAvailable);
  int& more = cursor_.more(d);
  if (more == 0) return fail_read(Err::NotAvailable);  // the last read found nothing beyond this position
  if (!hold_next_ && ahead_direction_ == d && !ahead_empty()) {
    const std::size_t size = layout_.struct_size;
    const unsigned char* image = ahead_images_.data() + ahead_next_ * size;
    std::memcpy(buffer_, image, size);
    misfits_ = ahead_misfits_[ahead_next_];
    pending_row_ = ahead_next_;
    current_ = ahead_recnos_[ahead_next_++];
    position_pending_ = true;
    ahead_used_up_ = ahead_empty() && !ahead_ends_;
    cursor_.more_forward = cursor_.more_back = -1;
    more = !ahead_empty() ? 1 : ahead_ends_ ? 0 : -1;
    return succeed();
  }
  // A sequence going on past the rows it read ahead reads more of them this time.
  const bool going_on = ahead_used_up_ && ahead_direction_ == d && !hold_next_;
  drop_ahead();
  if (going_on) {
    ahead_rows_ = ahead_hinted_ ? std::max(kMostAhead, ahead_rows_)
                                : std::min(ahead_rows_ * 2 + 1, std::max(kMostAhead, ahead_rows_));
    ahead_hinted_ = false;
  } else {
    ahead_hinted_ = expected_ > 0;
    ahead_rows_ = ahead_hinted_ ? expected_ : kFirstAhead;
  }
  // A step that holds reads just its record; others read rows ahead.
  const bool ahead = !hold_next_;
  if (ahead) expected_ = 0;
  StatementKind kind{ahead ? Op::StepAhead : Op::Step, cursor_.key, d, cursor_.edge != Edge::None};
  const std::size_t limit = ahead_rows_ + 1;  // one more tells whether the rows go on
  if (ahead && store_.traits().limit_in_text) kind.rows = std::bit_ceil(limit);
  Prepared& st = statement(kind);
  if (const Err e = st.ready(); e != Err::None) return fail_read(e);
  Use use(st);
  bind_cursor(st, d);
  if (ahead && kind.rows == 0) use->bind(static_cast<std::int64_t>(limit));
  if (const Err e = use->run(); e != Err::None) return fail_read(e);
  if (!use->row()) {
    more = 0;
    return fail_read(Err::NotAvailable);
  }
  bool further = false;
  if (!ahead) {
    // The row after tells whether another follows; the held record is the first.
    const RecNo r = st.integer(0);
    if (store_.traits().read_again_after_hold) {
      use->next_row();
      further = use->row();
      if (const Err e = hold_and_read(r); e != Err::None) return fail(e == Err::RecordNotFound ? Err::NotAvailable : e);
    } else {
      if (const Err e = accept_row(st); e != Err::None) return fail(e);
      use->next_row();
      further = use->row();
    }
  } else {
    read_row(st);
    const std::size_t size = layout_.struct_size;
    for (use->next_row(); ahead_recnos_.size() < ahead_rows_ && use->row(); use->next_row()) {
      const std::size_t at = ahead_images_.size();
      ahead_images_.resize(at + size);
      std::memcpy(ahead_images_.data() + at, buffer_, size);
      st.read_record(layout_, ahead_images_.data() + at, ahead_misfits_.emplace_back());
      ahead_recnos_.push_back(st.integer(0));
    }
    ahead_direction_ = d;
    ahead_ends_ = ahead_recnos_.size() < ahead_rows_;
    further = !ahead_empty();
  }
  cursor_.on(cursor_.key, key_values(cursor_.key), current_);
  more = further ? 1 : (ahead && !ahead_ends_ ? -1 : 0);
  return succeed();
}

bool ProtocolRecordFile::more(Direction d) {
  int& known = cursor_.more(d);
  if (known >= 0) return known == 1;
  settle_position();
  if (known >= 0) return known == 1;
  if (!open_ || cursor_.blocked(d)) return false;
  Prepared& st = sequence(Op::More, d);
  if (st.ready() != Err::None) return false;
  Use use(st);
  bind_cursor(st, d);
  if (use->run() != Err::None) return false;
  known = use->row() ? 1 : 0;
  return known == 1;
}

void ProtocolRecordFile::skip(long n) {
  drop_ahead();
  if (!open_ || n == 0) return;
  const Direction d = n > 0 ? Direction::Forward : Direction::Back;
  const long steps = n > 0 ? n : -n;
  if (cursor_.blocked(d)) return;
  // Find the n-th entry in the direction of travel; the position moves onto it.
  Prepared& st = sequence(Op::Skip, d);
  if (const Err e = st.ready(); e != Err::None) {
    fail(e);
    return;
  }
  Use use(st);
  bind_cursor(st, d);
  use->bind(static_cast<std::int64_t>(steps - 1));
  if (const Err e = use->run(); e != Err::None) {
    fail(e);
    return;
  }
  if (use->row()) {
    const int nkeys = cursor_.key > 0 ? static_cast<int>(layout_.keys[static_cast<std::size_t>(cursor_.key - 1)].fields.size()) : 0;
    std::vector<Value> values;
    for (int c = 0; c < nkeys; ++c) values.push_back(st.value(c));
    cursor_.on(cursor_.key, std::move(values), st.integer(nkeys));
  } else {
    // Fewer entries than asked: to the end in that direction.
    cursor_.past(d);
  }
  succeed();
}

bool ProtocolRecordFile::get(int key) {
  drop_ahead();
  if (!open_) return fail(Err::FileNotOpen);
  if (key < 1 || key > static_cast<int>(layout_.keys.size())) return fail(Err::StoreError);
  if (hold_next_ && store_.traits().hold_by_key) {
    switch (hold_by_key(key)) {
      case Held::Read: return succeed();
      case Held::Failed: return false;
      case Held::Elsewhere: break;  // held by another station, or moved: the ordinary way
    }
  }
  Prepared& st = statement(Op::Get, key);
  if (const Err e = st.ready(); e != Err::None) return fail_read(e);
  Use use(st);
  bind_key(st, key);
  if (const Err e = use->run(); e != Err::None) return fail_read(e);
  if (!use->row()) return fail_read(Err::RecordNotFound);
  if (const Err e = accept_row(st); e != Err::None) return fail(e);
  cursor_.on(key, key_values(key), current_);
  return succeed();
}

ProtocolRecordFile::Held ProtocolRecordFile::hold_by_key(int key) {
  Prepared& hold = statement(Op::HoldKey, key);
  Prepared& read = statement(Op::Get, key);
  for (Prepared* s : {&hold, &read}) {
    if (const Err e = s->ready(); e != Err::None) {
      fail_read(e);
      return Held::Failed;
    }
  }
  Use held(hold), use(read);
  const HoldTimes t = store_.hold_window();
  bind_key(hold, key);
  for (std::int64_t v : {store_.station(), t.now, t.oldest, t.newest}) hold.bind(v);
  bind_key(read, key);
  if (const Err e = store_.run_together(hold, read); e != Err::None) {
    fail_read(e);
    return Held::Failed;
  }
  const RecNo taken = held->row() ? held->integer(0) : 0;
  if (!use->row()) {
    if (taken != 0) store_.drop_hold(id_, taken);
    fail_read(Err::RecordNotFound);
    return Held::Failed;
  }
  const RecNo r = use->integer(0);
  if (taken != r) {
    if (taken != 0) store_.drop_hold(id_, taken);
    return Held::Elsewhere;
  }
  hold_next_ = false;
  if (held_ != 0 && held_ != r) release();
  held_ = r;
  hold_in_transaction_ = store_.in_transaction();
  read_row(read);
  keep_held_image();
  cursor_.on(key, key_values(key), current_);
  return Held::Read;
}

bool ProtocolRecordFile::get_recno(RecNo n) {
  drop_ahead();
  if (!open_) return fail(Err::FileNotOpen);
  // Held first, where a held record is read again anyway: one read, of the record as it
  // stands once no one else can change it.
  if (hold_next_ && store_.traits().read_again_after_hold) {
    if (const Err e = hold_and_read(n); e != Err::None) return e == Err::RecordNotFound ? fail_read(e) : fail(e);
    cursor_.on(0, {}, current_);
    return succeed();
  }
  Prepared& st = statement(Op::GetRecno);
  if (const Err e = st.ready(); e != Err::None) return fail_read(e);
  Use use(st);
  use->bind(n);
  if (const Err e = use->run(); e != Err::None) return fail_read(e);
  if (!use->row()) return fail_read(Err::RecordNotFound);
  if (const Err e = accept_row(st); e != Err::None) return fail(e);
  cursor_.on(0, {}, current_);
  return succeed();
}

long ProtocolRecordFile::count() {
  if (!open_) {
    fail(Err::FileNotOpen);
    return 0;
  }
  // The count kept with the file, with what the open transaction changed; a file that keeps none
  // yet (made by an earlier version) is given one outside a transaction, and meanwhile counted.
  for (int tries = 0; tries < 2; ++tries) {
    std::int64_t kept = -1;
    Prepared& st = statement(Op::KeptCount);
    Err e = st.ready();
    if (e == Err::None) {
      Use use(st);
      e = use->run();
      if (e == Err::None && use->row()) kept = st.integer(0);
    }
    if (kept >= 0) {
      const ProtocolStore::CountChange& change = store_.count_changed(id_);
      succeed();
      return static_cast<long>((change.emptied ? 0 : kept) + change.change);
    }
    if (e != Err::None && e != Err::StoreError) {
      fail(e);
      return 0;
    }
    statements_.erase(StatementKind{Op::KeptCount});
    statements_.erase(StatementKind{Op::AddToCount});
    if (tries > 0 || store_.in_transaction() || store_.mend_count(id_) != Err::None) break;
  }
  Prepared& st = statement(Op::Count);
  Err e = st.ready();
  Use use(st);
  if (e == Err::None) e = use->run();
  if (e == Err::None && !use->row()) e = Err::StoreError;
  if (e != Err::None) {
    fail(e);
    return 0;
  }
  succeed();
  return static_cast<long>(st.integer(0));
}

Err ProtocolRecordFile::write_count(const ProtocolStore::CountChange& change) {
  Prepared& st = statement(Op::AddToCount);
  if (st.ready() != Err::None) {
    // The file keeps no count yet: there is none to follow. Prepared again next time, so that
    // one made meanwhile is found.
    statements_.erase(StatementKind{Op::AddToCount});
    return Err::None;
  }
  Use use(st);
  use->bind(static_cast<std::int64_t>(change.emptied ? 1 : 0));
  use->bind(change.change);
  return use->run();
}

bool ProtocolRecordFile::insert(RecNo at) {
  drop_ahead();
  if (!open_) return fail(Err::FileNotOpen);
  Prepared& st = statement(at == 0 ? Op::Insert : Op::InsertAs);
  if (const Err e = st.ready(); e != Err::None) return fail(e);
  RecNo added = 0;
  const Err e = store_.write(id_, [&]() -> Err {
    Use use(st);
    if (at != 0) use->bind(at);
    use->bind_record(layout_, buffer_);
    if (const Err r = use->run(); r != Err::None) return r;
    added = use->inserted();
    store_.count_change(id_, 1);
    return Err::None;
  });
  if (e != Err::None) return fail(e);
  current_ = added;
  cursor_.on(cursor_.key, key_values(cursor_.key), current_);
  return succeed();
}

bool ProtocolRecordFile::put() {
  drop_ahead();
  if (!open_) return fail(Err::FileNotOpen);
  if (current_ == 0) return fail(Err::NotAvailable);
  Prepared& st = statement(Op::Update);
  if (const Err e = st.ready(); e != Err::None) return fail(e);
  const bool later = store_.traits().defer_held_updates && store_.in_transaction() && held_ == current_ &&
                     held_image_of_ == current_ && unique_keys_kept();
  const Err e = store_.write(id_, [&]() -> Err {
    Use use(st);
    use->bind_record(layout_, buffer_);
    use->bind(current_);
    if (later) return store_.run_changing(st);
    if (const Err r = use->run(); r != Err::None) return r;
    return use->changed() == 0 ? Err::NotAvailable : Err::None;
  });
  if (e != Err::None) return fail(e);
  if (held_ == current_) release();
  cursor_.on(cursor_.key, key_values(cursor_.key), current_);
  return succeed();
}

bool ProtocolRecordFile::remove(Prepared& st, RecNo r) {
  if (const Err e = st.ready(); e != Err::None) return fail(e);
  const Err e = store_.write(id_, [&]() -> Err {
    Use use(st);
    if (r != 0) use->bind(r);
    if (const Err x = use->run(); x != Err::None) return x;
    if (r == 0) {
      store_.count_emptied(id_);
      return Err::None;
    }
    if (use->changed() == 0) return Err::NotAvailable;
    store_.count_change(id_, -1);
    return Err::None;
  });
  return e == Err::None || fail(e);
}

bool ProtocolRecordFile::erase() {
  drop_ahead();
  if (!open_) return fail(Err::FileNotOpen);
  if (current_ == 0) return fail(Err::NotAvailable);
  if (!remove(statement(Op::Delete), current_)) return false;
  if (held_ == current_) release();
  return succeed();
}

bool ProtocolRecordFile::erase_all() {
  drop_ahead();
  if (!open_) return fail(Err::FileNotOpen);
  if (!remove(statement(Op::DeleteAll), 0)) return false;
  current_ = 0;
  set_physical();
  return succeed();
}

void ProtocolRecordFile::release() {
  held_image_of_ = 0;
  if (held_ != 0) {
    if (!hold_looked_) store_.drop_hold(id_, held_);
    held_ = 0;
    hold_looked_ = false;
  }
  hold_next_ = false;
}

bool ProtocolRecordFile::lock(Wait wait) {
  if (!open_) return fail(Err::FileNotOpen);
  const bool look = store_.holds_looked_at() && (!locked_ || lock_looked_);
  const Err e = look ? store_.look_at_hold(id_, 0) : store_.take_hold(id_, 0, wait);
  if (e != Err::None) return fail(e == Err::HeldByOther ? Err::LockedByOther : e);
  locked_ = true;
  lock_looked_ = look;
  lock_in_transaction_ = store_.in_transaction();
  return succeed();
}

void ProtocolRecordFile::unlock() {
  if (locked_) {
    if (!lock_looked_) store_.drop_hold(id_, 0);
    locked_ = false;
    lock_looked_ = false;
  }
}

Err ProtocolRecordFile::wait_free(RecNo r) {
  const Err e = open_ ? store_.wait_free(id_, r) : Err::FileNotOpen;
  if (e == Err::None) {
    succeed();
  } else {
    fail(e);
  }
  return e;
}

Duplicate ProtocolRecordFile::duplicate(int key, RecNo self) {
  auto failed = [&](Err e) {
    fail(e == Err::None ? Err::StoreError : e);
    return Duplicate::Failed;
  };
  if (!open_) return failed(Err::FileNotOpen);
  if (key < 1 || key > static_cast<int>(layout_.keys.size())) return failed(Err::StoreError);
  if (layout_.keys[static_cast<std::size_t>(key - 1)].uniqueness != Uniqueness::Unique) {
    succeed();
    return Duplicate::No;
  }
  Prepared& st = statement(Op::Duplicate, key);
  if (const Err e = st.ready(); e != Err::None) return failed(e);
  Use use(st);
  bind_key(st, key);
  use->bind(self);
  if (const Err e = use->run(); e != Err::None) return failed(e);
  succeed();
  return use->row() ? Duplicate::Yes : Duplicate::No;
}

Duplicate ProtocolRecordFile::duplicate_any(RecNo self) {
  for (int k = 1; k <= static_cast<int>(layout_.keys.size()); ++k) {
    if (const Duplicate d = duplicate(k, self); d != Duplicate::No) return d;
  }
  return Duplicate::No;
}

// ============================================================================================
// The station's connection.

namespace {
// How often a station tells the others it still runs, and how long a waiting station sleeps
// between looks at the hold it waits for.
constexpr std::int64_t kHeartbeatMs = 10'000;
constexpr std::int64_t kWaitStepMs = 100;
// A hold free by every look, yet not taken (taken and given up again meanwhile, round after
// round), is refused after this many rounds rather than tried for ever.
constexpr int kMostHoldRounds = 20;
}  // namespace

ProtocolStore::ProtocolStore(std::string folder, platform::Clock& clock, StoreOptions options, DialectTraits traits)
    : folder_(std::move(folder)), clock_(clock), options_(std::move(options)), traits_(traits) {
  for (int i = 0; i < kFileCount; ++i) {
    files_[static_cast<std::size_t>(i)] = std::make_unique<ProtocolRecordFile>(*this, static_cast<FileId>(i));
  }
}

ProtocolStore::~ProtocolStore() = default;

void ProtocolStore::end_files() {
  if (depth_ > 0) rollback_transaction();
  depth_ = 0;
  forget_counts();
  for (auto& f : files_) {
    if (f->is_open()) f->closed();
  }
}

Err ProtocolStore::connect_again() {
  if (connect_error_ == Err::None) return Err::None;
  disconnect();
  connect_error_ = connect();
  return connect_error_;
}

void ProtocolStore::bind(FileId file, void* buffer) { files_[static_cast<std::size_t>(file)]->set_buffer(buffer); }

RecordFile& ProtocolStore::file(FileId file) { return *files_[static_cast<std::size_t>(file)]; }

Err ProtocolStore::open(FileId file) {
  ProtocolRecordFile& f = *files_[static_cast<std::size_t>(file)];
  if (f.is_open()) return last_error_ = Err::None;
  if (const Err e = reach(file); e != Err::None) return last_error_ = e;
  Err e = check_schema(file);
  // Records and keys are checked in full only when the last run did not end cleanly; a file
  // that was closed cleanly is as its last commit left it.
  if (e == Err::None && previous_run_unclean()) e = check_records(file);
  if (e == Err::None && previous_run_unclean()) e = check_count(file);
  if (e != Err::None) {
    leave(file);
    return last_error_ = e;
  }
  f.opened();
  return last_error_ = Err::None;
}

void ProtocolStore::close(FileId file) {
  ProtocolRecordFile& f = *files_[static_cast<std::size_t>(file)];
  if (!f.is_open()) return;
  f.closed();
  leave(file);
}

RebuildResult ProtocolStore::rebuild(FileId file) {
  if (depth_ > 0) return RebuildResult{last_error_ = Err::StoreError, 0};
  close(file);
  if (const Err e = reach(file); e != Err::None) return RebuildResult{last_error_ = e, 0};
  RebuildResult r = rebuild_keys(file);
  // Records set aside leave the file: its count follows.
  if (r.error == Err::None) r.error = mend_count(file);
  leave(file);
  last_error_ = r.error;
  return r;
}

Err ProtocolStore::check_fully(FileId file) {
  close(file);
  if (const Err e = reach(file); e != Err::None) return last_error_ = e;
  Err e = check_schema(file);
  if (e == Err::None) e = check_records(file);
  if (e == Err::None) e = check_count(file);
  leave(file);
  return last_error_ = e;
}

Err ProtocolStore::check_count(FileId file) {
  std::int64_t kept = -1, records = 0;
  if (const Err e = counted(file, &kept, &records); e != Err::None) return e;
  return kept >= 0 && kept != records ? Err::KeyFileMustBeRebuilt : Err::None;
}

Err ProtocolStore::mend_count(FileId file, std::int64_t* wrong) {
  if (wrong != nullptr) *wrong = -1;
  if (depth_ > 0) return Err::StoreError;
  std::int64_t kept = -1, records = 0;
  // Read first, outside a transaction: a count found right (nearly always) writes nothing, and a
  // write transaction over the files attached would commit through a super-journal.
  if (const Err e = counted(file, &kept, &records); e != Err::None || kept == records) return e;
  if (const Err e = start_transaction(); e != Err::None) return e;
  Err e = counted(file, &kept, &records);
  if (e == Err::None && kept != records) e = keep_count(file, records);
  if (e == Err::None) e = commit_transaction();
  if (e != Err::None) {
    rollback_transaction();
  } else if (wrong != nullptr && kept >= 0 && kept != records) {
    *wrong = kept;
  }
  return e;
}

Err ProtocolStore::write_counts() {
  for (int i = 0; i < kFileCount; ++i) {
    const CountChange& change = count_changes_[static_cast<std::size_t>(i)];
    if (!change.any()) continue;
    if (const Err e = files_[static_cast<std::size_t>(i)]->write_count(change); e != Err::None) return e;
  }
  return Err::None;
}

PackResult ProtocolStore::pack(FileId file, Check check, Packing packing) {
  PackResult r;
  pack_why_.clear();
  auto done = [&](Err e) {
    r.error = last_error_ = e;
    if (e != Err::None) r.why = std::move(pack_why_);
    return r;
  };
  // The space is given back outside any transaction.
  if (depth_ > 0) return done(Err::StoreError);
  close(file);
  if (const Err e = reach(file); e != Err::None) return done(e);
  Err e = check_schema(file);
  bool rebuild_needed = e == Err::KeyFileMustBeRebuilt;
  if (e != Err::None && !rebuild_needed) {
    leave(file);
    return done(e);
  }
  // Under the file lock other stations neither write the file nor lock it; their holds stay
  // good, since no record number changes.
  if (e = take_hold(file, 0, Wait::Yes); e != Err::None) {
    leave(file);
    return done(e == Err::HeldByOther ? Err::LockedByOther : e);
  }
  packing_ = true;
  // Reads every record and key: damaged keys are rebuilt from the records before packing, which
  // copies the records as they stand.
  auto check_and_rebuild = [&]() -> Err {
    r.checked_fully = true;
    Err c = check_records(file);
    if (c == Err::KeyFileMustBeRebuilt) {
      rebuild_needed = true;
      c = Err::None;
    }
    if (c != Err::None || !rebuild_needed) return c;
    rebuild_needed = false;
    const RebuildResult k = rebuild_keys(file);
    r.keys_rebuilt = k.error == Err::None;
    r.duplicates_set_aside += k.duplicates_set_aside;
    return k.error;
  };
  // Packing builds every key afresh from the records and fails on a damaged file or on records
  // that repeat a unique key: the full check is needed only after an unclean end, when asked
  // for, or once the pack has failed so.
  if (check == Check::Full || previous_run_unclean() || rebuild_needed) e = check_and_rebuild();
  bool rewrite = true;
  if (e == Err::None && packing == Packing::WhenSpaceFree) e = space_free(file, &rewrite);
  auto pack_or_read = [&] { return rewrite ? vacuum(file) : read_through(file); };
  if (e == Err::None) {
    e = pack_or_read();
    if ((e == Err::Damaged || e == Err::DuplicateKey || e == Err::KeyFileMustBeRebuilt) && !r.checked_fully) {
      e = check_and_rebuild();
      if (e == Err::None) e = pack_or_read();
    }
    r.rewritten = e == Err::None && rewrite;
  }
  // The kept count checked against the records, and mended.
  if (e == Err::None) {
    std::int64_t wrong = -1;
    e = mend_count(file, &wrong);
    r.count_mended_from = static_cast<long>(wrong);
  }
  drop_hold(file, 0);
  packing_ = false;
  leave(file);
  return done(e);
}

template <class Fn>
Err ProtocolStore::write(FileId file, Fn&& fn) {
  if (depth_ > 0) {
    // Inside a transaction another station's lock is refused at once. No station can lock the
    // file while this one's transaction is open, so one look per file and transaction does.
    const auto bit = 1u << static_cast<unsigned>(file);
    if ((writable_ & bit) == 0) {
      if (const Err w = writable(file); w != Err::None) return w;
      writable_ |= bit;
    }
    wrote_ = true;
    return fn();
  }
  // A write of its own waits for another station's lock before it begins.
  if (const Err w = wait_free(file, 0); w != Err::None) return w;
  if (const Err b = start_transaction(); b != Err::None) return b;
  depth_ = 1;
  wrote_ = true;
  Err e = writable(file);  // locked meanwhile: refused, never waited for here
  if (e == Err::None) e = fn();
  if (e == Err::None) e = write_counts();
  if (e == Err::None) e = commit_transaction();
  depth_ = 0;
  forget_counts();
  if (e != Err::None) rollback_transaction();
  return e;
}

Err ProtocolStore::begin() {
  if (depth_ > 0) {
    ++depth_;
    return Err::None;
  }
  writable_ = 0;
  wrote_ = false;
  forget_counts();
  const Err e = start_transaction();
  if (e == Err::None) depth_ = 1;
  last_error_ = e;
  return e;
}

Err ProtocolStore::commit() {
  if (depth_ == 0) return Err::None;
  if (--depth_ > 0) return Err::None;
  // Holds taken inside the transaction end with it.
  depth_ = 1;
  for (auto& f : files_) f->transaction_ending();
  Err e = write_counts();
  if (e == Err::None) e = commit_transaction();
  depth_ = 0;
  forget_counts();
  if (e != Err::None) {
    rollback_transaction();
    for (auto& f : files_) f->transaction_rolled_back();
  }
  last_error_ = e;
  return e;
}

void ProtocolStore::rollback() {
  if (depth_ == 0) return;
  depth_ = 0;
  forget_counts();
  rollback_transaction();
  for (auto& f : files_) f->transaction_rolled_back();
}

void ProtocolStore::set_hold_timeout(int ticks_times_ten) {
  hold_timeout_ms_ = static_cast<std::int64_t>(ticks_times_ten) * 10 * 1000 * 10 / 182;
  hold_timeout_changed();
}

bool ProtocolStore::holding() const {
  if (packing_) return true;
  for (const auto& f : files_) {
    if (f->holding()) return true;
  }
  return false;
}

void ProtocolStore::heartbeat() {
  if (station_ == 0 || depth_ > 0) return;
  const std::int64_t t = now();
  if (t >= last_heartbeat_ms_ && t - last_heartbeat_ms_ < kHeartbeatMs) return;
  if (send_heartbeat(t) == Err::None) last_heartbeat_ms_ = t;
}

namespace {
// The control data's name for the working files' session, kept as "date letter" ("0": none).
constexpr const char* kWorkingSessionName = "working session";
}  // namespace

Err ProtocolStore::working_session(WorkingSession* out) {
  *out = WorkingSession{};
  std::string value;
  bool found = false;
  if (const Err e = control_value(kWorkingSessionName, &value, &found); e != Err::None || !found) return e;
  const std::size_t blank = value.find(' ');
  std::int64_t date = 0;
  for (std::size_t i = 0; i < std::min(blank, value.size()); ++i) {
    if (value[i] < '0' || value[i] > '9') return Err::None;  // not ours: as if none were kept
    date = date * 10 + (value[i] - '0');
  }
  out->kept = true;
  out->date = date;
  if (date != 0 && blank != std::string::npos) out->letter = value.substr(blank + 1);
  return Err::None;
}

Err ProtocolStore::set_working_session(std::int64_t date, std::string_view letter) {
  const std::string value = date == 0 ? "0" : std::to_string(date) + " " + std::string(letter);
  if (depth_ > 0) wrote_ = true;
  return last_error_ = set_control_value(kWorkingSessionName, value);
}

HoldTimes ProtocolStore::hold_times() const {
  const std::int64_t t = now();
  return HoldTimes{t, t - hold_timeout_ms_, t + traits_.future_slack_ms};
}

Err ProtocolStore::take_hold(FileId file, RecNo recno, Wait wait, Prepared* then) {
  const std::int64_t give_up = now() + 2 * hold_timeout_ms_;
  for (int round = 0;; ++round) {
    const HoldTimes t = hold_times();
    bool taken = false;
    const Err e = then != nullptr ? try_hold_then(file, recno, t, &taken, *then) : try_hold(file, recno, t, &taken);
    if (e != Err::None) return e;
    if (taken) return Err::None;
    // Held by another station: cleared when that station has ended; otherwise waited for
    // where waiting is allowed, or refused.
    const bool may_wait = wait == Wait::Yes && depth_ == 0 && t.now < give_up;
    const Err s = settle(file, recno, may_wait ? give_up : t.now);
    if (s != Err::None) return s == Err::LockedByOther ? Err::HeldByOther : s;
    if (round >= kMostHoldRounds) return Err::HeldByOther;
  }
}

Err ProtocolStore::look_at_hold(FileId file, RecNo recno) {
  if (const Err s = settle(file, recno, now()); s != Err::None) return s == Err::LockedByOther ? Err::HeldByOther : s;
  writable_ |= 1u << static_cast<unsigned>(file);  // the look saw no lock of the file either
  return Err::None;
}

Err ProtocolStore::wait_free(FileId file, RecNo recno) {
  const std::int64_t t = now();
  return settle(file, recno, depth_ == 0 ? t + 2 * hold_timeout_ms_ : t);
}

Err ProtocolStore::settle(FileId file, RecNo recno, std::int64_t wait_until) {
  std::vector<std::int64_t> ids;
  const std::int64_t started = now();
  Waiting told{Waiting::For::Station, {}, 0, false};
  std::int64_t named = 0;  // the station `told` names
  auto done = [&](Err e) {
    if (told.waited_ms > 0) {
      told.over = true;
      (void)tell_waiting(told);
    }
    return e;
  };
  for (;;) {
    if (const Err e = blockers(file, recno, hold_times(), &ids); e != Err::None) return done(e);
    std::int64_t blocker = 0;
    for (std::int64_t id : ids) {
      bool runs = false;
      if (const Err e = station_running(id, &runs); e != Err::None) return done(e);
      if (runs) {
        blocker = id;
      } else if (const Err e = clear_station(id); e != Err::None) {
        return done(e);
      }
    }
    if (blocker == 0) return done(Err::None);
    refused_by_ = blocker;
    const Err refusal = recno == 0 ? Err::LockedByOther : Err::HeldByOther;
    if (now() >= wait_until) return done(refusal);
    heartbeat();
    clock_.sleep_ms(kWaitStepMs);
    if (blocker != named) {
      told.station = StationInfo{};
      (void)station_info(blocker, &told.station);
      named = blocker;
    }
    told.waited_ms = std::max<std::int64_t>(now() - started, 1);
    if (!tell_waiting(told)) return done(refusal);
  }
}

StationInfo ProtocolStore::last_holder() {
  StationInfo info;
  if (refused_by_ != 0 && station_info(refused_by_, &info) != Err::None) info = StationInfo{};
  return info;
}

}  // namespace koba::store
