// libFuzzer target: QuickTime and MP4 atom walks.
#include "recovery/formats/quicktime_format.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFormats(data, size, {&TXDRScanFormatMOV::Class(), &TXDRScanFormatMP4::Class()});
  return 0;
}
