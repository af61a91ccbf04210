// RAF camera raw files: a fixed header whose offsets and lengths place the
// embedded JPEG, the raw header and the raw data.
#pragma once

#include <cstdint>
#include <span>

#include "recovery/formats/scan_format.h"

// The header up to the last offset and length it holds.
inline constexpr int64_t kRafHeaderSize = 108;

// The pieces the header places, from the file's first byte.
struct TXRafLayout {
  uint32_t JpegOffset = 0, JpegLength = 0;
  uint32_t RawHeaderOffset = 0, RawHeaderLength = 0;
  uint32_t RawOffset = 0, RawLength = 0;
};

// The layout in the first kRafHeaderSize bytes of a file.
TXRafLayout DecodeRafLayout(std::span<const uint8_t, kRafHeaderSize> header);
// The file's length: the furthest end of a piece; 0 when the layout is not
// sound (no JPEG, a piece inside the header).
uint64_t RafFileLength(const TXRafLayout& layout);

class TXDRScanFormatRAF : public TXDRScanFormat {
 public:
  TXDRScanFormatRAF() : TXDRScanFormat(Class()) {}
  static const TXDRScanFormatClass& Class();

  // The embedded JPEG.
  bool HasThumbnail() const override { return true; }
  bool DecodeThumbnail(TXSize box, TXSize& size, TXStream& stream, TXPicture& image) override;
  int64_t FindEnd(TXSearch& search, int64_t start) override;
  bool Check(TXSearch& search, int64_t start) override;

 private:
  int64_t JpegOffset_ = 0;
};
