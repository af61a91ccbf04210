// Checks the exFAT builder and the exFAT scan against an independent exFAT
// implementation: exfatprogs' checker and the FUSE driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/streams/error_record.h"
#include "recovery/engine/exfat_disk.h"
#include "tests/fixtures/exfat_builder.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/loop_device.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/recovery/engine/found_files.h"

namespace {

const std::string kLong = "Family holiday 2024 - beach at sunset with everyone (1).jpg";

// 1, 8 and 64 sectors per cluster give 512-, 4096- and 32768-byte clusters with 512-byte sectors,
// so both tiny and large clusters get layouts checked.
TEST(ExfatBuilderCheck, FsckAcceptsWhatTheBuilderWrites) {
  if (!HaveProgram("fsck.exfat")) GTEST_SKIP() << "fsck.exfat missing";
  TempDir dir;
  for (uint32_t spc : {1u, 8u, 64u}) {
    ExfatBuilder::Options o;
    o.SizeBytes = 16 << 20;
    o.SectorsPerCluster = spc;
    ExfatBuilder card(o);
    card.AddFolder("DCIM");
    card.AddFolder("DCIM/100 Ferien ü");
    card.AddFile("DCIM/100 Ferien ü/" + kLong, BuildJpeg({.Width = 64, .Height = 48}));
    card.AddFile("Été à Zürich \xF0\x9F\x8E\x89.bin", NoiseBytes(5000, 1));
    // The split file's three clusters are placed at free + 10, then free + 5, free + 6, so its
    // chain starts past a gap and then goes back.
    const uint32_t free = card.NextFree();
    card.AddFile("split.bin", NoiseBytes(3 * card.ClusterSize(), 2), {free + 10, free + 5, free + 6});
    // Enough files for folders of several clusters.
    for (int i = 0; i < 80; ++i) card.AddFile("DCIM/file number " + std::to_string(i) + ".bin", NoiseBytes(100, i));
    // The deleted folder and its file give the checker deleted sets inside a deleted folder, along
    // with the deleted file in the root.
    card.AddFolder("Old");
    card.AddFile("Old/gone.bin", NoiseBytes(700, 3));
    card.AddFile("deleted.bin", NoiseBytes(9000, 4));
    card.Delete("deleted.bin");
    card.Delete("Old");
    card.WriteTo(dir / "card.img");
    // -n only checks and repairs nothing; a nonzero exit counts as rejection.
    EXPECT_TRUE(RunQuietly("fsck.exfat -n '" + (dir / "card.img") + "'")) << spc << " sectors per cluster";
  }
}

// Writes files through the FUSE driver, deletes some, and scans the card.
TEST(ExfatDriverCheck, FilesWrittenAndDeletedByTheDriverComeBack) {
  // A privileged case: it formats a real exFAT image, mounts it through the FUSE driver and lets
  // that driver choose where clusters go.
  if (!CanMountExfat()) GTEST_SKIP() << "needs root, mkfs.exfat and mount.exfat-fuse";
  TempDir dir;
  const std::string image = dir / "card.img";
  {
    // The scope frees the 64 MiB buffer as soon as the image is written.
    std::vector<uint8_t> zeros(64 << 20, 0);
    WriteFileBytes(image, zeros);
  }
  ASSERT_TRUE(FormatExfat(image));
  LoopDevice loop(image, true, false);
  if (loop.Path().empty()) GTEST_SKIP() << "no loop device";
  namespace fs = std::filesystem;
  const fs::path mnt = dir.Path() / "mnt";
  std::map<std::string, std::vector<uint8_t>> live = {
      {"DCIM/100 Ferien ü/" + kLong, BuildJpeg({.Width = 320, .Height = 240, .Seed = 1})},
      {"DCIM/100 Ferien ü/IMG_0002.JPG", BuildJpeg({.Width = 160, .Height = 120, .Seed = 2})},
      {"Été à Zürich.bin", NoiseBytes(300000, 3)},
      {"after hole.bin", NoiseBytes(200000, 4)},
  };
  std::map<std::string, std::vector<uint8_t>> deleted = {
      {"DCIM/100 Ferien ü/deleted photo.jpg", BuildJpeg({.Width = 200, .Height = 150, .Seed = 5})},
      {"Old stuff/first.bin", NoiseBytes(70000, 6)},
      {"Old stuff/Deeper/second.bin", NoiseBytes(5000, 7)},
      {"fragmented.bin", NoiseBytes(30000, 9)},
  };
  {
    // The mount lives only for this block; its end and the sync before it put everything onto the
    // image before it is read directly.
    ExfatMount mount(loop.Path(), mnt);
    ASSERT_TRUE(mount.Ok());
    fs::create_directories(mnt / "DCIM/100 Ferien ü");
    fs::create_directories(mnt / "Old stuff/Deeper");
    // A hole that a larger file fills and runs past: fragmented.
    WriteFileBytes(mnt / "hole.bin", NoiseBytes(50000, 8));
    WriteFileBytes(mnt / "Été à Zürich.bin", live["Été à Zürich.bin"]);
    // Removing hole.bin after Été à Zürich.bin is written leaves a free gap in front of the later
    // files.
    fs::remove(mnt / "hole.bin");
    for (const auto& [path, bytes] : live)
      if (path != "Été à Zürich.bin") WriteFileBytes(mnt / path, bytes);
    // Another hole: the deleted file fills it and runs on behind its neighbour,
    // and the driver clears its chain when it is deleted.
    WriteFileBytes(mnt / "small 1.bin", NoiseBytes(9000, 10));
    WriteFileBytes(mnt / "small 2.bin", NoiseBytes(9000, 11));
    WriteFileBytes(mnt / "small 3.bin", NoiseBytes(9000, 12));
    fs::remove(mnt / "small 2.bin");
    WriteFileBytes(mnt / "fragmented.bin", deleted["fragmented.bin"]);
    for (const auto& [path, bytes] : deleted)
      if (path != "fragmented.bin") WriteFileBytes(mnt / path, bytes);
    // Only after the deleted files are written are they removed, so each one first gets its own
    // clusters and data.
    fs::remove(mnt / "fragmented.bin");
    fs::remove(mnt / "DCIM/100 Ferien ü/deleted photo.jpg");
    // remove_all deletes Old stuff and Deeper along with their files, so second.bin hangs under
    // two deleted folders.
    fs::remove_all(mnt / "Old stuff");
    ::sync();
  }

  // The image file is read directly, without the loop device or the mount.
  TXFileDiskIO source;
  ClearError();
  ASSERT_TRUE(source.Open(image, kModeRead));
  TXDRExFATDisk disk;
  ASSERT_TRUE(disk.Open(source));
  FoundFiles found;
  TXBlocks known;
  disk.RecoverEntries(known, found.Worker.get());
  disk.RecoverLostEntries(found.Worker.get());
  // Files are looked up by file name alone, so every name in both maps has to be unique. The
  // folder check then looks for an entry of that name whose folder path matches.
  auto check = [&](const std::string& path, const std::vector<uint8_t>& bytes, bool wasDeleted) {
    const std::string name = fs::path(path).filename().string(), folder = fs::path(path).parent_path().string();
    const TXDRFileItem* f = found.Named(name);
    ASSERT_NE(f, nullptr) << path;
    TXMemoryStream out;
    ASSERT_TRUE(f->Extents.CopyTo(*source.GetStream(), out));
    EXPECT_EQ(out.Bytes(), bytes) << path;
    EXPECT_EQ(f->Status.IsDeletedEntry(), wasDeleted) << path;
    bool inFolder = false;
    for (const TXExFatFoundEntry& e : disk.Entries())
      inFolder |= e.Set.Name == name && disk.FolderPath(e.Folder) == folder;
    EXPECT_TRUE(inFolder) << path;
  };
  for (const auto& [path, bytes] : live) check(path, bytes, false);
  for (const auto& [path, bytes] : deleted) check(path, bytes, true);
  ASSERT_NE(found.Named("fragmented.bin"), nullptr);
  EXPECT_EQ(found.Named("fragmented.bin")->Extents.Count(), 2u) << "the hole, then behind its neighbour";
}

}  // namespace
