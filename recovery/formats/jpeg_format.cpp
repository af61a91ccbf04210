#include "recovery/formats/jpeg_format.h"

#include "core/streams/error_record.h"
#include "recovery/formats/jpeg_decode.h"
#include "recovery/formats/signatures.h"

namespace {
constexpr uint8_t kStartOfImage[2] = {0xFF, 0xD8};
constexpr uint8_t kEndOfImage[2] = {0xFF, 0xD9};
constexpr uint8_t kStartOfScan = 0xDA;

bool IsApplicationMarker(uint8_t marker) { return marker >= 0xE0 && marker <= 0xEF; }
}  // namespace

std::optional<TXJpegSegmentHeader> DecodeJpegSegmentHeader(const std::array<uint8_t, 4>& bytes) {
  if (bytes[0] != 0xFF || bytes[1] == 0x00 || bytes[1] == 0xFF) return std::nullopt;
  const auto length = static_cast<uint16_t>((bytes[2] << 8) | bytes[3]);
  // The length counts its own two bytes; less cannot be a segment.
  if (length < 2) return std::nullopt;
  return TXJpegSegmentHeader{bytes[1], length};
}

int64_t WalkJpegHeader(TXSearch& search, int64_t start) {
  if (!search.MatchAt(kStartOfImage, 1, start)) return -1;
  int64_t k = 2;
  // Each segment moves k on by at least 4, and reading past the source's end
  // fails, so the walk is bounded by the source size.
  for (bool first = true;; first = false) {
    std::array<uint8_t, 4> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i)
      if (!search.ReadByteAt(start + k + static_cast<int64_t>(i), bytes[i])) return -1;
    const std::optional<TXJpegSegmentHeader> segment = DecodeJpegSegmentHeader(bytes);
    if (!segment) return -1;
    // A JPEG file begins with an APPn segment (JFIF, EXIF, ...).
    if (first && !IsApplicationMarker(segment->Marker)) return -1;
    if (ShouldStop(search.Worker())) return -1;
    k += 2 + segment->Length;
    if (segment->Marker == kStartOfScan) return start + k;
  }
}

const TXDRScanFormatClass& TXDRScanFormatJPG::Class() {
  static const TXDRScanFormatClass c{0, "TXDRScanFormatJPG", ".jpg", SignatureGroupBit(0),
                                     &ScanFormatBaseClass(), &MakeScanFormat<TXDRScanFormatJPG>};
  return c;
}

int64_t TXDRScanFormatJPG::FindEnd(TXSearch& search, int64_t start) {
  const int64_t scan = WalkJpegHeader(search, start);
  if (scan < 0) return -1;
  // Entropy-coded data cannot hold FF D9, and later scans begin with other markers.
  const int64_t e = search.FindForwardRaw(kEndOfImage, 1, scan);
  if (e < 0 || e <= start) return -1;
  return e + 1;
}

bool TXDRScanFormatJPG::Check(TXSearch& search, int64_t start) {
  return WalkJpegHeader(search, start) >= 0;
}

bool TXDRScanFormatJPG::DecodeThumbnail(TXSize box, TXSize& size, TXStream& stream,
                                        TXPicture& image) {
  try {
    return DecodeThumbnailAt(ThumbnailPlace(), box, stream, size, image);
  } catch (const EXError&) {
    image.Clear();
    size = {0, 0};
    CheckError();
    return false;
  }
}
