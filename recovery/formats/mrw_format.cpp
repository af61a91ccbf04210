/*
 * Sizes MRW camera raw files for carving. FindEnd checks the magic at the start, reads the
 * big-endian header block length at offset 4 and the sensor width and height at offsets 24 and 26,
 * and returns start plus MrwFileLength minus one as the file's last byte. Check accepts a start
 * exactly when FindEnd finds an end, and read errors become a refusal through CheckError.
 */
#include "recovery/formats/mrw_format.h"

#include <array>

#include "core/streams/error_record.h"
#include "recovery/formats/byte_order.h"
#include "recovery/formats/search_bytes.h"
#include "recovery/formats/signatures.h"

namespace {
constexpr uint8_t kMrwMagic[4] = {0x00, 'M', 'R', 'M'};

// A field that cannot be read counts as 0.
uint16_t U16Or0(TXSearch& search, int64_t offset) {
  std::array<uint8_t, 2> b{};
  return ReadSearchBytes(search, offset, b) ? ReadU16(b.data(), TXByteOrder::Big) : 0;
}
}  // namespace

uint64_t MrwFileLength(const TXMrwHeader& h) {
  const uint64_t pixels = uint64_t{h.Width} * h.Height;
  // The samples come in pairs: two 16-bit samples take 4 bytes, two packed 12-bit samples take 3.
  // For example, 3000 x 2000 pixels at 12 bits gives 3,000,000 pairs x 3 = 9,000,000 bytes. With
  // an odd pixel count the last half pair is dropped.
  const uint64_t raw = (pixels / 2) * (h.BitsPerSample == 16 ? 4 : 3);
  return uint64_t{h.BlockLength} + raw;
}

const TXDRScanFormatClass& TXDRScanFormatMRW::Class() {
  static const TXDRScanFormatClass c{12, "TXDRScanFormatMRW", ".mrw", SignatureGroupBit(5),
                                     &ScanFormatBaseClass(), &MakeScanFormat<TXDRScanFormatMRW>};
  return c;
}

int64_t TXDRScanFormatMRW::FindEnd(TXSearch& search, int64_t start) {
  try {
    std::array<uint8_t, 4> length{};
    if (!search.MatchAt(kMrwMagic, 3, start) || !ReadSearchBytes(search, start + 4, length)) return -1;
    TXMrwHeader h;
    h.BlockLength = ReadU32(length.data(), TXByteOrder::Big);
    h.Width = U16Or0(search, start + 24);
    h.Height = U16Or0(search, start + 26);
    if (h.Width == 0 || h.Height == 0) return -1;
    SetDimensions(h.Width, h.Height);
    uint8_t bits = 0;
    // An unreadable bit depth counts as 0, which selects the packed size.
    h.BitsPerSample = search.ReadByteAt(start + 32, bits) ? bits : 0;
    // At most 2^32 + 3 * 2^31 bytes: no overflow past a real start.
    const uint64_t total = MrwFileLength(h);
    if (total == 0) return -1;
    return start + static_cast<int64_t>(total) - 1;
  } catch (const EXError&) {
    CheckError();
    return -1;
  }
}

bool TXDRScanFormatMRW::Check(TXSearch& search, int64_t start) { return FindEnd(search, start) >= 0; }
