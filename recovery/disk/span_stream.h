// A read-only stream over bytes held elsewhere, with a point from which they
// could not be read from the card.
#pragma once

#include <cstdint>
#include <span>

#include "core/streams/stream.h"

class TXSpanStream : public TXStream {
 public:
  // Borrows `bytes`; those from `readable` on stand for an area of the card
  // that could not be read.
  TXSpanStream(std::span<const uint8_t> bytes, int64_t readable);

  // A read that would reach the unreadable area reads nothing and marks the
  // stream failed, as a read through the card's window fails as a whole.
  int64_t Read(void* buffer, int64_t count) override;
  // Refused: the view is read only.
  int64_t Write(const void*, int64_t) override { return 0; }
  // Clamped to 0 .. size.
  int64_t Seek(int64_t offset, TXSeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(Bytes_.size()); }
  void SetSize(int64_t) override {}

  // Whether a read met the unreadable area.
  bool Failed() const { return Failed_; }

 private:
  std::span<const uint8_t> Bytes_;
  int64_t Readable_;
  int64_t Position_ = 0;
  bool Failed_ = false;
};
