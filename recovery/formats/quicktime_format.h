// QuickTime movies and the MP4 files they may turn out to be.
#pragma once

#include "recovery/formats/scan_format.h"

class TXDRScanFormatMOV : public TXDRScanFormat {
 public:
  TXDRScanFormatMOV() : TXDRScanFormat(Class()) {}
  static const TXDRScanFormatClass& Class();

 protected:
  explicit TXDRScanFormatMOV(const TXDRScanFormatClass& cls) : TXDRScanFormat(cls) {}
};

class TXDRScanFormatMP4 : public TXDRScanFormatMOV {
 public:
  TXDRScanFormatMP4() : TXDRScanFormatMOV(Class()) {}
  static const TXDRScanFormatClass& Class();
};
