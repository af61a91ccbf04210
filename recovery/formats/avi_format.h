// AVI video files (RIFF).
#pragma once

#include "recovery/formats/scan_format.h"

class TXDRScanFormatAVI : public TXDRScanFormat {
 public:
  TXDRScanFormatAVI() : TXDRScanFormat(Class()) {}
  static const TXDRScanFormatClass& Class();
};
