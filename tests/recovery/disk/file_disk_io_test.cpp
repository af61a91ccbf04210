/*
 * Tests opening raw disk images and devices. A plain dump's size comes from its file length, and
 * its file-system kind from the boot-sector type texts. An optional XML trailer in the last 32 KiB
 * supplies volume details; its cluster size and count give TotalBytes, while Size stays the whole
 * file length. Images are copied out byte for byte, and broken trailers must not fail the open.
 * Failed opens must record a specific error code with the path as text and leave no stream.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/streams/error_record.h"
#include "core/streams/stream.h"
#include "recovery/disk/disk_errors.h"
#include "recovery/disk/stream_io.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/temp_dir.h"

namespace {

class FileDiskIOTest : public ::testing::Test {
 protected:
  // Starts each test with an empty error record, so the error codes checked come only from that
  // test.
  void SetUp() override { ClearError(); }

  std::string Image(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = Dir / name;
    WriteFileBytes(path, bytes);
    return path;
  }

  TempDir Dir;
};

// Returns a patched copy, so one noise buffer can serve each case.
std::vector<uint8_t> WithText(std::vector<uint8_t> bytes, size_t at, const std::string& text) {
  std::memcpy(bytes.data() + at, text.data(), text.size());
  return bytes;
}

std::vector<uint8_t> Append(std::vector<uint8_t> bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

TEST_F(FileDiskIOTest, APlainDumpOpensWithItsLengthAndABootSectorKind) {
  struct Case {
    size_t at;
    const char* text;
    uint8_t kind;
  };
  const Case cases[] = {
      {54, "FAT12   ", fsFAT12}, {54, "FAT16   ", fsFAT16}, {82, "FAT32   ", fsFAT32},
      {3, "EXFAT   ", fsExFAT},   {3, "NTFS    ", fsUnknown}, {54, "FAT32   ", fsUnknown},
  };
  for (const Case& c : cases) {
    const std::string path = Image("dump.bin", WithText(NoiseBytes(100000, 1), c.at, c.text));
    TXFileDiskIO io;
    ASSERT_TRUE(io.Open(path, kModeRead)) << c.text;
    EXPECT_EQ(io.FileSystemKind, c.kind) << c.text << " at " << c.at;
    EXPECT_EQ(io.DiskInfo.TotalBytes, 100000);
    EXPECT_EQ(io.DiskInfo.Size, 100000);
    // A plain dump carries no sector size, so the field stays 0.
    EXPECT_EQ(io.DiskInfo.SectorSize, 0);
    EXPECT_EQ(io.GetStream()->GetSize(), 100000);
    EXPECT_EQ(GetErrorCode(), 0);
  }
}

TEST_F(FileDiskIOTest, TheTrailerGivesTheVolumeAndTheSizeStaysTheFileLength) {
  TXDiskInfoRecord info;
  info.VolumeName = "EOS_DIGITAL";
  info.FileSystemName = "FAT32";
  info.VolumeSerial = 0xDEADBEEF;
  info.SectorSize = 512;
  info.ClusterSize = 32768;
  info.TotalClusters = 3;
  const std::vector<uint8_t> image = Append(NoiseBytes(98304, 2), info.DiskInfoToXml());
  const std::string path = Image("card.bin", image);

  TXFileDiskIO io;
  ASSERT_TRUE(io.Open(path, kModeRead));
  EXPECT_EQ(io.DiskInfo.VolumeName, "EOS_DIGITAL");
  EXPECT_EQ(io.DiskInfo.VolumeSerial, 0xDEADBEEFu);
  // TotalBytes is the trailer's 32768-byte clusters × 3 = 98304. Size also counts the trailer's
  // bytes.
  EXPECT_EQ(io.DiskInfo.TotalBytes, 98304);
  EXPECT_EQ(io.DiskInfo.Size, static_cast<int64_t>(image.size()));
  EXPECT_EQ(io.FileSystemKind, fsFAT32) << "from the trailer's name";

  TXMemoryStream copy;
  ASSERT_TRUE(io.SaveToStream(copy));
  // The copy includes the trailer.
  EXPECT_EQ(copy.Bytes(), image) << "an image file is copied as it is";
  ASSERT_TRUE(io.SaveToFile(Dir / "copy.bin"));
  EXPECT_EQ(ReadFileBytes(Dir / "copy.bin"), image);
  // A link by the image's name is replaced, never written through.
  WriteFileBytes(Dir / "theirs", {1, 2, 3});
  std::filesystem::create_symlink(Dir / "theirs", Dir / "linked.bin");
  ASSERT_TRUE(io.SaveToFile(Dir / "linked.bin"));
  EXPECT_EQ(ReadFileBytes(Dir / "linked.bin"), image);
  EXPECT_EQ(ReadFileBytes(Dir / "theirs"), (std::vector<uint8_t>{1, 2, 3}));
  // A full disk is a failure, not a short image.
  if (std::filesystem::exists("/dev/full")) {
    // Writing to a full device must report failure.
    EXPECT_FALSE(io.SaveToFile("/dev/full"));
  }
}

TEST_F(FileDiskIOTest, TheTrailerIsSoughtOnlyInTheLast32KiB) {
  const std::string trailer = "<xml>\r\n<sector_size>512</sector_size>\r\n</xml>";
  TXFileDiskIO io;
  // A short file is searched from its start.
  ASSERT_TRUE(io.Open(Image("short.bin", WithText(std::vector<uint8_t>(20000), 0, trailer)), kModeRead));
  EXPECT_EQ(io.DiskInfo.SectorSize, 512);
  // Further back than 32 KiB from the end it is data.
  ASSERT_TRUE(io.Open(Image("long.bin", WithText(std::vector<uint8_t>(40000), 100, trailer)), kModeRead));
  EXPECT_EQ(io.DiskInfo.SectorSize, 0);
}

TEST_F(FileDiskIOTest, BrokenTrailersAndEmptyFilesOpenWithoutHarm) {
  const std::vector<std::vector<uint8_t>> images = {
      {},
      Append(NoiseBytes(5000, 4), "<xml>"),
      Append(NoiseBytes(5000, 4), "<xml>\r\n<total_clusters>99999999999999999999</total_clusters>"),
      Append(NoiseBytes(5000, 4), "<xml><cluster_size>4096</cluster_size><total_clusters>"
                                  "9223372036854775807</total_clusters></xml>"),
  };
  for (const auto& bytes : images) {
    TXFileDiskIO io;
    ASSERT_TRUE(io.Open(Image("odd.bin", bytes), kModeRead));
    EXPECT_EQ(io.DiskInfo.Size, static_cast<int64_t>(bytes.size()));
    // Unlike a dump with no trailer, these images leave TotalBytes at 0.
    EXPECT_EQ(io.DiskInfo.TotalBytes, 0);
    EXPECT_EQ(io.FileSystemKind, fsUnknown);
  }
}

TEST_F(FileDiskIOTest, OpenFailuresRecordTheirCodes) {
  TXFileDiskIO io;
  EXPECT_FALSE(io.Open(Dir / "missing.bin", kModeRead));
  EXPECT_EQ(GetErrorCode(), errFileNotFound);
  EXPECT_EQ(GetErrorText(), Dir / "missing.bin");
  EXPECT_EQ(io.GetStream(), nullptr);

  ClearError();
  EXPECT_FALSE(io.Open(Dir.Path().string(), kModeRead)) << "a folder";
  EXPECT_EQ(GetError().Code, errOpenFailed);
  // A folder opens to the OS but fails as an image, and the record keeps the OS error EISDIR.
  EXPECT_EQ(GetError().SystemCode, EISDIR);
}

TEST_F(FileDiskIOTest, AnUnreadableFileRecords33) {
  const std::string locked = Image("locked.bin", NoiseBytes(1000, 5));
  ::chmod(locked.c_str(), 0);
  // Permissions do not bind root: try as an unprivileged user in a child process.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
        TXFileDiskIO io;
        const bool opened = io.Open(locked, kModeRead);
        std::_Exit(!opened && GetErrorCode() == errFileAccessDenied ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FileDiskIOTest, AnEarlierErrorIsKeptWhenOpeningFails) {
  SetError(44);
  TXFileDiskIO io;
  EXPECT_FALSE(io.Open(Dir / "missing.bin", kModeRead));
  // The file opener does not overwrite an error already recorded. The device opener below clears
  // it instead.
  EXPECT_EQ(GetErrorCode(), 44);
}

TEST(DiskIO, OpenFailuresRecordTheirCodes) {
  struct Case {
    std::string path;
    int32_t code;
  };
  TempDir dir;
  WriteFileBytes(dir / "plain", {1, 2, 3});
  const Case cases[] = {
      {"/dev/does-not-exist", errDeviceMissing},
      {dir / "plain", errOpenFailed},  // not a block device
      {dir.Path().string(), errOpenFailed},
  };
  for (const Case& c : cases) {
    // The stale code must be replaced by each failure's own code.
    SetError(99);  // opening starts from a clear record
    TXDiskIO io;
    EXPECT_FALSE(io.Open(c.path, kModeRead)) << c.path;
    EXPECT_EQ(GetErrorCode(), c.code) << c.path;
    EXPECT_EQ(GetErrorText(), c.path);
    EXPECT_EQ(io.GetStream(), nullptr);
    TXMemoryStream out;
    // With no device open, there is nothing to save.
    EXPECT_FALSE(io.SaveToStream(out));
  }
}

}  // namespace
