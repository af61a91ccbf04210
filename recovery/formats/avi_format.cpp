#include "recovery/formats/avi_format.h"

#include "recovery/formats/signatures.h"

const TXDRScanFormatClass& TXDRScanFormatAVI::Class() {
  static const TXDRScanFormatClass c{14, "TXDRScanFormatAVI", ".avi", SignatureGroupBit(6),
                                     &ScanFormatBaseClass(), &MakeScanFormat<TXDRScanFormatAVI>};
  return c;
}
