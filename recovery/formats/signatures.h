// The start signatures the deep scan looks for at sector boundaries.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "recovery/disk/search.h"

struct TXSignatureGroup {
  std::string_view Bytes;   // the signature
  uint8_t OwnerFormatId;    // the first format whose groups contain it
  std::string_view Label;   // short description for listings
  uint8_t Offset = 0;       // where the signature lies behind the sector start
};

inline constexpr int kSignatureGroupCount = 20;

// The bit of a group in a format's signature-group mask.
inline constexpr uint32_t SignatureGroupBit(int group) { return uint32_t{1} << group; }

// Groups 0 to 19 in order.
const std::array<TXSignatureGroup, kSignatureGroupCount>& SignatureGroups();

// The patterns of all groups, pattern index = group.
TXPatternList AllSignaturePatterns();
// Their offsets, index = group.
std::vector<uint8_t> AllSignatureOffsets();
