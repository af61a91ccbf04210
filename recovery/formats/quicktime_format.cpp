#include "recovery/formats/quicktime_format.h"

#include "recovery/formats/signatures.h"

namespace {
// The three ftyp sizes and the skip atom.
constexpr uint32_t kQuickTimeGroups =
    SignatureGroupBit(7) | SignatureGroupBit(8) | SignatureGroupBit(9) | SignatureGroupBit(10);
}  // namespace

const TXDRScanFormatClass& TXDRScanFormatMOV::Class() {
  static const TXDRScanFormatClass c{15, "TXDRScanFormatMOV", ".mov", kQuickTimeGroups,
                                     &ScanFormatBaseClass(), &MakeScanFormat<TXDRScanFormatMOV>};
  return c;
}

const TXDRScanFormatClass& TXDRScanFormatMP4::Class() {
  static const TXDRScanFormatClass c{16, "TXDRScanFormatMP4", ".mp4", kQuickTimeGroups,
                                     &TXDRScanFormatMOV::Class(), &MakeScanFormat<TXDRScanFormatMP4>};
  return c;
}
