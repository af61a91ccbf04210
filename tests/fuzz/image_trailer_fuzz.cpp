// libFuzzer target: opening a card image, whose disk-information trailer is
// found and read back, and the file-system kind taken from its boot sector.
#include "core/streams/error_record.h"
#include "recovery/disk/stream_io.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TXMemoryCard card;
  TXFileDiskIO source;
  if (source.Open(card.Load(data, size), kModeRead)) {
    // What was read must be usable: written out again and read once more.
    const std::string xml = source.DiskInfo.DiskInfoToXml();
    TXDiskInfoRecord again;
    again.DiskInfoFromXml(xml);
    if (source.TrailerOffset() >= static_cast<int64_t>(size)) __builtin_trap();
  }
  ClearError();
  return 0;
}
