// libFuzzer target: Fujifilm raw files' header offsets and transport streams'
// packet runs, with the previews they lead to.
#include "recovery/formats/mts_format.h"
#include "recovery/formats/raf_format.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFormats(data, size, {&TXDRScanFormatRAF::Class(), &TXDRScanFormatMTS::Class()});
  return 0;
}
