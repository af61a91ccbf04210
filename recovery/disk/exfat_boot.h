// The exFAT boot region: geometry, checksum, and the backup region when the main one is damaged.
#pragma once

#include <cstdint>

#include "core/streams/stream.h"

// A boot region is 12 sectors: boot sector, 8 extended boot sectors, OEM
// parameters, a reserved sector and the checksum sector. The backup follows.
inline constexpr int kExFatBootRegionSectors = 12;

struct TXExFatGeometry {
  uint32_t BytesPerSector = 0;
  uint32_t SectorsPerCluster = 0;
  uint64_t VolumeSectors = 0;
  uint32_t FatOffset = 0;          // sectors
  uint32_t FatLength = 0;          // sectors
  uint32_t ClusterHeapOffset = 0;  // sectors
  uint32_t ClusterCount = 0;       // as declared
  uint32_t RootCluster = 0;
  uint32_t VolumeSerial = 0;
  uint16_t VolumeFlags = 0;
  uint8_t NumberOfFats = 0;
  bool FromBackup = false;  // the main region was damaged

  int64_t ClusterSize() const { return int64_t{BytesPerSector} * SectorsPerCluster; }
  // The FAT in use (the second one when the volume says so and has two).
  int64_t ActiveFatOffset() const {
    const int64_t second = (VolumeFlags & 1) && NumberOfFats == 2 ? FatLength : 0;
    return (int64_t{FatOffset} + second) * BytesPerSector;
  }
  int64_t HeapOffset() const { return int64_t{ClusterHeapOffset} * BytesPerSector; }
  // Clusters are numbered from 2.
  int64_t ClusterOffset(uint32_t cluster) const {
    return HeapOffset() + (static_cast<int64_t>(cluster) - 2) * ClusterSize();
  }
};

// The geometry a boot sector declares; nullopt-like false when it is not an
// exFAT boot sector with values a real volume can have.
bool ExFatGeometryOf(const uint8_t* sector512, TXExFatGeometry& g);

// The checksum of a boot region's first 11 sectors (`bytes` of 11 * sector size),
// leaving out the volume flags and the percent in use, which change without it.
uint32_t ExFatBootChecksum(const uint8_t* bytes, int64_t size);

// Reads the main boot region of `stream`, and the backup when the main one is
// not an exFAT boot sector or fails its checksum; false when neither holds.
bool ReadExFatBootRegion(TXStream& stream, TXExFatGeometry& g);
