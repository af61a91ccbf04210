/*
 * Reads a FAT boot sector and judges whether it can be used. FatTypeOfBootSector picks the type
 * from the type texts, FatGeometryOf turns the fixed little-endian fields into byte offsets and
 * sizes for that type, and IsUsableGeometry and BoundedClusterCount then check and limit those
 * figures against the size of the source. A caller needs the type before the geometry, since the
 * type picks the 16-bit or 32-bit FAT-size field and the entry width.
 */
#include "recovery/disk/fat_boot_sector.h"

#include <algorithm>
#include <string>

#include "core/streams/byte_order.h"

namespace {

// Strips leading and trailing spaces from the n bytes; a field of only spaces gives an empty
// string.
std::string TrimmedText(const uint8_t* p, int n) {
  std::string s(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

uint8_t FatTypeOfBootSector(const uint8_t* boot) {
  const std::string at54 = TrimmedText(boot + 54, 8);
  if (at54 == "FAT12") return ftFAT12;
  if (at54 == "FAT16") return ftFAT16;
  // The FAT32 text at 82 is only looked at when the text at 54 names neither FAT12 nor FAT16.
  if (TrimmedText(boot + 82, 8) == "FAT32") return ftFAT32;
  return ftNone;
}

TXFatGeometry FatGeometryOf(const uint8_t* b, uint8_t fatType) {
  TXFatGeometry g;
  g.BytesPerSector = Le16(b + 11);
  g.SectorsPerCluster = b[13];
  g.ReservedSectors = Le16(b + 14);
  g.NumberOfFats = b[16];
  g.MaxRootEntries = Le16(b + 17);
  // The 16-bit total at 19 is used when it is nonzero; otherwise the 32-bit total at 32 holds the
  // count.
  g.TotalSectors = Le16(b + 19) != 0 ? Le16(b + 19) : Le32(b + 32);
  g.ClusterSize = int64_t{g.BytesPerSector} * g.SectorsPerCluster;
  const uint32_t fatSectors = fatType == ftFAT12 || fatType == ftFAT16 ? Le16(b + 22) : Le32(b + 36);
  g.FatSize = int64_t{fatSectors} * g.BytesPerSector;
  g.RootOffset = g.FatOffset(0) + g.FatSize * g.NumberOfFats;
  g.RootSize = int64_t{g.MaxRootEntries} * 32;
  if (g.MaxRootEntries == 0) {
    g.DataStart = g.RootOffset;
  } else {
    const int64_t bps = std::max<int64_t>(g.BytesPerSector, 1);
    // The root directory is rounded up to whole sectors: 10 entries are 320 bytes, so the data
    // area starts 512 bytes after RootOffset.
    g.DataStart = g.RootOffset + (g.RootSize + bps - 1) / bps * bps;
  }
  if (g.SectorsPerCluster != 0 && g.ClusterSize != 0) {
    // Cluster numbers start at 2, so the count adds 2. For example, 65536 sectors of 512 bytes, 4
    // per cluster, with DataStart at 204800 gives 16384 - 100 + 2 = 16286; the result is clamped
    // into the uint32 range.
    const int64_t count = int64_t{g.TotalSectors} / g.SectorsPerCluster - g.DataStart / g.ClusterSize + 2;
    g.ClusterCount = static_cast<uint32_t>(std::clamp<int64_t>(count, 0, UINT32_MAX));
  }
  return g;
}

uint32_t MaxClusterCount(uint8_t fatType) {
  switch (fatType) {
    case ftFAT12: return 0xFF7;
    case ftFAT16: return 0xFFF7;
    default: return 0x0FFFFFF7;
  }
}

namespace {

int64_t BitsPerEntry(uint8_t fatType) { return fatType == ftFAT12 ? 12 : fatType == ftFAT16 ? 16 : 32; }

}  // namespace

bool IsUsableGeometry(const TXFatGeometry& g, uint8_t fatType, int64_t sourceSize) {
  if (g.BytesPerSector < 512 || g.BytesPerSector > 4096 || !IsPowerOfTwo(g.BytesPerSector) ||
      !IsPowerOfTwo(g.SectorsPerCluster) || g.NumberOfFats == 0 || g.FatSize <= 0 || g.DataStart >= sourceSize)
    return false;
  // Formatters round the FAT up a little; a FAT many times larger than its
  // clusters can use is a damaged boot sector, and would cost memory for nothing.
  const int64_t entries = std::min<int64_t>(g.ClusterCount, MaxClusterCount(fatType));
  const int64_t needed = entries * BitsPerEntry(fatType) / 8;
  // For example, FAT16 with 60000 clusters needs 120000 bytes, so a FAT of up to 305536 bytes
  // passes.
  return g.FatSize <= 2 * needed + 65536;
}

uint32_t BoundedClusterCount(const TXFatGeometry& g, uint8_t fatType, int64_t sourceSize) {
  if (g.ClusterSize <= 0) return 0;
  // The number of entries the FAT bytes can hold; for FAT12 that is 1.5 bytes an entry.
  const int64_t fatEntries = g.FatSize * 8 / BitsPerEntry(fatType);
  // The clusters that fit between DataStart and the end of the source, plus the two reserved
  // numbers; a DataStart past the end counts as no clusters.
  const int64_t sourceClusters = std::max<int64_t>(sourceSize - g.DataStart, 0) / g.ClusterSize + 2;
  return static_cast<uint32_t>(std::clamp<int64_t>(
      std::min({int64_t{g.ClusterCount}, int64_t{MaxClusterCount(fatType)}, fatEntries, sourceClusters}), 0,
      UINT32_MAX));
}
