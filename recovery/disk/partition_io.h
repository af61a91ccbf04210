// One partition of a whole card, read as a volume of its own.
#pragma once

#include <cstdint>
#include <string>

#include "recovery/disk/stream_io.h"

// The bytes [start, start + size) of another buffered stream; offsets are the
// partition's own. Reads raise as the whole stream's do.
class TXPartitionStream : public TXCustomBufStream {
 public:
  // Borrows `whole`, which must outlive this stream.
  TXPartitionStream(TXCustomBufStream& whole, int64_t start, int64_t size);

  int64_t Start() const { return Start_; }

 protected:
  void FillBuffer() override;

 private:
  TXCustomBufStream& Whole_;
  int64_t Start_;
};

// A partition as a sector source, so that the file-system readers see the
// volume at offset 0; extents they report are shifted by Start() to be the
// whole card's.
class TXPartitionDiskIO : public TXCustomDiskIO {
 public:
  // Opens [start, start + size) of `whole`'s stream (clamped to it) as a
  // volume of the file system `fileSystemName` ("FAT32", "FAT", "exFAT", or
  // empty when unknown); false when `whole` is not open or the range is empty.
  bool OpenPartition(TXCustomDiskIO& whole, int64_t start, int64_t size, const std::string& fileSystemName);
  int64_t Start() const { return Start_; }

 private:
  int64_t Start_ = 0;
};
