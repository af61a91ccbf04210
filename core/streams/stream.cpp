/*
 * Provides the TXStream helpers that rest only on the virtual Read, Write and Seek, along with an
 * in-memory stream over a byte vector.
 */
#include "core/streams/stream.h"

#include <algorithm>
#include <cstring>

// Measures by seeking to the end and back, so a derived stream needs only Seek for this.
int64_t TXStream::GetSize() {
  const int64_t here = Seek(0, TXSeekOrigin::Current);
  const int64_t size = Seek(0, TXSeekOrigin::End);
  Seek(here, TXSeekOrigin::Beginning);
  return size;
}

int64_t TXStream::CopyFrom(TXStream& source, int64_t count) {
  // Count 0 means everything left. If the source is already at its end, this stays 0 and nothing
  // is copied.
  if (count == 0) count = source.GetSize() - source.GetPosition();
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
  int64_t copied = 0;
  while (copied < count) {
    const int64_t want = std::min<int64_t>(count - copied, static_cast<int64_t>(chunk.size()));
    const int64_t got = source.Read(chunk.data(), want);
    // Stops on a failed or empty read or on a short write; the result then counts only the bytes
    // fully written.
    if (got <= 0) break;
    if (!WriteExact(chunk.data(), got)) break;
    copied += got;
  }
  return copied;
}

int64_t TXMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || Position_ >= GetSize()) return 0;
  const int64_t n = std::min(count, GetSize() - Position_);
  std::memcpy(buffer, Bytes_.data() + Position_, static_cast<size_t>(n));
  Position_ += n;
  return n;
}

int64_t TXMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Writing past the end grows the vector, and any gap left by an earlier Seek is zero-filled.
  if (Position_ + count > GetSize()) Bytes_.resize(static_cast<size_t>(Position_ + count));
  std::memcpy(Bytes_.data() + Position_, buffer, static_cast<size_t>(count));
  Position_ += count;
  return count;
}

int64_t TXMemoryStream::Seek(int64_t offset, TXSeekOrigin origin) {
  switch (origin) {
    case TXSeekOrigin::Beginning: Position_ = offset; break;
    case TXSeekOrigin::Current: Position_ += offset; break;
    case TXSeekOrigin::End: Position_ = GetSize() + offset; break;
  }
  Position_ = std::max<int64_t>(Position_, 0);
  return Position_;
}

void TXMemoryStream::SetSize(int64_t size) {
  Bytes_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
  // Shrinking pulls the position back to the new end.
  Position_ = std::min(Position_, GetSize());
}
