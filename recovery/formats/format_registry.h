// The table of carved formats: ids, classes, extensions and signature groups.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "recovery/disk/search.h"
#include "recovery/formats/scan_format.h"
#include "recovery/formats/signatures.h"

inline constexpr int kFormatCount = 24;

// A set of format ids 0 to 23.
using TXDRFormatSet = std::bitset<kFormatCount>;

// For each signature group, its pattern index in a pattern set, or -1.
using TXDRGroupMap = std::array<int, kSignatureGroupCount>;

// The start signatures of a set of formats, in ascending group order.
struct TXDRPatternSet {
  TXPatternList Patterns;
  std::vector<uint8_t> Offsets;  // per pattern, where it lies behind the candidate
  TXDRGroupMap GroupMap{};
};

// The classes of ids 0 to 23, in id order.
std::span<const TXDRScanFormatClass* const> FormatClasses();
// The class of `id` (low 7 bits); any other id gives the JPEG class.
const TXDRScanFormatClass& FormatClass(uint8_t id);
// The class of the lowest id with this extension (any case; ".heif" and
// ".m2ts" name the classes of ".heic" and ".mts"), or null.
const TXDRScanFormatClass* FormatClassOfExtension(std::string_view extension);
// Ids 0 to 23.
TXDRFormatSet AllFormats();
// The union of the formats' signature groups as patterns 0, 1, 2, ...
TXDRPatternSet BuildPatternSet(const TXDRFormatSet& formats);
// The lowest id whose groups contain `group`; 0 when none.
uint8_t FormatOfGroup(int group);
// The group whose map entry is `patternIndex`; 0 when none or negative.
int GroupOfPattern(const TXDRGroupMap& map, int patternIndex);
