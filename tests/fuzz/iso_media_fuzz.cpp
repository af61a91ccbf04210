// libFuzzer target: the ISO media box walk (QuickTime, MP4, HEIC, CR3) with
// the pictures it leads to, and the box tree below a box.
#include "recovery/formats/iso_media_format.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFormats(data, size,
              {&TXDRScanFormatMOV::Class(), &TXDRScanFormatHEIC::Class(), &TXDRScanFormatCR3::Class()});
  // Child boxes from every early offset, bounded by the input.
  TXMemoryStream stream(std::vector<uint8_t>(data, data + size));
  TXSearch search(&stream);
  for (int64_t from = 0; from < 64 && from < static_cast<int64_t>(size); from += 8)
    FindChildBox(search, from, static_cast<int64_t>(size), "THMB");
  return 0;
}
