// MRW camera raw files.
#pragma once

#include "recovery/formats/scan_format.h"

class TXDRScanFormatMRW : public TXDRScanFormat {
 public:
  TXDRScanFormatMRW() : TXDRScanFormat(Class()) {}
  static const TXDRScanFormatClass& Class();
};
