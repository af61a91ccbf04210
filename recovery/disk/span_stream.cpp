/*
 * Serves reads from a borrowed byte span and fails any read that would reach bytes at or past
 * Readable_. A decoder reading a copied file therefore meets an unreadable area exactly where it
 * would on the card.
 */
#include "recovery/disk/span_stream.h"

#include <algorithm>
#include <cstring>

TXSpanStream::TXSpanStream(std::span<const uint8_t> bytes, int64_t readable)
    : Bytes_(bytes), Readable_(std::clamp<int64_t>(readable, 0, static_cast<int64_t>(bytes.size()))) {}

int64_t TXSpanStream::Read(void* buffer, int64_t count) {
  count = std::min(count, GetSize() - Position_);
  if (count <= 0) return 0;
  // The whole read fails, not just the part past Readable_. With Readable_ 100, a 16-byte read at
  // 90 copies nothing and leaves the position at 90.
  if (Position_ + count > Readable_) {
    Failed_ = true;
    return 0;
  }
  std::memcpy(buffer, Bytes_.data() + Position_, static_cast<size_t>(count));
  Position_ += count;
  return count;
}

int64_t TXSpanStream::Seek(int64_t offset, TXSeekOrigin origin) {
  const int64_t base = origin == TXSeekOrigin::Beginning ? 0
                       : origin == TXSeekOrigin::Current ? Position_
                                                         : GetSize();
  Position_ = std::clamp<int64_t>(base + offset, 0, GetSize());
  return Position_;
}
