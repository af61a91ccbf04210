// What Linux knows about a block device: capacity, sectors, file system, mount.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct TXVolumeQuery {
  int64_t SizeBytes = 0;
  uint32_t SectorSize = 0;          // logical sector size
  std::string FileSystemType;       // as libblkid names it ("vfat", "exfat", ...)
  std::string FileSystemVersion;    // libblkid's VERSION ("FAT32", ...)
  std::string Label;
  std::optional<uint32_t> Serial;   // from the volume's id, when it has one
  std::string MountPoint;           // empty when not mounted
  // From statvfs of the mount point; zero when not mounted.
  uint32_t BlockSize = 0;
  uint32_t MaxNameLength = 0;
  int64_t FreeBlocks = 0;           // available to the caller
  int64_t FreeBytes = 0;
  std::array<uint8_t, 512> BootSector{};  // first sector; zeros when unreadable
};

// Queries a block device by path; false with `error` set to an errno when the
// device cannot be opened or reports no size.
bool QueryVolume(const std::string& devicePath, TXVolumeQuery& out, int& error);

struct TXDriveGeometry {
  int64_t Cylinders = 0;
  uint32_t TracksPerCylinder = 0;
  uint32_t SectorsPerTrack = 0;
  uint32_t BytesPerSector = 0;
};

// The drive's CHS geometry; the cylinder count is derived from the capacity
// because the kernel's field is only 16 bits wide.
bool QueryDriveGeometry(const std::string& devicePath, TXDriveGeometry& out, int& error);

// libblkid's type and version as the names the program compares:
// vfat -> "FAT32" or "FAT", exfat -> "exFAT", ntfs -> "NTFS", iso9660 -> "CDFS",
// hfs/hfsplus -> "HFS"; anything else keeps its name.
std::string FileSystemNameOf(const std::string& type, const std::string& version);

// Label, type, version and serial of a device as libblkid probes them.
struct TXProbeResult {
  std::string Type, Version, Label;
  std::optional<uint32_t> Serial;
};
TXProbeResult ProbeFileSystem(const std::string& devicePath);
