// What the stores' record files share: the file, its layout and buffer, whether it is open, the
// current record and the last error (noted on the store too), and the bookkeeping of holds and
// locks: whether the file holds a record or is locked, whether that was taken inside the open
// transaction, and the hold asked of the next read. A hold or lock taken inside a transaction
// lasts as long as the transaction: at its commit it is given up (in the transaction), and a
// rollback has taken its row back already. `StoreT` is the store class, which has note(Err).
#pragma once
#include "store/record_file.h"

namespace koba::store {

template <class StoreT>
class BasicRecordFile : public RecordFile {
 public:
  BasicRecordFile(StoreT& store, FileId id) : store_(store), id_(id), layout_(layout_of(id)) {}

  [[nodiscard]] FileId id() const override { return id_; }
  [[nodiscard]] const Layout& layout() const override { return layout_; }
  [[nodiscard]] void* buffer() const override { return buffer_; }
  [[nodiscard]] bool is_open() const override { return open_; }
  void set_buffer(void* b) { buffer_ = b; }
  [[nodiscard]] RecNo recno() const override { return current_; }
  [[nodiscard]] Err error() const override { return error_; }

  void hold(Wait wait) override {
    drop_ahead();
    hold_next_ = true;
    hold_wait_ = wait;
  }
  // This station holds a record of the file or has it locked.
  [[nodiscard]] bool holding() const { return held_ != 0 || locked_; }
  // The store's transaction is about to commit.
  void transaction_ending() {
    if (held_ != 0 && hold_in_transaction_) release();
    if (locked_ && lock_in_transaction_) unlock();
  }
  void transaction_rolled_back() {
    if (hold_in_transaction_) held_ = 0;
    if (lock_in_transaction_) locked_ = false;
    hold_in_transaction_ = lock_in_transaction_ = false;
  }

 protected:
  // Rows read ahead are dropped before a hold: the held record is read again.
  virtual void drop_ahead() = 0;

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

  StoreT& store_;
  FileId id_;
  const Layout& layout_;
  void* buffer_ = nullptr;
  bool open_ = false;
  RecNo current_ = 0;
  Err error_ = Err::None;

  RecNo held_ = 0;
  bool locked_ = false;
  bool hold_in_transaction_ = false;  // the hold (lock) was taken inside the open transaction
  bool lock_in_transaction_ = false;
  bool hold_next_ = false;  // the next read takes a hold on its record
  Wait hold_wait_ = Wait::Yes;
};

}  // namespace koba::store
