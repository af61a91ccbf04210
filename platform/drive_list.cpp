/*
 * Builds the drive list from sysfs. Each entry under the class folder is resolved to its device
 * folder, which gives the partition flag, size and read-only flag, while the owning disk's folder
 * gives the removable flag, vendor and model; the device path is the entry's name under the device
 * folder. When probing is asked, the file system's label and name are filled in. Whole disks whose
 * partitions are listed are then dropped and the rest sorted.
 */
#include "platform/drive_list.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/volume_query.h"

namespace {

namespace fs = std::filesystem;

// Only the first line is read, trimmed of spaces and tabs; a missing file gives an empty string.
std::string ReadTrimmed(const fs::path& file) {
  std::ifstream in(file);
  std::string s;
  std::getline(in, s);
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A missing, empty or non-numeric file gives 0 instead of throwing.
int64_t ReadNumber(const fs::path& file) {
  try {
    const std::string s = ReadTrimmed(file);
    return s.empty() ? 0 : std::stoll(s);
  } catch (...) {
    return 0;
  }
}

}  // namespace

std::vector<TXDriveEntry> ListDrives(const std::string& sysClassBlock, const std::string& devDir,
                                     bool probe) {
  std::vector<TXDriveEntry> drives;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(sysClassBlock, ec)) {
    const fs::path node = fs::canonical(entry.path(), ec);
    if (ec) continue;
    TXDriveEntry d;
    d.Name = entry.path().filename().string();
    d.DevicePath = (fs::path(devDir) / d.Name).string();
    d.IsPartition = fs::exists(node / "partition");
    const fs::path disk = d.IsPartition ? node.parent_path() : node;
    d.Disk = disk.filename().string();
    // A size file holding 62521344 gives 62521344 × 512 = 32010928128 bytes.
    d.SizeBytes = ReadNumber(node / "size") * 512;  // sysfs counts 512-byte units
    d.Removable = ReadNumber(disk / "removable") != 0;
    d.ReadOnly = ReadNumber(node / "ro") != 0;
    d.Vendor = ReadTrimmed(disk / "device" / "vendor");
    d.Model = ReadTrimmed(disk / "device" / "model");
    if (d.Model.empty()) d.Model = ReadTrimmed(disk / "device" / "name");  // SD and MMC cards
    // A disk without capacity is dropped, but an empty removable reader stays in the list.
    if (d.SizeBytes == 0 && !d.Removable) continue;
    // Devices of size 0 are never probed, since there is nothing to read.
    if (probe && d.SizeBytes > 0) {
      const TXProbeResult p = ProbeFileSystem(d.DevicePath);
      d.Label = p.Label;
      d.FileSystemName = p.Type.empty() ? std::string() : FileSystemNameOf(p.Type, p.Version);
    }
    drives.push_back(std::move(d));
  }
  // A disk with partitions is read through them: scanning the whole disk would
  // take its partition table for a boot sector and miss the file system.
  std::set<std::string> partitioned;
  for (const TXDriveEntry& d : drives)
    if (d.IsPartition) partitioned.insert(d.Disk);
  std::erase_if(drives, [&](const TXDriveEntry& d) { return !d.IsPartition && partitioned.count(d.Name); });
  std::sort(drives.begin(), drives.end(), [](const TXDriveEntry& a, const TXDriveEntry& b) {
    // Removable devices come first; names break ties.
    if (a.Removable != b.Removable) return a.Removable;
    return a.Name < b.Name;
  });
  return drives;
}

std::vector<TXDriveEntry> ListDrives() { return ListDrives("/sys/class/block", "/dev", true); }
