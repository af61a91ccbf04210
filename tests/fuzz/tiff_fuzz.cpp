// libFuzzer target: the TIFF directory walk of every TIFF-based format, with
// the previews it finds.
#include <vector>

#include "recovery/formats/format_registry.h"
#include "recovery/formats/tiff_format.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the format, so each gets the whole budget of inputs.
  static const std::vector<const TXDRScanFormatClass*> tiffs = [] {
    std::vector<const TXDRScanFormatClass*> list;
    for (const TXDRScanFormatClass* cls : FormatClasses())
      if (cls->InheritsFrom(TXDRScanFormatTIF::Class())) list.push_back(cls);
    return list;
  }();
  if (size < 1) return 0;
  FuzzFormats(data + 1, size - 1, {tiffs[data[0] % tiffs.size()]});
  return 0;
}
