/*
 * Presents the bytes of an extent list over another stream as one read-only stream whose positions
 * run from 0 to the list's total. The constructor records each extent's logical start so that
 * ExtentOf can binary-search them. MoveTo keeps the logical position, the physical offset and the
 * extent index in step. Read loops over BytesAt, copying one span at a time and moving the cursor
 * past it. BytesAt serves bytes from the wrapped stream's window when that stream is a
 * TXCustomBufStream, and otherwise from a local chunk of up to 65536 bytes read at the physical
 * offset.
 */
#include "recovery/disk/block_stream.h"

#include <algorithm>
#include <cstring>

#include "recovery/disk/buf_stream.h"

namespace {
constexpr int64_t kChunkSize = 65536;
}

TXBlockStream::TXBlockStream(TXStream& stream, const TXBlocks& blocks)
    : Stream_(stream), Buffered_(dynamic_cast<TXCustomBufStream*>(&stream)), Blocks_(blocks) {
  LogicalStarts_.reserve(blocks.Count());
  int64_t logical = 0;
  for (const TXBlock& b : blocks) {
    LogicalStarts_.push_back(logical);
    // Negative lengths add nothing, so the starts never decrease and the binary search in ExtentOf
    // stays valid.
    logical += std::max<int64_t>(b.Length, 0);
  }
  // The physical offset of logical 0, or -1 for an empty list.
  Physical_ = Blocks_.LogicalToPhysical(0);
}

size_t TXBlockStream::ExtentOf(int64_t position) const {
  // The last extent starting at or before the position; empty extents share
  // their successor's start and are skipped by taking the last one.
  auto it = std::upper_bound(LogicalStarts_.begin(), LogicalStarts_.end(), position);
  // With starts {0, 100, 100, 250}, position 100 makes upper_bound stop at index 3, so extent 2 is
  // chosen and the empty extent 1 is passed over. The first start is 0, so any position from 0 on
  // finds an extent.
  return static_cast<size_t>(it - LogicalStarts_.begin()) - 1;
}

void TXBlockStream::MoveTo(int64_t position) {
  const int64_t size = GetSize();
  position = std::clamp<int64_t>(position, 0, size);
  if (Blocks_.Empty()) {
    Logical_ = 0;
    Physical_ = -1;
    Index_ = 0;
    return;
  }
  // At the end the cursor rests on the last extent's end, because there is no next extent.
  if (position >= size) {
    Logical_ = size;
    Index_ = Blocks_.Count() - 1;
    Physical_ = Blocks_[Index_].End();
    return;
  }
  // A step forward within the current extent needs no search.
  if (!(Index_ < Blocks_.Count() && position >= LogicalStarts_[Index_] &&
        position < LogicalStarts_[Index_] + Blocks_[Index_].Length))
    Index_ = ExtentOf(position);
  Logical_ = position;
  // The offset into the extent is added to its physical start.
  Physical_ = Blocks_[Index_].Start + (position - LogicalStarts_[Index_]);
}

int64_t TXBlockStream::Seek(int64_t offset, TXSeekOrigin origin) {
  switch (origin) {
    case TXSeekOrigin::Beginning: MoveTo(offset); break;
    case TXSeekOrigin::Current: MoveTo(Logical_ + offset); break;
    // Either sign of offset counts bytes back from the end.
    case TXSeekOrigin::End: MoveTo(GetSize() - (offset < 0 ? -offset : offset)); break;
  }
  return Logical_;
}

std::span<const uint8_t> TXBlockStream::BytesAt(int64_t position) {
  if (position < 0 || position >= GetSize()) return {};
  const size_t index = ExtentOf(position);
  const TXBlock& b = Blocks_[index];
  const int64_t physical = b.Start + (position - LogicalStarts_[index]);
  // The bytes left in this extent bound every returned span, so a read never runs on into bytes
  // that are physically adjacent but logically unrelated.
  const int64_t inExtent = b.End() - physical;
  if (Buffered_ != nullptr) {
    std::span<const uint8_t> bytes = Buffered_->LoadedAt(physical);
    // LoadedAt avoids a reload when the window already holds the offset; WindowAt loads the window
    // and can raise.
    if (bytes.empty()) bytes = Buffered_->WindowAt(physical);
    return bytes.first(static_cast<size_t>(std::min<int64_t>(inExtent, static_cast<int64_t>(bytes.size()))));
  }
  // Byte-by-byte readers come back for the next byte: serve it from the chunk.
  if (physical < ChunkStart_ || physical >= ChunkStart_ + ChunkLength_) {
    Chunk_.resize(static_cast<size_t>(kChunkSize));
    // The length is cleared before reading, so a failed seek or read leaves no stale chunk that
    // the range test would count as valid.
    ChunkLength_ = 0;
    if (Stream_.Seek(physical, TXSeekOrigin::Beginning) != physical) return {};
    // The read stops at the extent end or at 65536 bytes, whichever comes first.
    const int64_t got = Stream_.Read(Chunk_.data(), std::min(inExtent, kChunkSize));
    if (got <= 0) return {};
    ChunkStart_ = physical;
    ChunkLength_ = got;
  }
  const int64_t from = physical - ChunkStart_;
  return {Chunk_.data() + from, static_cast<size_t>(std::min(ChunkLength_ - from, inExtent))};
}

int64_t TXBlockStream::Read(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const std::span<const uint8_t> bytes = BytesAt(Logical_);
    if (bytes.empty()) break;
    const int64_t n = std::min<int64_t>(count - done, static_cast<int64_t>(bytes.size()));
    std::memcpy(out + done, bytes.data(), static_cast<size_t>(n));
    done += n;
    // A step of n either stays inside the extent, which needs no search, or crosses into the next
    // extent through ExtentOf.
    MoveTo(Logical_ + n);
  }
  return done;
}

// Every write reports zero bytes.
int64_t TXBlockStream::Write(const void*, int64_t) { return 0; }
