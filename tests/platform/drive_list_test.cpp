/*
 * Builds a fake sysfs tree inside a temp folder and checks how ListDrives turns it into a list of
 * volumes. Each disk is a folder under devices/, with attribute files for size in 512-byte
 * sectors, removable, ro and optional device/vendor and device/model. Partitions are nested inside
 * their disk's folder. A symlink under class/ names every disk and partition, the way class/block
 * does. AddDisk has to run before AddPartition for the same disk, because it creates both the disk
 * folder and class/.
 */
#include "platform/drive_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so that nested attributes such as device/vendor can be
// written. Each file ends in a newline, as sysfs attributes do.
void Put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << "\n";
}

// A disk folder as sysfs lays it out, linked from class/block.
void AddDisk(const fs::path& root, const std::string& name, int64_t sectors, bool removable,
             const std::string& vendor = {}, const std::string& model = {}) {
  const fs::path disk = root / "devices" / name;
  Put(disk / "size", std::to_string(sectors));
  Put(disk / "removable", removable ? "1" : "0");
  Put(disk / "ro", "0");
  // The vendor is padded with trailing spaces, so ListDrives must trim it; the test expects
  // "Generic" with no spaces.
  if (!vendor.empty()) Put(disk / "device" / "vendor", vendor + "    ");
  if (!model.empty()) Put(disk / "device" / "model", model);
  fs::create_directories(root / "class");
  fs::create_directory_symlink(disk, root / "class" / name);
}

void AddPartition(const fs::path& root, const std::string& disk, const std::string& name,
                  int64_t sectors) {
  // The partition folder sits inside its disk's folder, and that nesting is what ties sdb1 to Disk
  // "sdb" and lets it inherit Removable, Vendor and Model.
  const fs::path part = root / "devices" / disk / name;
  Put(part / "size", std::to_string(sectors));
  Put(part / "partition", "1");
  Put(part / "ro", "0");
  // Depends on AddDisk having already created class/.
  fs::create_directory_symlink(part, root / "class" / name);
}

TEST(DriveList, ListsVolumesRemovableFirstWithTheirDisksDetails) {
  TempDir dir;
  const fs::path root = dir.Path();
  AddDisk(root, "sda", 1000000, false, "ATA", "Internal SSD");
  AddPartition(root, "sda", "sda1", 999000);
  AddDisk(root, "sdb", 62521344, true, "Generic", "SD Card Reader");
  AddPartition(root, "sdb", "sdb1", 62519296);
  AddDisk(root, "sdc", 0, true, "Generic", "CF Reader");  // no card inserted
  AddDisk(root, "loop3", 0, false);                       // unused loop device

  const std::vector<TXDriveEntry> drives = ListDrives((root / "class").string(), "/dev", false);
  std::vector<std::string> names;
  for (const TXDriveEntry& d : drives) names.push_back(d.Name);
  // Disks with partitions are read through their partitions.
  EXPECT_EQ(names, (std::vector<std::string>{"sdb1", "sdc", "sda1"}));

  // Removable volumes come first (sdb1, then the empty reader sdc), followed by sda1. The disks
  // sda and sdb are replaced by their partitions. loop3, with size 0 and not removable, is left
  // out, while sdc is kept even though its size is 0.
  const TXDriveEntry& card = drives[0];
  EXPECT_EQ(card.DevicePath, "/dev/sdb1");
  // 62519296 sectors times 512 bytes is 32,009,879,552 bytes. The int64_t cast keeps the product
  // from overflowing int.
  EXPECT_EQ(card.SizeBytes, int64_t{62519296} * 512);
  EXPECT_TRUE(card.Removable) << "inherited from its disk";
  EXPECT_TRUE(card.IsPartition);
  EXPECT_EQ(card.Vendor, "Generic");
  EXPECT_EQ(card.Model, "SD Card Reader");
  EXPECT_EQ(card.Disk, "sdb");
  EXPECT_EQ(drives[1].SizeBytes, 0);
  EXPECT_FALSE(drives[2].Removable);
}

// A root folder that does not exist gives an empty list, not an error.
TEST(DriveList, AMissingSysfsGivesNoDrives) {
  EXPECT_TRUE(ListDrives("/nonexistent/class/block", "/dev", false).empty());
}

}  // namespace
