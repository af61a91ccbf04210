// Partition tables as libblkid reads them from images made by sfdisk and mkfs.fat.
#include "platform/partition_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/fixtures/exfat_builder.h"
#include "tests/fixtures/partitioned_card.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// One MiB in bytes. Image sizes and partition offsets in these tests are byte counts.
constexpr int64_t kMiB = 1 << 20;

// Overwrites four little-endian bytes of `image` at `offset`.
void Patch32(const std::string& image, int64_t offset, uint32_t value) {
  const int fd = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Low byte first. For example, 40000 (0x9C40) is written as 40 9C 00 00.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  // The image is opened without O_TRUNC, so only these four bytes change.
  ASSERT_EQ(::pwrite(fd, bytes, 4, offset), 4);
  ::close(fd);
}

class PartitionTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also skips the test body.
    if (!HavePartitionTools()) GTEST_SKIP() << "sfdisk, mkfs.fat or mtools missing";
  }
  TempDir Dir;
};

TEST_F(PartitionTableTest, MbrPartitionsWithTheirFileSystems) {
  const std::string image = Dir / "card.img";
  // Sectors of 512 bytes: partition 1 starts at 2048 (1 MiB) and holds 81920 sectors (40 MiB).
  // Partition 2 starts at 86016 and holds 40960. Type c is FAT32 with LBA, and type 83 is Linux.
  ASSERT_TRUE(WritePartitionTable(image, 96 * kMiB,
                                  "label: dos\nstart=2048, size=81920, type=c\nstart=86016, size=40960, type=83\n"));
  // Only the first partition gets a file system, so the second reports an empty type.
  ASSERT_TRUE(MakeFatPartition(image, 2048, 81920, {}, Dir.Path()));
  const TXPartitionTable t = ReadPartitionTable(image, 96 * kMiB);
  EXPECT_EQ(t.Scheme, "dos");
  EXPECT_TRUE(t.Trusted()) << t.Problem;
  ASSERT_EQ(t.Partitions.size(), 2u);
  EXPECT_EQ(t.Partitions[0].Number, 1);
  EXPECT_EQ(t.Partitions[0].Start, 1 * kMiB);
  EXPECT_EQ(t.Partitions[0].Size, 40 * kMiB);
  EXPECT_EQ(t.Partitions[0].FileSystemType, "vfat");
  EXPECT_EQ(t.Partitions[0].FileSystemVersion, "FAT32");
  EXPECT_EQ(t.Partitions[1].Number, 2);
  EXPECT_EQ(t.Partitions[1].Start, 86016 * 512);
  EXPECT_EQ(t.Partitions[1].FileSystemType, "") << "never formatted";
  // Find looks up by partition Number and returns a pointer into Partitions, or nullptr when that
  // number is absent.
  EXPECT_EQ(t.Find(2), &t.Partitions[1]);
  EXPECT_EQ(t.Find(3), nullptr);
}

TEST_F(PartitionTableTest, GptPartitions) {
  const std::string image = Dir / "card.img";
  ASSERT_TRUE(WritePartitionTable(image, 64 * kMiB,
                                  "label: gpt\nstart=2048, size=81920, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"));
  ASSERT_TRUE(MakeFatPartition(image, 2048, 81920, {}, Dir.Path()));
  const TXPartitionTable t = ReadPartitionTable(image, 64 * kMiB);
  EXPECT_EQ(t.Scheme, "gpt");
  EXPECT_TRUE(t.Trusted()) << t.Problem;
  ASSERT_EQ(t.Partitions.size(), 1u);
  EXPECT_EQ(t.Partitions[0].Start, 1 * kMiB);
  EXPECT_EQ(t.Partitions[0].FileSystemType, "vfat");
}

TEST_F(PartitionTableTest, TablesThatCannotBeTrusted) {
  struct Case {
    const char* Name;
    int Entry;         // MBR entry patched, from 0
    int Field;         // 8: start sector, 12: sector count
    uint32_t Value;
    const char* Problem;
  } cases[] = {
      {"overlapping", 1, 8, 40000, "partitions 1 and 2 overlap"},
      {"past the end", 1, 12, 1000000, "partition 2 leaves the device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string image = Dir / "card.img";
    ASSERT_TRUE(WritePartitionTable(image, 64 * kMiB,
                                    "label: dos\nstart=2048, size=40960, type=c\nstart=43008, size=40960, type=c\n"));
    // The MBR entries start at byte 446 and are 16 bytes each. The first case moves partition 2's
    // start to sector 40000, which is inside partition 1 (2048 to 43008). The second case gives
    // partition 2 1000000 sectors from 43008, which ends far past 64 MiB = 131072 sectors.
    Patch32(image, 446 + 16 * c.Entry + c.Field, c.Value);
    const TXPartitionTable t = ReadPartitionTable(image, 64 * kMiB);
    // The table is still found, but the layout check rejects it and Problem names the reason.
    EXPECT_TRUE(t.Found());
    EXPECT_FALSE(t.Trusted());
    EXPECT_EQ(t.Problem, c.Problem);
  }
}

TEST_F(PartitionTableTest, AVolumeWithoutTableAndAnUnreadableSourceHaveNone) {
  const std::string image = Dir / "volume.img";
  // With -C, mkfs.fat creates the file itself. 40960 blocks of 1 KiB gives the 40 MiB size passed
  // below.
  ASSERT_TRUE(RunTool("mkfs.fat -F 32 -C " + image + " 40960"));
  EXPECT_FALSE(ReadPartitionTable(image, 40 * kMiB).Found()) << "a FAT boot sector is not an MBR";
  const std::string exfat = Dir / "exfat.img";
  ExfatBuilder({.SizeBytes = 8 * kMiB}).WriteTo(exfat);
  EXPECT_FALSE(ReadPartitionTable(exfat, 8 * kMiB).Found()) << "nor is an exFAT boot sector";
  // A missing file and a zero device size both give no table.
  EXPECT_FALSE(ReadPartitionTable(Dir / "missing.img", 40 * kMiB).Found());
  EXPECT_FALSE(ReadPartitionTable(image, 0).Found());
}

// Each partition is Number, Start and Size, checked against a device of size 1000. 512 + 100 =
// 612, so a second start at 612 just touches while 611 overlaps by one. 512 + 489 = 1001 runs past
// 1000. A start of 0 covers the table. The order in the list does not matter. INT64_MAX must still
// be reported as leaving the device rather than wrapping round.
TEST(PartitionLayout, SoundAndUnsoundLayouts) {
  struct Case {
    std::vector<TXPartition> Parts;
    const char* Problem;
  } cases[] = {
      {{{1, 512, 100, {}, {}, {}}, {2, 612, 100, {}, {}, {}}}, ""},
      {{{2, 612, 100, {}, {}, {}}, {1, 512, 100, {}, {}, {}}}, ""},  // out of order in the table
      {{{1, 512, 100, {}, {}, {}}, {2, 611, 100, {}, {}, {}}}, "partitions 1 and 2 overlap"},
      {{{1, 512, 400, {}, {}, {}}, {2, 600, 10, {}, {}, {}}}, "partitions 1 and 2 overlap"},  // one inside another
      {{{1, 512, 489, {}, {}, {}}}, "partition 1 leaves the device"},
      {{{1, 0, 100, {}, {}, {}}}, "partition 1 covers the partition table"},
      {{{1, 512, 0, {}, {}, {}}}, "partition 1 is empty"},
      {{{1, 512, INT64_MAX, {}, {}, {}}}, "partition 1 leaves the device"},
  };
  for (Case& c : cases) EXPECT_EQ(CheckPartitionLayout(c.Parts, 1000), c.Problem);
}

}  // namespace
