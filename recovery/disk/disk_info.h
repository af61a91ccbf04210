// What is known about a volume, and the disk-information trailer of card images.
#pragma once

#include <cstdint>
#include <string>

struct TXDiskInfoRecord {
  std::string RootPath;          // the device path; empty when read from a trailer
  uint32_t VolumeSerial = 0;
  uint32_t FileSystemFlags = 0;
  uint32_t MaxComponentLength = 0;
  std::string VolumeName;
  std::string FileSystemName;    // "FAT32", "FAT", "exFAT", "NTFS", ...
  int32_t SectorSize = 0;
  int32_t SectorsPerCluster = 0;
  int32_t ClusterSize = 0;       // SectorSize * SectorsPerCluster when both are known
  int64_t TotalClusters = 0;
  int64_t TotalBytes = 0;
  int64_t FreeClusters = 0;
  int64_t FreeBytes = 0;
  int64_t Size = 0;              // bytes a reader may address in the source

  void Clear() { *this = TXDiskInfoRecord{}; }
  // The cluster size, or 1024 when it is unknown.
  int32_t ClusterSizeOrDefault() const { return ClusterSize != 0 ? ClusterSize : 1024; }

  // Fills the record from the operating system's view of the block device `root`.
  bool ReadVolumeInfo(const std::string& root);
  // Fills the sizes from the drive's geometry; false when it cannot be read.
  bool ReadDriveGeometry(const std::string& devicePath);
  // The trailer text "<xml>" CR LF elements CR LF "</xml>".
  std::string DiskInfoToXml() const;
  // Parses a trailer; missing or malformed values read as 0 or empty.
  void DiskInfoFromXml(const std::string& text);
};

// Bytes per sector and sectors per cluster from a boot sector of the named file
// system ("FAT", "FAT32", "NTFS", "exFAT"); false when it holds no sane values.
bool ClusterGeometryOfBootSector(const uint8_t* sector512, const std::string& fileSystemName,
                                 int32_t& bytesPerSector, int32_t& sectorsPerCluster);
