// A window of an inner stream shown as a stream of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "core/streams/stream_wrapper.h"

// Reads are confined to [Start, Start + Size) of the inner stream; the window keeps no
// position of its own, so it moves the inner stream's position.
class TXCustomSubStream : public TXStreamWrapper {
 public:
  using TXStreamWrapper::TXStreamWrapper;

  // Reads from the window only; an inner position before the window starts at its first byte.
  int64_t Read(void* buffer, int64_t count) override;
  // Seeks relative to the window's start or to the current position; End is not supported.
  int64_t Seek(int64_t offset, TXSeekOrigin origin) override;
  // The window's length.
  int64_t GetSize() override { return Size_; }
  // Sets the length, cut to what the inner stream holds past Start; negative gives 0.
  void SetSize(int64_t size) override;

  // The window's first byte as an offset in the inner stream.
  int64_t Start() const { return Start_; }

 protected:
  int64_t Start_ = 0;
  int64_t Size_ = 0;
};

// A window with its constructor.
class TXSubStream : public TXCustomSubStream {
 public:
  // Borrows `inner`, which must outlive the window.
  TXSubStream(TXStream* inner, int64_t size, int64_t start);
  // Owns `inner`.
  TXSubStream(std::unique_ptr<TXStream> inner, int64_t size, int64_t start);
};
