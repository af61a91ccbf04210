// MRW camera raw files.
#pragma once

#include <cstdint>

#include "recovery/formats/scan_format.h"

// The header fields that size an MRW file.
struct TXMrwHeader {
  uint32_t BlockLength = 0;  // the header block behind the first eight bytes
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t BitsPerSample = 0;  // 16: unpacked samples; otherwise 12-bit packed
};

// The file's length: the header block and the raw samples behind it.
uint64_t MrwFileLength(const TXMrwHeader& header);

class TXDRScanFormatMRW : public TXDRScanFormat {
 public:
  TXDRScanFormatMRW() : TXDRScanFormat(Class()) {}
  static const TXDRScanFormatClass& Class();

  // From the header block length and the sensor size; sets width and height.
  int64_t FindEnd(TXSearch& search, int64_t start) override;
  bool Check(TXSearch& search, int64_t start) override;
};
