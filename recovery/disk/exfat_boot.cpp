#include "recovery/disk/exfat_boot.h"

#include <cstring>
#include <vector>

#include "core/streams/byte_order.h"
#include "recovery/disk/byte_access.h"

bool ExFatGeometryOf(const uint8_t* b, TXExFatGeometry& g) {
  if (std::memcmp(b + 3, "EXFAT   ", 8) != 0 || b[510] != 0x55 || b[511] != 0xAA) return false;
  // A FAT boot sector's fields live here; exFAT keeps them zero.
  for (int i = 11; i < 64; ++i)
    if (b[i] != 0) return false;
  const uint8_t sectorShift = b[108], clusterShift = b[109];
  if (sectorShift < 9 || sectorShift > 12 || clusterShift > 25 - sectorShift) return false;
  g = TXExFatGeometry{};
  g.BytesPerSector = 1u << sectorShift;
  g.SectorsPerCluster = 1u << clusterShift;
  g.VolumeSectors = GetLE<uint64_t>({b, 512}, 72);
  g.FatOffset = Le32(b + 80);
  g.FatLength = Le32(b + 84);
  g.ClusterHeapOffset = Le32(b + 88);
  g.ClusterCount = Le32(b + 92);
  g.RootCluster = Le32(b + 96);
  g.VolumeSerial = Le32(b + 100);
  g.VolumeFlags = Le16(b + 106);
  g.NumberOfFats = b[110];
  if (g.NumberOfFats != 1 && g.NumberOfFats != 2) return false;
  if (g.FatOffset < 24 || g.FatLength == 0 || g.ClusterCount == 0 || g.ClusterCount > 0xFFFFFFF5u) return false;
  // The FAT must hold every cluster, and the heap must follow the FATs.
  if (uint64_t{g.FatLength} * g.BytesPerSector / 4 < uint64_t{g.ClusterCount} + 2) return false;
  if (uint64_t{g.ClusterHeapOffset} < uint64_t{g.FatOffset} + uint64_t{g.FatLength} * g.NumberOfFats) return false;
  return g.RootCluster >= 2 && g.RootCluster < uint64_t{g.ClusterCount} + 2;
}

uint32_t ExFatBootChecksum(const uint8_t* bytes, int64_t size) {
  uint32_t sum = 0;
  for (int64_t i = 0; i < size; ++i) {
    if (i == 106 || i == 107 || i == 112) continue;
    sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + bytes[i];
  }
  return sum;
}

namespace {

// The region starting at `offset` checked with the sector size `expected`
// (0: whatever its boot sector declares).
bool ReadRegionAt(TXStream& stream, int64_t offset, uint32_t expected, TXExFatGeometry& g) {
  uint8_t boot[512];
  if (!ReadBytesAt(stream, offset, boot, sizeof boot) || !ExFatGeometryOf(boot, g)) return false;
  if (expected != 0 && g.BytesPerSector != expected) return false;
  const int64_t sector = g.BytesPerSector;
  std::vector<uint8_t> region(static_cast<size_t>(sector * kExFatBootRegionSectors));
  if (offset + static_cast<int64_t>(region.size()) > stream.GetSize()) return false;
  ReadBytesAt(stream, offset, region.data(), static_cast<int64_t>(region.size()));
  const uint32_t sum = ExFatBootChecksum(region.data(), sector * 11);
  // The checksum sector repeats the value to its end.
  for (int64_t at = sector * 11; at < sector * 12; at += 4)
    if (Le32(region.data() + at) != sum) return false;
  return true;
}

}  // namespace

bool ReadExFatBootRegion(TXStream& stream, TXExFatGeometry& g) {
  if (ReadRegionAt(stream, 0, 0, g)) return true;
  // The main region gives no trustworthy sector size: each one is tried for the backup.
  for (uint32_t sector = 512; sector <= 4096; sector *= 2) {
    if (ReadRegionAt(stream, int64_t{sector} * kExFatBootRegionSectors, sector, g)) {
      g.FromBackup = true;
      return true;
    }
  }
  return false;
}
