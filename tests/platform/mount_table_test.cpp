/*
 * Checks mount lookup and block-medium matching. ParseMountInfo reads the kernel's mountinfo line
 * format. FindMount maps a path, even one that does not exist yet, to the mount holding it.
 * BlockDeviceNumber, WholeDisksOf and IsOnMediumOf together decide whether a folder lies on the
 * same physical medium as a given device path. The last two tests need root and exFAT FUSE tools:
 * they write a card image, attach it as a loop device and mount it, and they skip when any of
 * these steps is unavailable.
 */
#include "platform/mount_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "platform/block_medium.h"
#include "tests/fixtures/loop_device.h"
#include "tests/fixtures/temp_dir.h"

namespace {

TEST(MountTable, ParsesMountInfoWithOptionalFieldsAndEscapes) {
  // Each line holds an ID, a parent ID, major:minor, a root, the mount point and options, then
  // zero or more optional fields up to " - ", then the fs type, the source and the super options.
  // These lines carry zero, two and one optional fields, so the parser has to locate the dash
  // rather than count columns.
  const std::string text =
      "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
      "29 1 8:1 / / rw,relatime shared:1 master:2 - ext4 /dev/sda1 rw\n"
      "46 29 7:0 / /media/my\\040card rw,nosuid shared:7 - fuseblk /dev/loop0 rw,user_id=0\n"
      "47 29 0:52 /sub /srv rw - fuse.exfat-fuse /dev/sdb1 rw\n"
      "garbage line\n";
  const std::vector<TXMountEntry> table = ParseMountInfo(text);
  // The garbage line has no separator and is dropped, so five lines give four entries.
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[1].MountPoint, "/");
  EXPECT_EQ(table[1].Source, "/dev/sda1");
  EXPECT_EQ(table[1].Device, makedev(8, 1));
  // mountinfo escapes a space as the octal \040, which must be decoded.
  EXPECT_EQ(table[2].MountPoint, "/media/my card");
  EXPECT_EQ(table[2].FileSystemType, "fuseblk");
  EXPECT_EQ(table[3].Root, "/sub");
  // For the FUSE mount the device is 0:52 rather than a disk number, and Root holds the subfolder
  // "/sub" that the mount exposes.
  EXPECT_EQ(table[3].Device, makedev(0, 52));
  EXPECT_EQ(table[3].Source, "/dev/sdb1");
}

TEST(MountTable, AFolderNotMadeYetBelongsToItsNearestExistingParent) {
  TempDir dir;
  struct stat st {};
  ASSERT_EQ(::stat(dir.Path().c_str(), &st), 0);
  // None of not/there/yet exists and the path ends in a slash, so the lookup must climb to dir,
  // the nearest existing folder, and report the mount whose device matches dir's st_dev.
  const std::optional<TXMountEntry> mount = FindMount(dir / "not/there/yet/");
  ASSERT_TRUE(mount);
  EXPECT_EQ(mount->Device, st.st_dev);
  // The mount point has to be a prefix of dir's path.
  EXPECT_EQ(dir.Path().string().rfind(mount->MountPoint, 0), 0u) << mount->MountPoint;
  // A relative path and one through a link lead to the same mount.
  std::filesystem::create_directory_symlink(dir.Path(), dir / "link");
  // The path through the link is resolved before the lookup, so it lands on the same mount.
  EXPECT_EQ(FindMount(dir / "link/x")->MountPoint, mount->MountPoint);
}

TEST(BlockMedium, AnythingButABlockDeviceIsNoMedium) {
  TempDir dir;
  // A directory and a missing path both give no device number.
  EXPECT_FALSE(BlockDeviceNumber(dir.Path().string()));
  EXPECT_FALSE(BlockDeviceNumber(dir / "missing"));
  // card.bin is a regular file, not a device, and /dev/null is a character device, so neither one
  // counts as a medium.
  EXPECT_FALSE(IsOnMediumOf(dir / "out/", dir / "card.bin")) << "a card image is a copy";
  if (std::filesystem::exists("/dev/null")) {
    EXPECT_FALSE(IsOnMediumOf(dir / "out/", "/dev/null"));
  }
}

// A card mounted through the exFAT FUSE driver: the folder's device number is
// the FUSE mount's, so only the mount source tells which device holds it.
TEST(BlockMedium, AFolderOnAFuseMountedCardIsOnThatCard) {
  if (!CanMountExfat()) GTEST_SKIP() << "needs root, mkfs.exfat and mount.exfat-fuse";
  TempDir dir;
  // Writes an 8 MiB (8 << 20 bytes) image with an empty partition list.
  WritePartitionedImage(dir / "card.img", 8 << 20, {});
  ASSERT_TRUE(FormatExfat(dir / "card.img"));
  LoopDevice loop(dir / "card.img", true, false);
  if (loop.Path().empty()) GTEST_SKIP() << "no loop device";
  ExfatMount mount(loop.Path(), dir / "mnt");
  ASSERT_TRUE(mount.Ok());
  const std::optional<TXMountEntry> entry = FindMount(dir / "mnt/DCIM/out/");
  ASSERT_TRUE(entry);
  // The entry comes from dir/mnt, even though DCIM/out does not exist on the card.
  EXPECT_EQ(entry->MountPoint, dir / "mnt");
  EXPECT_EQ(entry->Source, loop.Path());
  EXPECT_TRUE(IsOnMediumOf(dir / "mnt/DCIM/out/", loop.Path()));
  EXPECT_FALSE(IsOnMediumOf(dir / "elsewhere/", loop.Path()));
}

// A partitioned card: the disk, each partition and a sibling partition are one medium.
TEST(BlockMedium, APartitionAndItsDiskAreOneMedium) {
  if (!CanMountExfat()) GTEST_SKIP() << "needs root, mkfs.exfat and mount.exfat-fuse";
  TempDir dir;
  // 16 << 20 is a 16 MiB image. Read as start and sector count, the first partition ends at 2048 +
  // 12288 = 14336, exactly where the second begins. 14336 + 18432 = 32768 sectors of 512 bytes
  // fills the whole 16 MiB.
  WritePartitionedImage(dir / "card.img", 16 << 20, {{2048, 12288}, {14336, 18432}});
  LoopDevice loop(dir / "card.img", true, true);
  if (loop.Path().empty()) GTEST_SKIP() << "no partitioned loop device";
  ASSERT_TRUE(FormatExfat(loop.Partition(1)));
  const std::optional<dev_t> disk = BlockDeviceNumber(loop.Path());
  const std::optional<dev_t> first = BlockDeviceNumber(loop.Partition(1));
  ASSERT_TRUE(disk && first);
  // WholeDisksOf maps a partition to its disk and maps a disk to itself.
  EXPECT_EQ(WholeDisksOf(*first), std::set<dev_t>{*disk});
  EXPECT_EQ(WholeDisksOf(*disk), std::set<dev_t>{*disk});

  ExfatMount mount(loop.Partition(1), dir / "mnt");
  ASSERT_TRUE(mount.Ok());
  EXPECT_TRUE(IsOnMediumOf(dir / "mnt/out/", loop.Path())) << "the partition's disk";
  EXPECT_TRUE(IsOnMediumOf(dir / "mnt/out/", loop.Partition(1))) << "the partition itself";
  EXPECT_TRUE(IsOnMediumOf(dir / "mnt/out/", loop.Partition(2))) << "another partition of the card";
  // A folder outside the mount is not on the card.
  EXPECT_FALSE(IsOnMediumOf(dir / "out/", loop.Path()));
}

}  // namespace
