// The machine's drives: block devices and their partitions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TXDriveEntry {
  std::string DevicePath;      // "/dev/sdb1": the drive name the sources open
  std::string Name;            // kernel name ("sdb1")
  std::string Disk;            // kernel name of the disk it belongs to ("sdb")
  int64_t SizeBytes = 0;       // 0 for a reader without a card
  bool Removable = false;      // of the disk it belongs to
  bool IsPartition = false;
  bool ReadOnly = false;
  std::string Vendor, Model;   // of the disk it belongs to
  std::string Label;
  std::string FileSystemName;  // as FileSystemNameOf names it; empty when unknown
};

// Volumes listed from /sys/class/block, removable ones first, then by name:
// partitions, and disks that have none (a card formatted without a partition
// table, or one whose table is gone). Devices without capacity are left out
// unless removable (an empty card reader).
std::vector<TXDriveEntry> ListDrives();

// Same, from another sysfs root and device folder (for tests).
std::vector<TXDriveEntry> ListDrives(const std::string& sysClassBlock, const std::string& devDir,
                                     bool probe);
