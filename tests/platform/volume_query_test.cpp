/*
 * Tests how volumes are queried on the host. It checks the file-system name reported for each
 * detected type and version, and that only block devices open: other files give ENOTBLK and
 * missing ones ENOENT. On a loop device over a 2 MiB noise image it checks that the query reports
 * the size, 512-byte sectors, the image's first bytes as boot sector and no mount point, and that
 * reads near the end come back short.
 */
#include "platform/volume_query.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/block_device.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/loop_device.h"
#include "tests/fixtures/temp_dir.h"

namespace {

TEST(VolumeQuery, FileSystemNamesAreTheOnesTheProgramCompares) {
  struct Case {
    const char *type, *version, *name;
  };
  const Case cases[] = {
      {"vfat", "FAT32", "FAT32"}, {"vfat", "FAT16", "FAT"},  {"vfat", "FAT12", "FAT"},
      {"exfat", "1.0", "exFAT"},  {"ntfs", "", "NTFS"},       {"iso9660", "", "CDFS"},
      {"hfs", "", "HFS"},         {"hfsplus", "", "HFS"},     {"ext4", "1.0", "ext4"},
  };
  // Only FAT32 keeps its own name. FAT16 and FAT12 both compare as "FAT", and both HFS variants as
  // "HFS".
  for (const Case& c : cases) EXPECT_EQ(FileSystemNameOf(c.type, c.version), c.name) << c.type;
}

TEST(VolumeQuery, OnlyBlockDevicesOpen) {
  TempDir dir;
  WriteFileBytes(dir / "plain", {1, 2, 3});
  int error = 0;
  EXPECT_FALSE(OpenBlockDevice(dir / "plain", error));
  EXPECT_EQ(error, ENOTBLK);
  EXPECT_FALSE(OpenBlockDevice(dir / "missing", error));
  EXPECT_EQ(error, ENOENT);
  TXVolumeQuery q;
  // A folder path fails the query the same way a plain file does.
  EXPECT_FALSE(QueryVolume(dir.Path().string(), q, error));
  EXPECT_EQ(error, ENOTBLK);
}

TEST(VolumeQuery, ALoopDeviceReportsItsSizeAndReadsLikeItsFile) {
  TempDir dir;
  const std::vector<uint8_t> bytes = NoiseBytes(2 << 20, 21);
  WriteFileBytes(dir / "raw.img", bytes);
  LoopDevice loop(dir / "raw.img");
  if (loop.Path().empty()) GTEST_SKIP() << "no loop device here (needs root)";
  TXVolumeQuery q;
  int error = 0;
  ASSERT_TRUE(QueryVolume(loop.Path(), q, error));
  EXPECT_EQ(q.SizeBytes, 2 << 20);
  EXPECT_EQ(q.SectorSize, 512u);
  EXPECT_TRUE(std::equal(q.BootSector.begin(), q.BootSector.end(), bytes.begin()));
  EXPECT_EQ(q.MountPoint, "");

  auto device = OpenBlockDevice(loop.Path(), error);
  ASSERT_TRUE(device);
  EXPECT_TRUE(device->StillPresent());
  std::vector<uint8_t> window(65536);
  // Reading 64 KiB from 1000 bytes before the end returns just those 1000 bytes. A read starting
  // at the end returns 0.
  EXPECT_EQ(device->ReadAt((2 << 20) - 1000, window), 1000) << "short at the end";
  EXPECT_TRUE(std::equal(window.begin(), window.begin() + 1000, bytes.end() - 1000));
  EXPECT_EQ(device->ReadAt(2 << 20, window), 0);
}

}  // namespace
