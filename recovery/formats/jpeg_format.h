// JPEG files: the segment walk to the first scan, the end marker, thumbnails.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "recovery/formats/scan_format.h"

// The four bytes that open a segment: FF, marker, big-endian length.
struct TXJpegSegmentHeader {
  uint8_t Marker = 0;
  uint16_t Length = 0;  // includes the two length bytes
};

// The segment header in `bytes`, or nothing when they do not open a segment.
std::optional<TXJpegSegmentHeader> DecodeJpegSegmentHeader(const std::array<uint8_t, 4>& bytes);

// The position of the first entropy-coded byte behind the start-of-scan header
// of the JPEG at `start`, walking segments by their lengths; -1 when the data is
// not a JPEG (no FF D8, no APPn first, a broken segment), cannot be read, or
// work is to stop.
int64_t WalkJpegHeader(TXSearch& search, int64_t start);

class TXDRScanFormatJPG : public TXDRScanFormat {
 public:
  TXDRScanFormatJPG() : TXDRScanFormat(Class()) {}
  static const TXDRScanFormatClass& Class();

  bool HasThumbnail() const override { return true; }
  bool NeedsPicture() const override { return true; }
  bool DecodeThumbnail(TXSize box, TXSize& size, TXStream& stream, TXPicture& image) override;
  // The end-of-image marker's last byte: the first FF D9 after the first scan begins.
  int64_t FindEnd(TXSearch& search, int64_t start) override;
  bool Check(TXSearch& search, int64_t start) override;
  TXDRThumbnailPlace ThumbnailPlace() const override { return {TXDRThumbnailKind::WholeFile, 0}; }
};
