// The FAT boot sector: type, geometry and the checks that make it usable.
#pragma once

#include <cstdint>

inline constexpr int kBootSectorSize = 512;

// FAT types, numbered as the file-system kinds.
enum TXFatType : uint8_t { ftNone = 0, ftFAT12 = 2, ftFAT16 = 3, ftFAT32 = 4 };

// From the type texts at 54 ("FAT12", "FAT16") and 82 ("FAT32") only.
uint8_t FatTypeOfBootSector(const uint8_t* boot);

struct TXFatGeometry {
  uint32_t BytesPerSector = 0;
  uint32_t SectorsPerCluster = 0;
  uint32_t ReservedSectors = 0;
  uint32_t NumberOfFats = 0;
  uint32_t MaxRootEntries = 0;
  uint32_t TotalSectors = 0;
  int64_t ClusterSize = 0;
  int64_t FatSize = 0;     // bytes of one FAT
  int64_t RootOffset = 0;  // the FAT16 root directory; the FAT32 data area
  int64_t RootSize = 0;
  int64_t DataStart = 0;
  uint32_t ClusterCount = 0;  // as the boot sector declares it

  int64_t FatOffset(int n) const { return n * FatSize + int64_t{ReservedSectors} * BytesPerSector; }
  int64_t ClusterOffset(uint32_t cluster) const {
    return DataStart + (static_cast<int64_t>(cluster) - 2) * ClusterSize;
  }
};

TXFatGeometry FatGeometryOf(const uint8_t* boot, uint8_t fatType);

// False for geometry no real volume has: sector size not a power of two from 512
// to 4096, cluster factor not a power of two, no FAT or an empty one, data
// beyond the source, or a FAT far larger than its clusters need.
bool IsUsableGeometry(const TXFatGeometry& g, uint8_t fatType, int64_t sourceSize);

// The table length a FAT type can address (cluster numbers 0 .. highest valid).
uint32_t MaxClusterCount(uint8_t fatType);

// The number of clusters a table may hold: the declared count, bounded by what
// the FAT type can address, the FAT's entries and the clusters the source holds.
uint32_t BoundedClusterCount(const TXFatGeometry& g, uint8_t fatType, int64_t sourceSize);
