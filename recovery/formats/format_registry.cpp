/*
 * Maps format ids to their classes and builds the signature patterns a scan looks for.
 * FormatClasses lists the classes in id order, so an id indexes the list directly. BuildPatternSet
 * turns the chosen formats' signature groups into a list of patterns plus a map from group to
 * pattern. GroupOfPattern and FormatOfGroup then lead a matched pattern back to its group and to a
 * format.
 */
#include "recovery/formats/format_registry.h"

#include "recovery/formats/avi_format.h"
#include "recovery/formats/extension_kinds.h"
#include "recovery/formats/jpeg_format.h"
#include "recovery/formats/mrw_format.h"
#include "recovery/formats/iso_media_format.h"
#include "recovery/formats/mts_format.h"
#include "recovery/formats/quicktime_format.h"
#include "recovery/formats/raf_format.h"
#include "recovery/formats/tiff_format.h"

std::span<const TXDRScanFormatClass* const> FormatClasses() {
  // Each class's position here must equal its Id; for example, the AVI class sits at 14, its Id.
  static const std::array<const TXDRScanFormatClass*, kFormatCount> classes{
      &TXDRScanFormatJPG::Class(), &TXDRScanFormatTIF::Class(),    &TXDRScanFormatDNG::Class(),
      &TXDRScanFormatCR2::Class(), &TXDRScanFormatNEF::Class(),    &TXDRScanFormatORF::Class(),
      &TXDRScanFormatPEF::Class(), &TXDRScanFormatARW::Class(),    &TXDRScanFormatARWTIF::Class(),
      &TXDRScanFormatSRF::Class(), &TXDRScanFormatSR2::Class(),    &TXDRScanFormatRAW::Class(),
      &TXDRScanFormatMRW::Class(), &TXDRScanFormatRW2::Class(),    &TXDRScanFormatAVI::Class(),
      &TXDRScanFormatMOV::Class(), &TXDRScanFormatMP4::Class(),    &TXDRScanFormat3GP::Class(),
      &TXDRScanFormatM4V::Class(), &TXDRScanFormatHEIC::Class(),   &TXDRScanFormatAVIF::Class(),
      &TXDRScanFormatCR3::Class(), &TXDRScanFormatRAF::Class(),    &TXDRScanFormatMTS::Class(),
  };
  return classes;
}

const TXDRScanFormatClass& FormatClass(uint8_t id) {
  // The top bit is ignored, so 0x8E gives 14 (AVI); low values of 24 and above fall back to JPEG.
  const uint8_t low = id & 0x7F;
  if (low < kFormatCount) return *FormatClasses()[low];
  return TXDRScanFormatJPG::Class();
}

const TXDRScanFormatClass* FormatClassOfExtension(std::string_view extension) {
  std::string lower = LowerExtension(extension);
  // Aliases are mapped to the extension their class carries.
  if (lower == ".heif") lower = ".heic";
  if (lower == ".m2ts") lower = ".mts";
  // Classes are scanned in id order, so the first match is the one with the lowest id.
  for (const TXDRScanFormatClass* c : FormatClasses())
    if (c->Extension == lower) return c;
  return nullptr;
}

TXDRFormatSet AllFormats() { return TXDRFormatSet().set(); }

TXDRPatternSet BuildPatternSet(const TXDRFormatSet& formats) {
  uint32_t groups = 0;
  // Formats that share a group add it only once to the union, so it gets one pattern.
  for (int id = 0; id < kFormatCount; ++id)
    if (formats.test(static_cast<size_t>(id))) groups |= FormatClasses()[id]->SignatureGroups;
  TXDRPatternSet set;
  set.GroupMap.fill(-1);
  for (int g = 0; g < kSignatureGroupCount; ++g) {
    if ((groups & SignatureGroupBit(g)) == 0) continue;
    // Patterns are numbered in ascending group order: with only groups 2 and 6 chosen, GroupMap[2]
    // = 0, GroupMap[6] = 1 and every other entry stays -1.
    set.GroupMap[static_cast<size_t>(g)] = static_cast<int>(set.Patterns.size());
    const std::string_view bytes = SignatureGroups()[static_cast<size_t>(g)].Bytes;
    set.Patterns.emplace_back(bytes.begin(), bytes.end());
    set.Offsets.push_back(SignatureGroups()[static_cast<size_t>(g)].Offset);
  }
  return set;
}

uint8_t FormatOfGroup(int group) {
  if (group < 0 || group >= kSignatureGroupCount) return 0;
  for (const TXDRScanFormatClass* c : FormatClasses())
    if ((c->SignatureGroups & SignatureGroupBit(group)) != 0) return c->Id;
  return 0;
}

int GroupOfPattern(const TXDRGroupMap& map, int patternIndex) {
  // -1 marks the groups left out; it is no pattern's index.
  if (patternIndex < 0) return 0;
  // This is the reverse lookup of GroupMap: in the example above, pattern 1 gives group 6.
  for (int g = 0; g < kSignatureGroupCount; ++g)
    if (map[static_cast<size_t>(g)] == patternIndex) return g;
  return 0;
}
