// What a card-image copy has done so far, for progress displays in any thread.
#pragma once

#include <atomic>
#include <cstdint>

struct TXDRImageCounters {
  std::atomic<int64_t> Copied{0};      // bytes read and written
  std::atomic<int64_t> Unreadable{0};  // bytes written as zeros because they could not be read
  std::atomic<int64_t> Skipped{0};     // bytes written as zeros unread, on request
  std::atomic<bool> Complete{false};   // every cluster was tried and the trailer written

  void Reset() {
    Copied = Unreadable = Skipped = 0;
    Complete = false;
  }
};
