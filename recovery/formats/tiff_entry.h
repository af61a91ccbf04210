// TIFF headers and directory entries decoded from bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "recovery/formats/byte_order.h"

inline constexpr uint16_t kTiffTypeAscii = 2;
inline constexpr size_t kTiffEntrySize = 12;

// The byte order named by the first two bytes of a TIFF header ("II" or "MM").
std::optional<TXByteOrder> DecodeTiffByteOrder(std::span<const uint8_t, 2> bytes);

// Bytes per element of a field type; 0 for types this reader does not know.
uint32_t TiffTypeSize(uint16_t type);

// One 12-byte directory entry.
struct TXTiffEntry {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  uint32_t Field = 0;  // the value field as a 32-bit number: data or data offset
  // The value: a single 16-bit number held in the entry is the first two
  // bytes of the field; anything else is the whole field.
  uint32_t Value = 0;
  // Up to four elements held in the entry itself, decoded by the type's size.
  std::array<uint32_t, 4> Inline{};
  std::array<uint8_t, 4> FieldBytes{};  // as stored, for in-entry text

  uint64_t DataSize() const { return uint64_t{TiffTypeSize(Type)} * Count; }
  // The data lies elsewhere and Field is its offset.
  bool OutOfLine() const { return DataSize() > 4; }
};

TXTiffEntry DecodeTiffEntry(std::span<const uint8_t, kTiffEntrySize> bytes, TXByteOrder order);
