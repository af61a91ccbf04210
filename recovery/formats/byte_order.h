// Integers of on-disk structures decoded from bytes in a stated byte order.
#pragma once

#include <cstdint>

enum class TXByteOrder { Little, Big };

// `p` must point to at least two readable bytes.
inline uint16_t ReadU16(const uint8_t* p, TXByteOrder order) {
  return order == TXByteOrder::Little ? static_cast<uint16_t>(p[0] | p[1] << 8)
                                      : static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// The bytes 01 02 03 04 give 0x04030201 in little order and 0x01020304 in big order.
inline uint32_t ReadU32(const uint8_t* p, TXByteOrder order) {
  if (order == TXByteOrder::Little)
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

inline uint64_t ReadU64(const uint8_t* p, TXByteOrder order) {
  const uint64_t first = ReadU32(p, order);
  const uint64_t second = ReadU32(p + 4, order);
  // Two 32-bit halves read in the same order; in little order the half at `p` is the low one, in
  // big order the high one.
  return order == TXByteOrder::Little ? first | second << 32 : first << 32 | second;
}
