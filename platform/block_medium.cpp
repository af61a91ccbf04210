/*
 * Maps block devices and paths to the whole disks beneath them by reading sysfs. A device number
 * is turned into its /sys/dev/block folder, a partition is lifted to its parent disk, and devices
 * that list slaves are followed down recursively until devices without slaves are reached.
 * IsOnMediumOf combines this with the mount table, comparing the disks under the source device
 * with those under each device backing the path's mount.
 */
#include "platform/block_medium.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/mount_table.h"

namespace fs = std::filesystem;

namespace {

std::string SysfsFolder(dev_t device) {
  return "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

std::optional<dev_t> DeviceIn(const fs::path& folder) {
  std::ifstream in(folder / "dev");
  unsigned maj = 0, min = 0;
  char colon = 0;
  if (!(in >> maj >> colon >> min) || colon != ':') return std::nullopt;
  return makedev(maj, min);
}

void CollectDisks(dev_t device, std::set<dev_t>& disks, std::set<dev_t>& visited) {
  // A device already visited returns at once, which stops cycles and duplicates; past 256 devices
  // the walk stops.
  if (!visited.insert(device).second || visited.size() > 256) return;
  std::error_code ec;
  fs::path folder = fs::canonical(SysfsFolder(device), ec);
  if (ec) return;
  // A partition's folder sits inside its disk's folder, so the parent folder's dev file gives the
  // disk's number.
  if (fs::exists(folder / "partition", ec)) {
    folder = folder.parent_path();
    const std::optional<dev_t> disk = DeviceIn(folder);
    if (!disk) return;
    device = *disk;
  }
  bool stacked = false;
  for (const auto& slave : fs::directory_iterator(folder / "slaves", ec)) {
    if (const std::optional<dev_t> below = DeviceIn(fs::canonical(slave.path(), ec))) {
      stacked = true;
      CollectDisks(*below, disks, visited);
    }
  }
  // Only devices with no slaves are counted: a mapper device built on sda1 yields the disk sda,
  // not itself.
  if (!stacked) disks.insert(device);
}

}  // namespace

std::optional<dev_t> BlockDeviceNumber(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return std::nullopt;
  return st.st_rdev;
}

std::set<dev_t> WholeDisksOf(dev_t device) {
  std::set<dev_t> disks, visited;
  CollectDisks(device, disks, visited);
  return disks;
}

bool IsOnMediumOf(const std::string& path, const std::string& devicePath) {
  const std::optional<dev_t> source = BlockDeviceNumber(devicePath);
  if (!source) return false;
  const std::optional<TXMountEntry> mount = FindMount(path);
  if (!mount) return false;
  std::set<dev_t> sourceDisks = WholeDisksOf(*source);
  // The source itself is added, so a mount directly on the source device matches even when sysfs
  // yields no disks for it.
  sourceDisks.insert(*source);
  for (dev_t target : BlockDevicesOf(*mount)) {
    if (sourceDisks.count(target) != 0) return true;
    for (dev_t disk : WholeDisksOf(target))
      if (sourceDisks.count(disk) != 0) return true;
  }
  return false;
}
