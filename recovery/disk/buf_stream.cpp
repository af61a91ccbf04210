/*
 * Implements a read-through stream that holds one window of BufferSize_ bytes, aligned to
 * multiples of its own size, over a wrapped stream or over windows that a derived class loads.
 * Read and WindowAt serve bytes from the loaded window through LoadedAt and call FillBuffer on a
 * miss. FillBuffer seeks the inner stream to the aligned start and reads one window. Through
 * BeginWindow and NoteShortWindow it marks the window loaded, zeroes whatever was not read, and
 * records an error when the shortfall lies below the size. Position_ is the cursor, and WindowAt
 * borrows it for a load and then restores it.
 */
#include "recovery/disk/buf_stream.h"

#include <algorithm>
#include <cstring>

#include "core/streams/error_record.h"
#include "recovery/disk/disk_errors.h"

namespace {
// Windows are read in whole sectors.
int32_t SectorMultiple(int32_t size) { return std::max(512, size - size % 512); }
}  // namespace

// The buffer size is rounded down to a multiple of 512, with 512 as the minimum: 1000 gives 512,
// and 262144 stays as it is. Size_ is taken from the inner stream once, here.
TXCustomBufStream::TXCustomBufStream(std::unique_ptr<TXStream> owned, int32_t bufferSize,
                                     std::string name)
    : TXStreamWrapper(std::move(owned)),
      Window_(static_cast<size_t>(SectorMultiple(bufferSize))),
      BufferSize_(SectorMultiple(bufferSize)),
      Name_(std::move(name)) {
  Size_ = Inner()->GetSize();
}

// Size_ starts at 0; only SetSize changes it.
TXCustomBufStream::TXCustomBufStream(int32_t bufferSize, std::string name)
    : TXStreamWrapper(static_cast<TXStream*>(nullptr)),
      Window_(static_cast<size_t>(SectorMultiple(bufferSize))),
      BufferSize_(SectorMultiple(bufferSize)),
      Name_(std::move(name)) {}

int64_t TXCustomBufStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // A read at or past the end records code 39 and runs the error check before returning 0.
  if (Position_ >= Size_) {
    SetError(errReadPastEnd, 0, Name_);
    CheckError();
    return 0;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t copied = 0;
  while (copied < count && Position_ < Size_) {
    std::span<const uint8_t> bytes = LoadedAt(Position_);
    if (bytes.empty()) {
      // FillBuffer loads from the aligned start and counts the whole window, so the window holds
      // Position_ and the retry is not empty while Position_ < Size_, unless the error check
      // raised.
      FillBuffer();
      bytes = LoadedAt(Position_);
    }
    const int64_t n = std::min<int64_t>(count - copied, static_cast<int64_t>(bytes.size()));
    std::memcpy(out + copied, bytes.data(), static_cast<size_t>(n));
    copied += n;
    Position_ += n;
  }
  return copied;
}

int64_t TXCustomBufStream::Write(const void*, int64_t) { return 0; }

int64_t TXCustomBufStream::Seek(int64_t offset, TXSeekOrigin origin) {
  switch (origin) {
    case TXSeekOrigin::Beginning: Position_ = std::clamp<int64_t>(offset, 0, Size_); break;
    case TXSeekOrigin::Current: Position_ = std::clamp<int64_t>(Position_ + offset, 0, Size_); break;
    // Both sign conventions for "bytes before the end" land on the same place.
    case TXSeekOrigin::End:
      // For a size of 1000, an offset of 10 or -10 gives 990; an offset beyond the size gives 0.
      Position_ = std::max<int64_t>(Size_ - (offset < 0 ? -offset : offset), 0);
      break;
  }
  return Position_;
}

std::span<const uint8_t> TXCustomBufStream::WindowAt(int64_t offset) {
  if (offset < 0 || offset >= Size_) return {};
  std::span<const uint8_t> bytes = LoadedAt(offset);
  if (!bytes.empty()) return bytes;
  // Position_ is FillBuffer's input, so it is set to the offset for the load and restored
  // afterwards, even when the load raises; the reader's cursor does not move.
  const int64_t keep = Position_;
  Position_ = offset;
  try {
    FillBuffer();
  } catch (...) {
    Position_ = keep;
    throw;
  }
  Position_ = keep;
  return LoadedAt(offset);
}

void TXCustomBufStream::BeginWindow(int64_t start) {
  WindowStart_ = start;
  // Whatever happens below, the window counts as loaded: a failed or short read
  // is served as zeros, never retried.
  WindowCount_ = BufferSize_;
  WindowGood_ = 0;  // until the read says otherwise
}

int64_t TXCustomBufStream::UnreadableInWindow(int64_t offset, int64_t count) const {
  // bad is the first byte that was not read and end is the window's end; the answer is the part of
  // the range from bad on. For a window at 0 with 4096 bytes counted and 1000 good, offset 900 and
  // count 200 give 100.
  const int64_t bad = WindowStart_ + WindowGood_, end = WindowStart_ + WindowCount_;
  if (count <= 0 || offset < WindowStart_ || offset + count > end) return 0;
  return std::max<int64_t>(0, offset + count - std::max(offset, bad));
}

void TXCustomBufStream::NoteShortWindow(int64_t got, bool pastRealEnd, int systemCode) {
  WindowGood_ = std::max<int64_t>(got, 0);
  std::memset(Window_.data() + got, 0, static_cast<size_t>(BufferSize_ - got));
  // No error is recorded when the read reached the size or the window end. A window at 4096 over a
  // 6000-byte stream needs only 1904 bytes.
  if (WindowStart_ + got >= std::min<int64_t>(Size_, WindowStart_ + BufferSize_)) return;
  SetError(pastRealEnd ? errReadPastEnd : errReadFailed, systemCode, Name_);
  CheckError();
}

void TXCustomBufStream::FillBuffer() {
  // With a 262144-byte window, position 300000 loads from 262144.
  const int64_t start = Position_ - Position_ % BufferSize_;
  BeginWindow(start);
  int64_t got = -1;
  if (Inner()->Seek(start, TXSeekOrigin::Beginning) == start)
    got = Inner()->Read(Window_.data(), BufferSize_);
  // A failed seek or a negative read zeroes the whole window and records code 44.
  if (got < 0) {
    std::memset(Window_.data(), 0, Window_.size());
    SetError(errReadFailed, 0, Name_, true);
  }
  // A short read of a file means its data ended before the size it claims.
  NoteShortWindow(got, /*pastRealEnd=*/true, 0);
  // Skipped when the error check above raised.
  if (OnFill) OnFill(start);
}

// Adds only the owning constructor; its windows load through the base FillBuffer.
TXBufFileStream::TXBufFileStream(std::unique_ptr<TXStream> file, int32_t bufferSize,
                                 std::string name)
    : TXCustomBufStream(std::move(file), bufferSize, std::move(name)) {}
