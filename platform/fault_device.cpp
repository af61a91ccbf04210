/*
 * Implements the test devices. The memory device copies from its vector and clamps reads at its
 * end. The fault device counts and optionally delays each read, then checks the injected ranges in
 * the order they were added before handing the possibly shortened read to the wrapped device.
 */
#include "platform/fault_device.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

int64_t TXMemoryDevice::ReadAt(int64_t offset, std::span<uint8_t> into) {
  if (offset < 0) return -EINVAL;
  if (offset >= Size()) return 0;
  const size_t n = std::min<size_t>(into.size(), static_cast<size_t>(Size() - offset));
  std::memcpy(into.data(), Bytes_.data() + offset, n);
  return static_cast<int64_t>(n);
}

void TXFaultDevice::FailRange(int64_t offset, int64_t length, int error) {
  Ranges_.push_back({offset, length, error});
}

void TXFaultDevice::ShortenBefore(int64_t offset, int64_t length) {
  Ranges_.push_back({offset, length, 0});
}

int64_t TXFaultDevice::ReadAt(int64_t offset, std::span<uint8_t> into) {
  ++Reads_;
  if (const int ms = DelayMs_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  if (Gone_) return -EIO;
  const int64_t end = offset + static_cast<int64_t>(into.size());
  for (const Range& r : Ranges_) {
    // Ranges that do not overlap [offset, end) are passed over.
    if (r.Offset >= end || r.Offset + r.Length <= offset) continue;
    if (r.Error != 0) return -r.Error;
    // Nothing lies before a range that starts at or before the offset, so the read fails; a
    // 64-byte read at 64 against a range at 100 is cut to 36 bytes.
    if (r.Offset <= offset) return -EIO;
    into = into.first(static_cast<size_t>(r.Offset - offset));
  }
  return Inner_->ReadAt(offset, into);
}
