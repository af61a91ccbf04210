/*
 * Sizes RAF raw files from their fixed header. FindEnd matches the magic text at the start, reads
 * the first kRafHeaderSize bytes, decodes the six big-endian offset and length words at byte 84,
 * and takes the furthest piece end as the file's length. It keeps the embedded JPEG's offset,
 * which DecodeThumbnail uses to decode the preview through an offset view of the file. FindEnd
 * must therefore have succeeded on the same object first; otherwise the thumbnail is refused.
 */
#include "recovery/formats/raf_format.h"

#include <algorithm>
#include <array>

#include "core/streams/error_record.h"
#include "recovery/formats/byte_order.h"
#include "recovery/formats/jpeg_decode.h"
#include "recovery/formats/offset_stream.h"
#include "recovery/formats/search_bytes.h"
#include "recovery/formats/signatures.h"

namespace {
constexpr uint8_t kIdRaf = 22;
constexpr std::string_view kRafMagic = "FUJIFILMCCD-RAW";
constexpr size_t kLayoutAt = 84;

// A piece's end; 0 for an absent piece, UINT64_MAX for one inside the header.
uint64_t PieceEnd(uint32_t offset, uint32_t length) {
  // Both words zero means the piece is absent and adds nothing to the length. A piece starting
  // inside the 108-byte header, or with zero length, makes the whole layout unsound.
  if (offset == 0 && length == 0) return 0;
  if (offset < kRafHeaderSize || length == 0) return UINT64_MAX;
  return uint64_t{offset} + length;
}
}  // namespace

TXRafLayout DecodeRafLayout(std::span<const uint8_t, kRafHeaderSize> header) {
  const uint8_t* p = header.data() + kLayoutAt;
  auto at = [p](int i) { return ReadU32(p + 4 * i, TXByteOrder::Big); };
  return {at(0), at(1), at(2), at(3), at(4), at(5)};
}

uint64_t RafFileLength(const TXRafLayout& l) {
  // A file with no JPEG piece is refused. Example: a JPEG at 148 with length 1000, a raw header at
  // 1148 with length 200, and raw data at 2048 with length 5000 give ends 1148, 1348 and 7048, so
  // the file is 7048 bytes.
  if (l.JpegOffset == 0 || l.JpegLength == 0) return 0;
  const uint64_t ends[] = {PieceEnd(l.JpegOffset, l.JpegLength), PieceEnd(l.RawHeaderOffset, l.RawHeaderLength),
                           PieceEnd(l.RawOffset, l.RawLength)};
  uint64_t last = 0;
  for (uint64_t e : ends) {
    if (e == UINT64_MAX) return 0;
    last = std::max(last, e);
  }
  return last;
}

const TXDRScanFormatClass& TXDRScanFormatRAF::Class() {
  static const TXDRScanFormatClass c{kIdRaf, "TXDRScanFormatRAF", ".raf", SignatureGroupBit(18),
                                     &ScanFormatBaseClass(), &MakeScanFormat<TXDRScanFormatRAF>};
  return c;
}

int64_t TXDRScanFormatRAF::FindEnd(TXSearch& search, int64_t start) {
  // The offset is cleared first, so a failed match leaves no offset from an earlier file for
  // DecodeThumbnail.
  JpegOffset_ = 0;
  try {
    const std::span<const uint8_t> magic(reinterpret_cast<const uint8_t*>(kRafMagic.data()), kRafMagic.size());
    std::array<uint8_t, kRafHeaderSize> header{};
    if (start < 0 || !search.MatchAt(magic, static_cast<int64_t>(magic.size()) - 1, start) ||
        !ReadSearchBytes(search, start, header))
      return -1;
    const TXRafLayout layout = DecodeRafLayout(header);
    // At most 2^33 bytes: no overflow past a real start.
    const uint64_t length = RafFileLength(layout);
    if (length == 0) return -1;
    JpegOffset_ = layout.JpegOffset;
    return start + static_cast<int64_t>(length) - 1;
  } catch (const EXError&) {
    CheckError();
    return -1;
  }
}

bool TXDRScanFormatRAF::Check(TXSearch& search, int64_t start) { return FindEnd(search, start) >= 0; }

bool TXDRScanFormatRAF::DecodeThumbnail(TXSize box, TXSize& size, TXStream& stream, TXPicture& image) {
  size = {0, 0};
  image.Clear();
  // An empty stream has no preview to read.
  if (JpegOffset_ <= 0 || stream.GetSize() == 0) return false;
  try {
    TXOffsetStream preview(stream, JpegOffset_);
    TXJpegDecodeInfo info;
    // The picture's size stays unknown: the preview is smaller than the raw image.
    return DecodeJpegPicture(preview, box, image, info);
  } catch (const EXError&) {
    image.Clear();
    CheckError();
    return false;
  }
}
