// libFuzzer target: the AVI (RIFF) header and end.
#include "recovery/formats/avi_format.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFormats(data, size, {&TXDRScanFormatAVI::Class()});
  return 0;
}
