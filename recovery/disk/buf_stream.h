// Read-through streams with one window of bytes aligned to its own size.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/streams/stream_wrapper.h"

inline constexpr int32_t kDefaultWindowSize = 262144;

class TXCustomBufStream : public TXStreamWrapper {
 public:
  // Called after every window load with the window's start.
  std::function<void(int64_t windowStart)> OnFill;

  TXCustomBufStream(std::unique_ptr<TXStream> owned, int32_t bufferSize, std::string name);
  // Over no stream: a derived class loads windows itself.
  TXCustomBufStream(int32_t bufferSize, std::string name);

  // Reads through the window; a window that cannot be loaded raises EXError
  // after it has been zeroed and counted as loaded.
  int64_t Read(void* buffer, int64_t count) override;
  // Sources are read only: writes are refused.
  int64_t Write(const void* buffer, int64_t count) override;
  // Clamped to 0 .. size.
  int64_t Seek(int64_t offset, TXSeekOrigin origin) override;
  int64_t GetSize() override { return Size_; }
  // Changes only the size the stream reports (a capacity the user imposed).
  void SetSize(int64_t size) override { Size_ = size < 0 ? 0 : size; }

  int32_t BufferSize() const { return BufferSize_; }
  const std::string& Name() const { return Name_; }

  // The loaded window's bytes from `offset` on, up to the size; empty when the
  // offset is not inside the loaded window. Never loads, never raises.
  std::span<const uint8_t> LoadedAt(int64_t offset) const {
    if (offset < WindowStart_ || offset >= WindowStart_ + WindowCount_ || offset >= Size_)
      return {};
    const int64_t end = std::min(WindowStart_ + WindowCount_, Size_);
    return {Window_.data() + (offset - WindowStart_), static_cast<size_t>(end - offset)};
  }
  // The start of the loaded window; -1 when none is.
  int64_t LoadedStart() const { return WindowCount_ > 0 ? WindowStart_ : -1; }
  // As LoadedAt, loading the window that holds `offset` first; raises like Read.
  // Empty at or past the end.
  std::span<const uint8_t> WindowAt(int64_t offset);
  // How many of the bytes [offset, offset + count) the loaded window holds as
  // zeros because they could not be read; 0 outside the loaded window.
  int64_t UnreadableInWindow(int64_t offset, int64_t count) const;

 protected:
  // Loads the window holding Position_; sets WindowStart_ and WindowCount_.
  virtual void FillBuffer();
  // Marks the window at `start` as loaded before it is read.
  void BeginWindow(int64_t start);
  // Zeroes the unread rest of the window; when that rest lies below the size,
  // records 39 (the data ended early) or 44 (a bad area) and runs the error check.
  void NoteShortWindow(int64_t got, bool pastRealEnd, int systemCode);

  std::vector<uint8_t> Window_;
  int32_t BufferSize_;
  int64_t WindowStart_ = 0;
  int64_t WindowCount_ = 0;  // 0: nothing loaded
  int64_t WindowGood_ = 0;   // bytes from WindowStart_ that were read
  int64_t Position_ = 0;
  int64_t Size_ = 0;
  std::string Name_;  // for error texts
};

// A buffered stream over a file stream it owns.
class TXBufFileStream : public TXCustomBufStream {
 public:
  TXBufFileStream(std::unique_ptr<TXStream> file, int32_t bufferSize, std::string name);
};
