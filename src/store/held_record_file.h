// What the stores' record files share of their holds and locks: whether the file holds a record
// or is locked, whether that was taken inside the open transaction, and the hold asked of the
// next read. A hold or lock taken inside a transaction lasts as long as the transaction: at its
// commit it is given up (in the transaction), and a rollback has taken its row back already.
#pragma once
#include "store/record_file.h"

namespace koba::store {

class HeldRecordFile : public RecordFile {
 public:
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

  RecNo held_ = 0;
  bool locked_ = false;
  bool hold_in_transaction_ = false;  // the hold (lock) was taken inside the open transaction
  bool lock_in_transaction_ = false;
  bool hold_next_ = false;  // the next read takes a hold on its record
  Wait hold_wait_ = Wait::Yes;
};

}  // namespace koba::store
