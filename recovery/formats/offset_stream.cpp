/*
 * Shows the bytes of a borrowed stream from a fixed offset on as a stream of their own. Its size
 * is whatever lies behind the offset, and each read first seeks the borrowed stream to offset plus
 * position, so the borrowed stream's own position does not matter.
 */
#include "recovery/formats/offset_stream.h"

#include <algorithm>

TXOffsetStream::TXOffsetStream(TXStream& stream, int64_t offset)
    : Stream_(stream), Offset_(std::max<int64_t>(offset, 0)) {}

int64_t TXOffsetStream::GetSize() { return std::max<int64_t>(Stream_.GetSize() - Offset_, 0); }

int64_t TXOffsetStream::Read(void* buffer, int64_t count) {
  // Reads stop at the view's end. A seek that misses gives -1 and leaves the position unmoved.
  count = std::min(count, GetSize() - Position_);
  if (count <= 0) return 0;
  if (Stream_.Seek(Offset_ + Position_, TXSeekOrigin::Beginning) != Offset_ + Position_) return -1;
  const int64_t got = Stream_.Read(buffer, count);
  if (got > 0) Position_ += got;
  return got;
}

int64_t TXOffsetStream::Seek(int64_t offset, TXSeekOrigin origin) {
  const int64_t base = origin == TXSeekOrigin::Beginning ? 0
                       : origin == TXSeekOrigin::Current ? Position_
                                                         : GetSize();
  Position_ = std::clamp<int64_t>(base + offset, 0, GetSize());
  return Position_;
}
