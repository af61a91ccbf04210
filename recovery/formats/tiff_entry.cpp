/*
 * Decodes TIFF byte-order marks and 12-byte directory entries. DecodeTiffEntry sizes the entry's
 * data with TiffTypeSize. When the data fits in the 4-byte field, it splits that field into up to
 * four inline elements.
 */
#include "recovery/formats/tiff_entry.h"

std::optional<TXByteOrder> DecodeTiffByteOrder(std::span<const uint8_t, 2> bytes) {
  if (bytes[0] == 'I' && bytes[1] == 'I') return TXByteOrder::Little;
  if (bytes[0] == 'M' && bytes[1] == 'M') return TXByteOrder::Big;
  return std::nullopt;
}

uint32_t TiffTypeSize(uint16_t type) {
  // Indexed by field type number; any type past the end of the table gets 0.
  static constexpr uint8_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  return type < std::size(kSizes) ? kSizes[type] : 0;
}

TXTiffEntry DecodeTiffEntry(std::span<const uint8_t, kTiffEntrySize> bytes, TXByteOrder order) {
  TXTiffEntry e;
  e.Tag = ReadU16(bytes.data(), order);
  e.Type = ReadU16(bytes.data() + 2, order);
  e.Count = ReadU32(bytes.data() + 4, order);
  e.Field = ReadU32(bytes.data() + 8, order);
  for (size_t i = 0; i < 4; ++i) e.FieldBytes[i] = bytes[8 + i];
  const uint32_t size = TiffTypeSize(e.Type);
  e.Value = e.Field;
  // Out-of-line data or an unknown type leaves Value as the raw field and Inline all zero.
  if (e.OutOfLine() || size == 0) return e;
  for (uint32_t i = 0; i < e.Count && i < 4; ++i) {
    const uint8_t* p = bytes.data() + 8 + i * size;
    e.Inline[i] = size == 1 ? *p : size == 2 ? ReadU16(p, order) : ReadU32(p, order);
  }
  // For example, one SHORT held in the entry makes Value that 16-bit element rather than the whole
  // 32-bit field.
  if (size == 2) e.Value = e.Inline[0];
  return e;
}
