// Memory that picture decoders running at the same time share, so that any
// number of them together stays within what one was allowed alone.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class TXDecodeMemory {
 public:
  explicit TXDecodeMemory(int64_t total) : Total_(total) {}
  TXDecodeMemory(const TXDecodeMemory&) = delete;
  TXDecodeMemory& operator=(const TXDecodeMemory&) = delete;

  int64_t Total() const { return Total_; }
  int64_t InUse() const;
  // Waits until `bytes` are free and takes them. False at once for more than
  // the total, which no amount of waiting frees. A taker holds its bytes only
  // while it decodes and waits for nothing else, so every wait ends.
  bool Take(int64_t bytes);
  void Give(int64_t bytes);

 private:
  const int64_t Total_;
  mutable std::mutex Lock_;
  std::condition_variable Freed_;
  int64_t Used_ = 0;
};

// Bytes taken from a budget, given back when it goes.
class TXDecodeMemoryHold {
 public:
  TXDecodeMemoryHold() = default;
  TXDecodeMemoryHold(const TXDecodeMemoryHold&) = delete;
  TXDecodeMemoryHold& operator=(const TXDecodeMemoryHold&) = delete;
  ~TXDecodeMemoryHold() { Release(); }

  // Takes `bytes` from `budget` for as long as this hold lives (or until Release).
  bool Take(TXDecodeMemory& budget, int64_t bytes);
  void Release();

 private:
  TXDecodeMemory* Budget_ = nullptr;
  int64_t Bytes_ = 0;
};
