// Raw devices for tests: bytes in memory, and a wrapper that injects faults.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/raw_device.h"

class TXMemoryDevice : public TXRawDevice {
 public:
  explicit TXMemoryDevice(std::vector<uint8_t> bytes) : Bytes_(std::move(bytes)) {}
  int64_t ReadAt(int64_t offset, std::span<uint8_t> into) override;
  int64_t Size() override { return static_cast<int64_t>(Bytes_.size()); }
  bool StillPresent() override { return true; }

 private:
  std::vector<uint8_t> Bytes_;
};

// Wraps a device and makes chosen reads fail, stop short, take long or find the
// device gone.
class TXFaultDevice : public TXRawDevice {
 public:
  explicit TXFaultDevice(std::unique_ptr<TXRawDevice> inner) : Inner_(std::move(inner)) {}

  // Reads touching [offset, offset + length) fail with `error` (EIO by default).
  void FailRange(int64_t offset, int64_t length, int error = 5);
  // Reads touching [offset, offset + length) return only the bytes before it.
  void ShortenBefore(int64_t offset, int64_t length);
  // From now on reads fail with EIO and the device reports itself gone.
  void Vanish() { Gone_ = true; }
  // Every read sleeps this long first.
  void DelayReads(int milliseconds) { DelayMs_ = milliseconds; }
  // Number of ReadAt calls so far.
  int ReadCount() const { return Reads_; }

  int64_t ReadAt(int64_t offset, std::span<uint8_t> into) override;
  int64_t Size() override { return Gone_ ? 0 : Inner_->Size(); }
  bool StillPresent() override { return !Gone_ && Inner_->StillPresent(); }

 private:
  struct Range {
    int64_t Offset, Length;
    int Error;  // 0: short read
  };
  std::unique_ptr<TXRawDevice> Inner_;
  std::vector<Range> Ranges_;
  std::atomic<bool> Gone_{false};
  std::atomic<int> DelayMs_{0};
  std::atomic<int> Reads_{0};
};
