/*
 * Feeds fuzz input to scan code in two shapes. One is a card image file whose path, a memfd under
 * /proc/self/fd, the disk source opens like any image. The other is an in-memory stream on which
 * each format class runs its start check, end search, thumbnail and validation in turn. One card
 * object is reused across inputs, so Load rewrites it every time.
 */
#include "tests/fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/streams/error_record.h"
#include "core/streams/stream.h"
#include "recovery/disk/search.h"

TXMemoryCard::TXMemoryCard() {
  Fd_ = memfd_create("card", 0);
  if (Fd_ < 0) std::abort();
  Path_ = "/proc/self/fd/" + std::to_string(Fd_);
}

TXMemoryCard::~TXMemoryCard() { close(Fd_); }

const std::string& TXMemoryCard::Load(const uint8_t* data, size_t size) {
  // Truncating first drops the tail of a longer earlier input, and any short write aborts rather
  // than let a scan read stale bytes.
  if (ftruncate(Fd_, 0) != 0 || pwrite(Fd_, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  return Path_;
}

void FuzzFormats(const uint8_t* data, size_t size,
                 std::initializer_list<const TXDRScanFormatClass*> classes) {
  const int64_t length = static_cast<int64_t>(size);
  TXMemoryStream stream(std::vector<uint8_t>(data, data + size));
  for (const TXDRScanFormatClass* cls : classes) {
    ClearError();
    TXSearch search(&stream);
    std::unique_ptr<TXDRScanFormat> format = cls->New();
    format->Check(search, 0);
    format = cls->New();
    const int64_t last = format->FindEnd(search, 0);
    if (last < 0) continue;
    // What a restore would take: the claimed end, within the source.
    TXBlocks extents{{0, std::min(last + 1, length)}};
    TXSize size2;
    TXPicture picture;
    format->MakeThumbnail(size2, picture, extents, stream);
    cls->New()->Validate(stream, extents);
  }
  ClearError();
}
