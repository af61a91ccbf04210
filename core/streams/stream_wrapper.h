// A stream that forwards to an inner stream, owning it or borrowing it.
#pragma once

#include <memory>

#include "core/streams/stream.h"

class TXStreamWrapper : public TXStream {
 public:
  // Takes the inner stream; it is destroyed with the wrapper.
  explicit TXStreamWrapper(std::unique_ptr<TXStream> owned);
  // Borrows the inner stream, which must outlive the wrapper; null is allowed
  // for derived streams that read something else.
  explicit TXStreamWrapper(TXStream* borrowed);

  // The inner stream's -1 results come back as 0.
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TXSeekOrigin origin) override;
  int64_t GetSize() override;
  void SetSize(int64_t size) override;

  TXStream* Inner() const { return Inner_; }
  bool OwnsInner() const { return Owned_ != nullptr; }

 private:
  std::unique_ptr<TXStream> Owned_;
  TXStream* Inner_;
};
