#include "recovery/formats/mrw_format.h"

#include "recovery/formats/signatures.h"

const TXDRScanFormatClass& TXDRScanFormatMRW::Class() {
  static const TXDRScanFormatClass c{12, "TXDRScanFormatMRW", ".mrw", SignatureGroupBit(5),
                                     &ScanFormatBaseClass(), &MakeScanFormat<TXDRScanFormatMRW>};
  return c;
}
