// Reading short runs of bytes through a search, with its stop check.
#pragma once

#include <cstdint>
#include <span>

#include "recovery/disk/search.h"

// Fills `out` from `offset`; false when work is to stop or a byte lies at or
// past the end of the search's source.
inline bool ReadSearchBytes(TXSearch& search, int64_t offset, std::span<uint8_t> out) {
  for (size_t i = 0; i < out.size(); ++i)
    if (!search.ReadByteAt(offset + static_cast<int64_t>(i), out[i])) return false;
  return true;
}

// Reads up to `out.size()` bytes from `offset` and stops at the first that
// cannot be read; the number read.
inline size_t ReadSearchPrefix(TXSearch& search, int64_t offset, std::span<uint8_t> out) {
  size_t i = 0;
  while (i < out.size() && search.ReadByteAt(offset + static_cast<int64_t>(i), out[i])) ++i;
  return i;
}

// The size of the search's source; 0 without one.
inline int64_t SearchSourceSize(TXSearch& search) {
  return search.Source() != nullptr ? search.Source()->GetSize() : 0;
}
