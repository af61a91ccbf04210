// Checks the FAT scan against volumes written by an independent FAT
// implementation (mkfs.fat and mtools).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>

#include "core/streams/error_record.h"
#include "recovery/engine/fat_disk.h"
#include "recovery/engine/restore.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/loop_device.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/recovery/engine/found_files.h"

namespace {

// Every one of the six programs has to be found, or the tests using it are skipped.
bool HaveTools() {
  for (const char* tool : {"mkfs.fat", "mmd", "mcopy", "mdel", "mdeltree", "mshowfat"})
    if (!HaveProgram(tool)) return false;
  return true;
}

// Collects all of the command's standard output; if popen fails the result is empty, and the exit
// status from pclose is not looked at.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  ::pclose(pipe);
  return out;
}

// The cluster chain mshowfat reports, "<4-23> <40-41>" -> 4..23, 40, 41.
std::vector<uint32_t> ChainOf(const std::string& image, const std::string& path) {
  const std::string out = Output("MTOOLS_SKIP_CHECK=1 mshowfat -i " + image + " '::" + path + "'");
  std::vector<uint32_t> chain;
  // Group 1 is the first cluster and group 2 the optional end of a range; "<40>" has no group 2,
  // so to equals from and adds only 40.
  const std::regex range("<(\\d+)(?:-(\\d+))?>");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), range); it != std::sregex_iterator(); ++it) {
    const uint32_t from = std::stoul((*it)[1]);
    const uint32_t to = (*it)[2].matched ? std::stoul((*it)[2]) : from;
    for (uint32_t c = from; c <= to; ++c) chain.push_back(c);
  }
  return chain;
}

// One mkfs.fat setup, with a name used in test names and messages.
struct Volume {
  const char* what;
  std::string mkfs;
  bool refillsHoles;  // FAT32's free-cluster hint makes mtools allocate past the hole
};

class FatDiskMtoolsTest : public ::testing::TestWithParam<Volume> {};

TEST_P(FatDiskMtoolsTest, AgreesOnLiveFilesAndRecoversTheDeletedOnes) {
  if (!HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing";
  TempDir dir;
  const std::string image = dir / "card.img";
  // mkfs.fat -C counts in 1 KiB blocks, so 65536 makes a 64 MiB image.
  ASSERT_TRUE(RunQuietly(GetParam().mkfs + " -C " + image + " 65536"));
  // MTOOLS_SKIP_CHECK=1 tells mtools to skip its own consistency checks on the image.
  auto m = [&](const std::string& args) {
    ASSERT_TRUE(RunQuietly("MTOOLS_SKIP_CHECK=1 " + args)) << args;
  };
  std::map<std::string, std::vector<uint8_t>> files = {
      {"DCIM/100TEST/IMG_0001.JPG", BuildJpeg({.Width = 200, .Height = 150, .Seed = 1})},
      {"DCIM/100TEST/IMG_0002.JPG", BuildJpeg({.Width = 160, .Height = 120, .Seed = 2})},
      {"DCIM/100TEST/MVI_0003.AVI", NoiseBytes(20000, 3)},
      {"NOTES.TXT", NoiseBytes(700, 4)},
      {"OLD/X1.BIN", NoiseBytes(3000, 5)},
      {"OLD/X2.BIN", NoiseBytes(1500, 6)},
      {"GAP.BIN", NoiseBytes(2048, 7)},
  };
  m("mmd -i " + image + " ::DCIM ::DCIM/100TEST ::OLD");
  for (const auto& [path, bytes] : files) {
    WriteFileBytes(dir / "in.bin", bytes);
    m("mcopy -i " + image + " " + (dir / "in.bin") + " '::" + path + "'");
  }
  // A hole the next file has to jump over: it ends up fragmented.
  m("mdel -i " + image + " ::GAP.BIN");
  files.erase("GAP.BIN");
  files["FRAG.BIN"] = NoiseBytes(9000, 8);
  WriteFileBytes(dir / "in.bin", files["FRAG.BIN"]);
  m("mcopy -i " + image + " " + (dir / "in.bin") + " ::FRAG.BIN");

  std::map<std::string, std::vector<uint32_t>> chains;
  // Chains are taken before the deletions below, while mshowfat can still find the files.
  for (const auto& [path, bytes] : files) chains[path] = ChainOf(image, path);
  ASSERT_FALSE(chains["FRAG.BIN"].empty());
  m("mdel -i " + image + " ::DCIM/100TEST/IMG_0002.JPG");
  m("mdeltree -i " + image + " ::OLD");

  ClearError();
  TXFileDiskIO source;
  ASSERT_TRUE(source.Open(image, kModeRead));
  TXDRFATDisk disk;
  ASSERT_TRUE(disk.Open(source)) << GetParam().what;
  FoundFiles found;
  TXBlocks known;
  disk.RecoverEntries(known, found.Worker.get());
  disk.RecoverLostEntries(found.Worker.get());
  const TXFatGeometry& g = disk.Fat().Geometry();

  auto content = [&](const TXDRFileItem& f) {
    TXMemoryStream out;
    f.Extents.CopyTo(*source.GetStream(), out);
    return out.Bytes();
  };
  // Live files: same names, sizes and cluster chains.
  for (const char* path : {"DCIM/100TEST/IMG_0001.JPG", "DCIM/100TEST/MVI_0003.AVI", "NOTES.TXT", "FRAG.BIN"}) {
    const std::string name = std::string(path).substr(std::string(path).rfind('/') + 1);
    const TXDRFileItem* f = found.Named(name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->Size(), static_cast<int64_t>(files[path].size())) << name;
    TXBlocks expected;
    // Each cluster adds a block of at most ClusterSize, and the last one only what is left: 700
    // bytes on 512-byte clusters give 512 then 188.
    int64_t left = static_cast<int64_t>(files[path].size());
    for (uint32_t c : chains[path]) {
      expected.Add(g.ClusterOffset(c), std::min(g.ClusterSize, left));
      left -= g.ClusterSize;
    }
    EXPECT_TRUE(f->Extents.Equals(expected)) << name;
    EXPECT_EQ(content(*f), files[path]) << name;
  }
  // Only FAT16 is asserted to fragment, because on FAT32 mtools allocates past the hole.
  if (GetParam().refillsHoles) {
    EXPECT_GE(found.Named("FRAG.BIN")->Extents.Count(), 2u) << "fragmented";
  }
  // Deleted files, and the files of the deleted folder, come back whole.
  const std::pair<const char*, const char*> deleted[] = {
      {"!MG_0002.JPG", "DCIM/100TEST/IMG_0002.JPG"}, {"!1.BIN", "OLD/X1.BIN"}, {"!2.BIN", "OLD/X2.BIN"}};
  for (const auto& [name, path] : deleted) {
    const TXDRFileItem* f = found.Named(name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_TRUE(f->Status.IsDeletedEntry()) << name;
    EXPECT_EQ(content(*f), files[path]) << name;
  }
  // 4 live plus 3 deleted files; folders are not items, so 7 means nothing extra was reported.
  EXPECT_EQ(found.Items.size(), 7u);
}

// FAT32 with 1 sector per cluster and FAT16 with 4.
INSTANTIATE_TEST_SUITE_P(Volumes, FatDiskMtoolsTest,
                         ::testing::Values(Volume{"FAT32", "mkfs.fat -F 32 -s 1", false},
                                           Volume{"FAT16", "mkfs.fat -F 16 -s 4", true}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace

// A deleted folder whose entry in its parent is gone is found by looking at
// free clusters, and a cluster counts as a folder only if every record in the
// whole cluster is one; on 4096-byte sectors that is more than the first 512.
TEST(FatDiskMtoolsLostFolder, TheWholeClusterMustHoldRecordsOnLargeSectors) {
  if (!HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing";
  struct Case {
    const char* what;
    bool scribbled;  // the cluster's later sectors hold no records
    bool found;
  };
  for (const Case c : {Case{"intact", false, true}, Case{"scribbled", true, false}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string image = dir / "card.img";
    // -S 4096 sets 4096-byte sectors and -s 1 one sector per cluster, so one folder cluster is
    // eight times the first 512 bytes.
    ASSERT_TRUE(RunQuietly("mkfs.fat -F 16 -S 4096 -s 1 -C " + image + " 65536"));
    auto m = [&](const std::string& args) { ASSERT_TRUE(RunQuietly("MTOOLS_SKIP_CHECK=1 " + args)) << args; };
    const std::vector<uint8_t> x1 = NoiseBytes(3000, 5);
    m("mmd -i " + image + " ::OLD");
    WriteFileBytes(dir / "in.bin", x1);
    m("mcopy -i " + image + " " + (dir / "in.bin") + " ::OLD/X1.BIN");
    // The folder has to fit in one cluster, which alone then shows the lost folder.
    const std::vector<uint32_t> folder = ChainOf(image, "OLD");
    ASSERT_EQ(folder.size(), 1u);
    m("mdeltree -i " + image + " ::OLD");

    std::vector<uint8_t> bytes = ReadFileBytes(image);
    // Forget the folder's own entry, so only its cluster tells of it.
    const uint8_t entry[] = {0xE5, 'L', 'D', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x10};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(entry), std::end(entry));
    ASSERT_NE(at, bytes.end());
    // A FAT directory entry is 32 bytes; zeroing it removes every trace of the folder in its
    // parent.
    std::fill(at, at + 32, uint8_t{0});
    if (c.scribbled) {
      TXFileDiskIO probe;
      ASSERT_TRUE(probe.Open(image, kModeRead));
      TXDRFATDisk geometry;
      ASSERT_TRUE(geometry.Open(probe));
      const TXFatGeometry& g = geometry.Fat().Geometry();
      ASSERT_EQ(g.ClusterSize, 4096);
      // Noise covers bytes 512 to 4095 of the cluster and leaves the first 512, which hold the
      // folder's records, as they were.
      const std::vector<uint8_t> noise = NoiseBytes(4096 - 512, 9);
      std::copy(noise.begin(), noise.end(), bytes.begin() + g.ClusterOffset(folder[0]) + 512);
    }
    WriteFileBytes(image, bytes);

    ClearError();
    TXFileDiskIO source;
    ASSERT_TRUE(source.Open(image, kModeRead));
    TXDRFATDisk disk;
    ASSERT_TRUE(disk.Open(source));
    FoundFiles found;
    TXBlocks known;
    disk.RecoverEntries(known, found.Worker.get());
    disk.RecoverLostEntries(found.Worker.get());
    // Only the intact cluster counts as a folder, so X1.BIN is found only then.
    EXPECT_EQ(found.Named("!1.BIN") != nullptr, c.found);
  }
}

namespace {

class FatDiskMtoolsLongNames : public ::testing::TestWithParam<Volume> {};

// Long names as mtools writes them, for live files, a deleted file and the
// files of a folder removed with mdeltree: each comes back byte-exact under
// its long name and in its folder, also once restored.
TEST_P(FatDiskMtoolsLongNames, FilesComeBackUnderTheirNamesInTheirFolders) {
  if (!HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing";
  TempDir dir;
  const std::string image = dir / "card.img";
  ASSERT_TRUE(RunQuietly(GetParam().mkfs + " -C " + image + " 65536"));
  auto m = [&](const std::string& args) {
    // A UTF-8 locale is set so mtools reads the accented and CJK names as UTF-8.
    ASSERT_TRUE(RunQuietly("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 " + args)) << args;
  };
  // With ".bin" the name is 124 characters, 10 long-name entries of 13 characters each.
  const std::string longest(120, 'x');
  // Folder, name, bytes, deleted.
  struct File {
    std::string folder, name;
    std::vector<uint8_t> bytes;
    bool deleted;
  };
  const std::vector<File> files = {
      {"Family holiday 2024/Beach days", "Family holiday 2024 - beach (1).jpg",
       BuildJpeg({.Width = 200, .Height = 150, .Seed = 1}), false},
      {"Family holiday 2024", "\u00dcn\u00efcode \u65e5\u672c clip.mov", NoiseBytes(20000, 2), false},
      {"", "notes with spaces.txt", NoiseBytes(700, 3), false},
      {"", longest + ".bin", NoiseBytes(3000, 4), false},
      {"", "deleted photo, long name.jpg", BuildJpeg({.Width = 160, .Height = 120, .Seed = 5}), true},
      {"", "\u00e9t\u00e9 deleted.mp3", NoiseBytes(4000, 6), true},
      {"Old stuff", "first older file.mp3", NoiseBytes(3000, 7), true},
      {"Old stuff/Sub folder", "Second Older File.mp3", NoiseBytes(1500, 8), true},
  };
  m("mmd -i " + image + " '::Family holiday 2024' '::Family holiday 2024/Beach days' '::Old stuff' "
    "'::Old stuff/Sub folder'");
  for (const File& f : files) {
    WriteFileBytes(dir / "in.bin", f.bytes);
    m("mcopy -i " + image + " " + (dir / "in.bin") + " '::" + (f.folder.empty() ? "" : f.folder + "/") + f.name + "'");
  }
  // One call deletes both root files.
  m("mdel -i " + image + " '::deleted photo, long name.jpg' '::\u00e9t\u00e9 deleted.mp3'");
  m("mdeltree -i " + image + " '::Old stuff'");

  ClearError();
  TXFileDiskIO source;
  ASSERT_TRUE(source.Open(image, kModeRead));
  TXDRFATDisk disk;
  ASSERT_TRUE(disk.Open(source)) << GetParam().what;
  FoundFiles found;
  TXBlocks known;
  disk.RecoverEntries(known, found.Worker.get());
  disk.RecoverLostEntries(found.Worker.get());

  // Each found item is copied into the collection given to the restore below.
  TXDRFileCollection collection;
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    const TXDRFileItem* item = found.Named(f.name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Folder, f.folder);
    EXPECT_EQ(item->Status.IsDeletedEntry(), f.deleted);
    TXMemoryStream out;
    item->Extents.CopyTo(*source.GetStream(), out);
    EXPECT_EQ(out.Bytes(), f.bytes);
    collection.Add().Assign(*item);
  }
  EXPECT_EQ(found.Items.size(), files.size());

  TXDRRestoreReport report;
  // The restore has to rebuild each folder path under out/, so the path read below checks folder
  // and name together.
  RestoreFiles(dir / "out/", collection, *source.GetStream(), nullptr, report);
  // Every file, deleted ones included, has to be counted as restored.
  EXPECT_EQ(report.RestoredCount(), files.size());
  for (const File& f : files)
    EXPECT_EQ(ReadFileBytes(dir / ("out/" + (f.folder.empty() ? "" : f.folder + "/") + f.name)), f.bytes) << f.name;
}

// The same two volumes as above, here for long names.
INSTANTIATE_TEST_SUITE_P(Volumes, FatDiskMtoolsLongNames,
                         ::testing::Values(Volume{"FAT32", "mkfs.fat -F 32 -s 1", false},
                                           Volume{"FAT16", "mkfs.fat -F 16 -s 4", true}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
