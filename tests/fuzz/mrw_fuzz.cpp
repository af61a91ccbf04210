// libFuzzer target: the MRW header, end and preview.
#include "recovery/formats/mrw_format.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFormats(data, size, {&TXDRScanFormatMRW::Class()});
  return 0;
}
