/*
 * Confines reads and seeks to a window of the inner stream reached through the wrapper, shifting
 * positions by Start_.
 */
#include "core/streams/sub_stream.h"

#include <algorithm>

int64_t TXCustomSubStream::Read(void* buffer, int64_t count) {
  int64_t position = Inner()->GetPosition();
  if (position < Start_) position = Inner()->Seek(Start_, TXSeekOrigin::Beginning);
  // Example: Start 10, Size 5, inner position 12 and count 100 give left 3, so 3 bytes are read.
  const int64_t left = std::max<int64_t>(Start_ + Size_ - position, 0);
  count = std::clamp<int64_t>(count, 0, left);
  if (count == 0) return 0;
  return TXStreamWrapper::Read(buffer, count);
}

int64_t TXCustomSubStream::Seek(int64_t offset, TXSeekOrigin origin) {
  switch (origin) {
    // Both cases return the inner position minus Start_, which is relative to the window.
    case TXSeekOrigin::Beginning: return Inner()->Seek(Start_ + offset, origin) - Start_;
    case TXSeekOrigin::Current: return Inner()->Seek(offset, origin) - Start_;
    case TXSeekOrigin::End: break;
  }
  return 0;
}

void TXCustomSubStream::SetSize(int64_t size) {
  if (size < 0) {
    Size_ = 0;
    return;
  }
  // Compared without adding, so a hostile size cannot overflow Start + size.
  const int64_t available = std::max<int64_t>(Inner()->GetSize() - Start_, 0);
  Size_ = std::min(size, available);
}

TXSubStream::TXSubStream(TXStream* inner, int64_t size, int64_t start) : TXCustomSubStream(inner) {
  // Start_ must be set before SetSize, which measures against it: inner size 100, start 90 and
  // size 50 give Size_ 10.
  Start_ = start;
  SetSize(size);
}

TXSubStream::TXSubStream(std::unique_ptr<TXStream> inner, int64_t size, int64_t start)
    : TXCustomSubStream(std::move(inner)) {
  Start_ = start;
  SetSize(size);
}
