// libFuzzer target: the JPEG segment walk, end search and thumbnail decoding.
#include "recovery/formats/jpeg_format.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFormats(data, size, {&TXDRScanFormatJPG::Class()});
  return 0;
}
