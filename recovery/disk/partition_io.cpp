/*
 * Presents a range of a whole card's stream as a volume starting at offset 0. TXPartitionStream
 * fills each window by seeking the whole stream to Start_ plus the window's offset, and
 * OpenPartition clamps the range, builds that stream and sets the volume's disk information before
 * the file system is detected.
 */
#include "recovery/disk/partition_io.h"

#include <algorithm>
#include <cstring>
#include <memory>

TXPartitionStream::TXPartitionStream(TXCustomBufStream& whole, int64_t start, int64_t size)
    : TXCustomBufStream(whole.BufferSize(), whole.Name()), Whole_(whole), Start_(start) {
  Size_ = size;
}

void TXPartitionStream::FillBuffer() {
  // The window starts at the position rounded down to a multiple of the buffer size.
  const int64_t start = Position_ - Position_ % BufferSize_;
  BeginWindow(start);
  // Zeros stand for what the whole stream could not read, even when it raises.
  std::memset(Window_.data(), 0, Window_.size());
  const int64_t want = std::min<int64_t>(BufferSize_, Size_ - start);
  int64_t got = 0;
  // Nothing is read unless the seek lands exactly at the wanted offset.
  if (Whole_.Seek(Start_ + start, TXSeekOrigin::Beginning) == Start_ + start) got = Whole_.Read(Window_.data(), want);
  NoteShortWindow(std::max<int64_t>(got, 0), /*pastRealEnd=*/true, 0);
  if (OnFill) OnFill(start);
}

bool TXPartitionDiskIO::OpenPartition(TXCustomDiskIO& whole, int64_t start, int64_t size,
                                      const std::string& fileSystemName) {
  Close();
  TXCustomBufStream* stream = whole.GetStream();
  if (stream == nullptr || start < 0 || start >= stream->GetSize()) return false;
  // The size is cut to what remains of the whole stream after start.
  size = std::min(size, stream->GetSize() - start);
  if (size <= 0) return false;
  Start_ = start;
  Stream_ = std::make_unique<TXPartitionStream>(*stream, start, size);
  DiskInfo.Clear();
  DiskInfo.RootPath = whole.DiskInfo.RootPath;
  DiskInfo.FileSystemName = fileSystemName;
  DiskInfo.TotalBytes = DiskInfo.Size = size;
  DetectFileSystemKind();
  return true;
}
