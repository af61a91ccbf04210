// The bytes of an extent list of another stream, read as one stream.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/streams/stream.h"
#include "recovery/disk/blocks.h"

class TXCustomBufStream;

// Read only; borrows both the stream and the list, which must not change
// while the block stream is in use.
class TXBlockStream : public TXStream {
 public:
  TXBlockStream(TXStream& stream, const TXBlocks& blocks);

  // Bytes read; stops at the end of the last extent or where the wrapped stream
  // yields nothing. Raises like the wrapped stream's read.
  int64_t Read(void* buffer, int64_t count) override;
  // Refused: block streams are read only.
  int64_t Write(const void* buffer, int64_t count) override;
  // Clamped to 0 .. size; the logical position.
  int64_t Seek(int64_t offset, TXSeekOrigin origin) override;
  int64_t GetSize() override { return Blocks_.Total(); }
  // The size is the list's total; setting it does nothing.
  void SetSize(int64_t) override {}

  // The bytes from logical `position` on, up to the end of their extent and of
  // what the wrapped stream holds at hand (its window, or a chunk read here);
  // empty at or past the end or where the wrapped stream yields nothing.
  // Does not move the position. Raises like the wrapped stream's read.
  std::span<const uint8_t> BytesAt(int64_t position);

  // The cursor: logical position, matching physical offset, extent index.
  int64_t Logical() const { return Logical_; }
  int64_t Physical() const { return Physical_; }
  size_t Index() const { return Index_; }
  const TXBlocks& Blocks() const { return Blocks_; }

 private:
  // Moves the cursor to a logical position in 0 .. size.
  void MoveTo(int64_t position);
  // The extent holding logical `position` (< size) and its logical start.
  size_t ExtentOf(int64_t position) const;

  TXStream& Stream_;
  TXCustomBufStream* Buffered_;  // Stream_ when it has a window
  const TXBlocks& Blocks_;
  std::vector<int64_t> LogicalStarts_;  // per extent
  int64_t Logical_ = 0;
  int64_t Physical_ = -1;
  size_t Index_ = 0;
  std::vector<uint8_t> Chunk_;  // for wrapped streams without a window
  int64_t ChunkStart_ = 0;       // physical offset of Chunk_[0]
  int64_t ChunkLength_ = 0;      // valid bytes in Chunk_
};
