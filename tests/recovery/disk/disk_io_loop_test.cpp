// Reads real block devices: loop devices over image files (needs root).
#include <gtest/gtest.h>

#include "core/streams/error_record.h"
#include "core/streams/file_stream.h"
#include "recovery/disk/stream_io.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/loop_device.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// 40 << 20 is 40 MiB.
constexpr int64_t kImageSize = 40 << 20;

// Noise well behind the file-system structures, so the copy has something to compare.
void AddNoise(const std::string& path) {
  int error = 0;
  auto file = TXFileStream::Open(path, TXFileAccess::ReadWrite, error);
  ASSERT_TRUE(file);
  const std::vector<uint8_t> noise = NoiseBytes(1 << 20, 9);
  // The noise fills 20 MiB to 21 MiB, inside the 40 MiB image.
  file->Seek(20 << 20, TXSeekOrigin::Beginning);
  ASSERT_TRUE(file->WriteExact(noise));
}

TEST(DiskIOOnALoopDevice, ReadsTheDriveAndItsFat32Volume) {
  if (!HaveProgram("mkfs.fat")) GTEST_SKIP() << "mkfs.fat is missing";
  TempDir dir;
  const std::string image = dir / "card.img";
  WriteFileBytes(image, {});
  // Grows the empty file to 40 MiB, then formats it FAT32 with 8 sectors per cluster and the label
  // and serial that the checks below expect back.
  ASSERT_TRUE(RunQuietly("truncate -s " + std::to_string(kImageSize) + " " + image));
  ASSERT_TRUE(RunQuietly("mkfs.fat -F 32 -s 8 -n 'TOM&JERRY' -i 89ABCDEF " + image));
  AddNoise(image);
  LoopDevice loop(image);
  if (loop.Path().empty()) GTEST_SKIP() << "no loop device here (needs root)";

  ClearError();
  TXDiskIO io;
  ASSERT_TRUE(io.Open(loop.Path(), kModeRead)) << GetErrorCode();
  EXPECT_EQ(io.DiskInfo.RootPath, loop.Path());
  // 512-byte sectors times 8 per cluster give 4096-byte clusters, so the 40 MiB device has 10240
  // clusters. TotalBytes equals the device size here.
  EXPECT_EQ(io.DiskInfo.Size, kImageSize);
  EXPECT_EQ(io.DiskInfo.TotalBytes, kImageSize);
  EXPECT_EQ(io.DiskInfo.SectorSize, 512);
  EXPECT_EQ(io.DiskInfo.SectorsPerCluster, 8);
  EXPECT_EQ(io.DiskInfo.ClusterSize, 4096);
  EXPECT_EQ(io.DiskInfo.TotalClusters, kImageSize / 4096);
  EXPECT_EQ(io.DiskInfo.FileSystemName, "FAT32");
  EXPECT_EQ(io.DiskInfo.VolumeName, "TOM&JERRY");
  EXPECT_EQ(io.DiskInfo.VolumeSerial, 0x89ABCDEFu);
  EXPECT_EQ(io.FileSystemKind, fsFAT32);

  // A card image: the device's bytes, then the trailer, which reads back the same.
  const std::string copy = dir / "copy.bin";
  ASSERT_TRUE(io.SaveToFile(copy));
  const std::vector<uint8_t> original = ReadFileBytes(image);
  const std::vector<uint8_t> saved = ReadFileBytes(copy);
  // The saved file is the device bytes followed by the trailer text, so its length is the image
  // size plus the trailer's length.
  ASSERT_EQ(saved.size(), original.size() + io.DiskInfo.DiskInfoToXml().size());
  EXPECT_TRUE(std::equal(original.begin(), original.end(), saved.begin()));

  TXFileDiskIO file;
  // Opening the copy reads the trailer back, so the file reader reports the volume details without
  // the device.
  ASSERT_TRUE(file.Open(copy, kModeRead));
  EXPECT_EQ(file.DiskInfo.VolumeName, "TOM&JERRY");
  EXPECT_EQ(file.DiskInfo.VolumeSerial, 0x89ABCDEFu);
  EXPECT_EQ(file.DiskInfo.ClusterSize, 4096);
  EXPECT_EQ(file.DiskInfo.TotalBytes, kImageSize);
  EXPECT_EQ(file.FileSystemKind, fsFAT32);
}

TEST(DiskIOOnALoopDevice, ADeviceWithoutFileSystemIsStillReadable) {
  TempDir dir;
  const std::string image = dir / "raw.img";
  WriteFileBytes(image, NoiseBytes(3 << 20, 11));
  LoopDevice loop(image);
  if (loop.Path().empty()) GTEST_SKIP() << "no loop device here (needs root)";
  TXDiskIO io;
  ASSERT_TRUE(io.Open(loop.Path(), kModeRead));
  // Without a file system, the size still comes from the device, while the name stays empty and
  // the cluster size 0. ClusterSizeOrDefault therefore falls back to 1024.
  EXPECT_EQ(io.DiskInfo.Size, 3 << 20);
  EXPECT_EQ(io.DiskInfo.FileSystemName, "");
  EXPECT_EQ(io.DiskInfo.ClusterSize, 0);
  EXPECT_EQ(io.DiskInfo.ClusterSizeOrDefault(), 1024);
  EXPECT_EQ(io.FileSystemKind, fsUnknown);
  TXMemoryStream copy;
  ASSERT_TRUE(io.SaveToStream(copy));
  const std::vector<uint8_t> original = ReadFileBytes(image);
  // Only a prefix is compared: the copy must start with every image byte, in order.
  ASSERT_GE(copy.Bytes().size(), original.size());
  EXPECT_TRUE(std::equal(original.begin(), original.end(), copy.Bytes().begin()));
}

}  // namespace
