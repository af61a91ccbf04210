/*
 * Counts the bytes taken from a shared decode budget under one lock. Take blocks on the condition
 * variable until Give has freed enough, and TXDecodeMemoryHold pairs a single Take with its Give.
 */
#include "recovery/formats/decode_memory.h"

int64_t TXDecodeMemory::InUse() const {
  std::lock_guard<std::mutex> hold(Lock_);
  return Used_;
}

bool TXDecodeMemory::Take(int64_t bytes) {
  if (bytes < 0 || bytes > Total_) return false;
  std::unique_lock<std::mutex> hold(Lock_);
  // The predicate is checked again on every wake, so a taker goes on only when its whole request
  // fits.
  Freed_.wait(hold, [&] { return Used_ + bytes <= Total_; });
  Used_ += bytes;
  return true;
}

void TXDecodeMemory::Give(int64_t bytes) {
  {
    std::lock_guard<std::mutex> hold(Lock_);
    Used_ -= bytes;
  }
  // Every waiter is woken, because each wants a different amount and any of them may now fit.
  Freed_.notify_all();
}

bool TXDecodeMemoryHold::Take(TXDecodeMemory& budget, int64_t bytes) {
  Release();
  if (!budget.Take(bytes)) return false;
  Budget_ = &budget;
  Bytes_ = bytes;
  return true;
}

void TXDecodeMemoryHold::Release() {
  if (Budget_ != nullptr) Budget_->Give(Bytes_);
  Budget_ = nullptr;
  Bytes_ = 0;
}
