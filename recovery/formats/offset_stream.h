// A read-only view of another stream from an offset on, such as a preview
// embedded in a raw file.
#pragma once

#include <cstdint>

#include "core/streams/stream.h"

class TXOffsetStream : public TXStream {
 public:
  // Borrows `stream`, which must outlive the view.
  TXOffsetStream(TXStream& stream, int64_t offset);

  int64_t Read(void* buffer, int64_t count) override;
  // Refused: the view is read only.
  int64_t Write(const void*, int64_t) override { return -1; }
  // Clamped to 0 .. size.
  int64_t Seek(int64_t offset, TXSeekOrigin origin) override;
  int64_t GetSize() override;
  void SetSize(int64_t) override {}

 private:
  TXStream& Stream_;
  int64_t Offset_;
  int64_t Position_ = 0;
};
