#include "recovery/engine/restore.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "core/streams/error_record.h"
#include "recovery/disk/buf_stream.h"
#include "recovery/engine/disk_aspect.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/image_layout.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/loop_device.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/recovery/engine/engine_rig.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kWindow = 262144;

// Bytes in memory whose reads fail wherever they touch [HoleStart, HoleEnd).
class HoleyStream : public TXMemoryStream {
 public:
  HoleyStream(std::vector<uint8_t> bytes, int64_t holeStart, int64_t holeEnd)
      : TXMemoryStream(std::move(bytes)), HoleStart_(holeStart), HoleEnd_(holeEnd) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t at = GetPosition();
    if (at < HoleEnd_ && at + count > HoleStart_) return -1;
    return TXMemoryStream::Read(buffer, count);
  }

 private:
  int64_t HoleStart_, HoleEnd_;
};

TXDRFileItem& AddFile(TXDRFileCollection& files, const std::string& name, int64_t start, int64_t length) {
  TXDRFileItem& f = files.Add();
  f.Name = name;
  f.Extents.Add(start, length);
  return f;
}

// Every file's outcome is told: written, written with zeros where the source
// could not be read (also where an earlier file already loaded the bad
// window), or failed with its reason.
TEST(RestoreFiles, TellsEachFilesOutcome) {
  TempDir dir;
  const std::vector<uint8_t> bytes = NoiseBytes(3 * kWindow, 5);
  TXBufFileStream source(std::make_unique<HoleyStream>(bytes, kWindow, 2 * kWindow), kWindow, "card");
  TXDRFileCollection files;
  AddFile(files, "GOOD.JPG", 1000, 5000);
  AddFile(files, "EDGE.JPG", kWindow - 1000, 3000);   // 2000 bytes in the bad window
  AddFile(files, "BAD1.JPG", kWindow + 100, 500);
  AddFile(files, "BAD2.JPG", kWindow + 700, 500);     // same bad window, already loaded
  AddFile(files, "TAIL.JPG", 3 * kWindow - 100, 300);  // 200 bytes past the end
  AddFile(files, "SKIP.JPG", 0, 10).Selected = false;
  AddFile(files, "", 0, 10);
  ClearError();
  SetErrorPolicy({errCancelled});
  TXDRRestoreReport report;
  RestoreFiles(dir / "out/", files, source, nullptr, report);

  EXPECT_EQ(report.Selected, 6u);
  ASSERT_EQ(report.Files.size(), 6u);
  const int64_t unreadable[] = {0, 2000, 500, 500, 200};
  for (size_t i = 0; i < 5; ++i) {
    const TXDRRestoredFile& r = report.Files[i];
    EXPECT_EQ(r.Index, i);
    EXPECT_TRUE(r.Restored()) << files[i].Name;
    EXPECT_EQ(r.UnreadableBytes, unreadable[i]) << files[i].Name;
    EXPECT_EQ(r.Path, dir / ("out/" + files[i].Name));
  }
  EXPECT_EQ(report.Files[5].Index, 6u);
  EXPECT_EQ(report.Files[5].Failure, TXRestoreFailure::rfBadName);
  EXPECT_EQ(report.Find(5), nullptr) << "not selected, not tried";
  EXPECT_EQ(report.RestoredCount(), 5u);
  EXPECT_EQ(report.FailedCount(), 1u);
  EXPECT_EQ(report.WithUnreadableCount(), 4u);
  const std::vector<uint8_t> good = ReadFileBytes(dir / "out/GOOD.JPG");
  EXPECT_TRUE(std::equal(good.begin(), good.end(), bytes.begin() + 1000));
  EXPECT_EQ(ReadFileBytes(dir / "out/BAD2.JPG"), std::vector<uint8_t>(500, 0));
}

// A full disk fails the files that do not fit; none is left half-written, and
// the restore itself still ends as the Part's success.
TEST(RestoreFiles, AFullDiskFailsTheFilesThatDoNotFitAndLeavesNoPart) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
  TempDir dir;
  const std::string small = dir / "small";
  fs::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "cannot mount tmpfs";
  TXMemoryStream source(NoiseBytes(1 << 20, 9));
  TXDRFileCollection files;
  for (int i = 0; i < 3; ++i) AddFile(files, "F" + std::to_string(i) + ".JPG", i * 200000, 200000);
  TXDRRestoreReport report;
  ClearError();
  RestoreFiles(small + "/", files, source, nullptr, report);
  const size_t left = static_cast<size_t>(std::distance(fs::directory_iterator(small), fs::directory_iterator()));
  const int32_t code = GetErrorCode();
  ::umount2(small.c_str(), MNT_DETACH);

  ASSERT_EQ(report.Files.size(), 3u);
  EXPECT_TRUE(report.Files[0].Restored());
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(report.Files[i].Failure, TXRestoreFailure::rfWrite);
    EXPECT_EQ(report.Files[i].SystemCode, ENOSPC);
    EXPECT_TRUE(report.Files[i].Path.empty());
  }
  EXPECT_EQ(left, 1u) << "failed files are removed";
  EXPECT_EQ(code, 0) << "a file's failure is told in the report, not as the restore's result";
}

// Every file lands in its folder below the restore folder, whatever the card
// calls it: hostile names and folders are made safe, never followed out.
TEST(RestoreFiles, KeepsFoldersWithSafeNamesInsideTheRestoreFolder) {
  TempDir dir;
  const std::vector<uint8_t> bytes = NoiseBytes(4096, 3);
  TXMemoryStream source(bytes);
  const std::string escape = "/tmp/brindle-escape-" + std::to_string(::getpid());
  const std::string accents = [] {
    std::string s;
    for (int i = 0; i < 150; ++i) s += "\u00e9";  // 300 bytes
    return s;
  }();
  struct Case {
    std::string folder, name, expected;  // expected: the path below the restore folder
  };
  const Case cases[] = {
      {"DCIM/100CANON", "IMG_0001.JPG", "DCIM/100CANON/IMG_0001.JPG"},
      {"", "../x.jpg", ".._x.jpg"},
      {"", escape, "_tmp_brindle-escape-" + std::to_string(::getpid())},
      {"../../up", "a.jpg", "up/a.jpg"},
      {"/etc", "b.jpg", "etc/b.jpg"},
      {"a/./b/../c", "c.jpg", "a/b/c/c.jpg"},
      {"", std::string("n\0ul.jpg", 8), "n_ul.jpg"},
      {std::string("x\0y", 3), "d.jpg", "x_y/d.jpg"},
      {"", ".", "_"},
      {"..", "..", "__"},
      {"", accents + ".jpg", accents.substr(0, 236) + ".jpg"},
  };
  TXDRFileCollection files;
  for (const Case& c : cases) AddFile(files, c.name, 0, 100).Folder = c.folder;
  TXDRRestoreReport report;
  RestoreFiles(dir / "out/", files, source, nullptr, report);
  ASSERT_EQ(report.Files.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].expected);
    EXPECT_TRUE(report.Files[i].Restored());
    EXPECT_EQ(report.Files[i].Path, dir / ("out/" + cases[i].expected));
    EXPECT_EQ(ReadFileBytes(report.Files[i].Path).size(), 100u);
  }
  EXPECT_FALSE(fs::exists(escape));
  // Nothing beside the restore folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// Existing files are never overwritten, and a folder's name held by a file or
// a link is passed over for a free one; --flat puts every file in the root.
TEST(RestoreFiles, NeverOverwritesNorFollowsWhatIsThere) {
  TempDir dir;
  TXMemoryStream source(NoiseBytes(4096, 4));
  const std::string out = dir / "out";
  fs::create_directories(out + "/DCIM");
  WriteFileBytes(out + "/DCIM/A.JPG", {1, 2, 3});
  WriteFileBytes(out + "/FILE", {4});
  fs::create_directory(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", out + "/LINK");
  TXDRFileCollection files;
  AddFile(files, "A.JPG", 0, 10).Folder = "DCIM";
  AddFile(files, "B.JPG", 0, 10).Folder = "FILE";
  AddFile(files, "C.JPG", 0, 10).Folder = "LINK/deeper";
  AddFile(files, "D.JPG", 0, 10).Folder = "FILE";
  TXDRRestoreReport report;
  RestoreFiles(out + "/", files, source, nullptr, report);
  ASSERT_EQ(report.RestoredCount(), 4u);
  EXPECT_EQ(report.Files[0].Path, out + "/DCIM/A1.JPG");
  EXPECT_EQ(report.Files[1].Path, out + "/FILE1/B.JPG");
  EXPECT_EQ(report.Files[2].Path, out + "/LINK1/deeper/C.JPG");
  EXPECT_EQ(report.Files[3].Path, out + "/FILE1/D.JPG");
  EXPECT_EQ(ReadFileBytes(out + "/DCIM/A.JPG"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ReadFileBytes(out + "/FILE"), (std::vector<uint8_t>{4}));
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

  const std::string flat = dir / "flat";
  RestoreFiles(flat + "/", files, source, nullptr, report, TXRestoreLayout::rlFlat);
  ASSERT_EQ(report.RestoredCount(), 4u);
  EXPECT_EQ(report.Files[2].Path, flat + "/C.JPG");
  EXPECT_EQ(std::distance(fs::directory_iterator(flat), fs::directory_iterator()), 4);
}

TEST(FreeNames, RemembersTheNextNumberOfEachName) {
  TempDir dir;
  const std::string base = dir / "x.jpg";
  WriteFileBytes(dir / "x5.jpg", {1});
  TXFreeNames names;
  std::vector<std::string> got;
  for (int i = 0; i < 7; ++i) {
    int error = 0;
    got.push_back(names.Next(base, error));
    ASSERT_FALSE(got.back().empty());
    WriteFileBytes(got.back(), {1});
  }
  EXPECT_EQ(got, (std::vector<std::string>{base, dir / "x1.jpg", dir / "x2.jpg", dir / "x3.jpg", dir / "x4.jpg",
                                           dir / "x6.jpg", dir / "x7.jpg"}));
  // A number given out once is not searched again, even when it is free by now.
  fs::remove(dir / "x1.jpg");
  int error = 0;
  EXPECT_EQ(names.Next(base, error), dir / "x8.jpg");
  // A fresh search starts from 1, as the single-shot form does.
  EXPECT_EQ(UniqueFileName(base), dir / "x1.jpg");
}

// Only a missing name is free. Looking into a folder the user may not read
// fails the search at once; it used to count on for ever.
TEST(FreeNames, AFolderThatCannotBeSearchedEndsTheSearch) {
  TempDir dir;
  WriteFileBytes(dir / "file", {1});
  int error = 0;
  EXPECT_TRUE(TXFreeNames().Next(dir / "file/x.jpg", error).empty());
  EXPECT_EQ(error, ENOTDIR);

  if (::geteuid() != 0) GTEST_SKIP() << "needs root to look as another user";
  const std::string locked = dir / "locked";
  fs::create_directory(locked);
  ::chmod(locked.c_str(), 0700);
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(20);  // the old search never ended
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    int e = 0;
    const bool none = TXFreeNames().Next(locked + "/x.jpg", e).empty();
    ::_exit(none && e == EACCES ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the search did not end";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

struct MediumCase {
  const char* Label;
  bool Partitioned;
};

// A restore folder on the card being recovered is refused before anything is
// written, whether the card is mounted whole or by a partition.
TEST(RestoreOnSource, RefusedOnTheCardWrittenElsewhere) {
  if (!CanMountExfat()) GTEST_SKIP() << "needs root, mkfs.exfat and mount.exfat-fuse";
  for (const MediumCase c : {MediumCase{"whole card", false}, MediumCase{"partition", true}}) {
    SCOPED_TRACE(c.Label);
    TempDir dir;
    WritePartitionedImage(dir / "card.img", 16 << 20, c.Partitioned ? std::vector<PartitionSpan>{{2048, 30720}}
                                                                      : std::vector<PartitionSpan>{});
    LoopDevice loop(dir / "card.img", true, c.Partitioned);
    if (loop.Path().empty()) GTEST_SKIP() << "no loop device";
    const std::string volume = c.Partitioned ? loop.Partition(1) : loop.Path();
    ASSERT_TRUE(FormatExfat(volume));
    ExfatMount mount(volume, dir / "mnt");
    ASSERT_TRUE(mount.Ok());
    WriteFileBytes(dir / "mnt/photo.jpg",
                   BuildJpeg({.Width = 64, .Height = 48, .Header = TestJpegHeader::App1Exif, .Seed = 3}));
    ::sync();

    EngineRig rig;
    auto disk = NewNotification<TXDiskAspect>();
    disk->GetAspect()->Name = loop.Path();
    disk->GetAspect()->Unusable = 0;
    rig.Engine->ViewGear().Notify(*disk);
    rig.Run<TXDRActionDeepScan>();
    ASSERT_EQ(rig.Data().ScanResult.Code, 0);
    ASSERT_GE(rig.Data().Files.Count(), 1u);

    rig.Restore(dir / "mnt/restored/");
    EXPECT_EQ(rig.Data().RestoreResult.Code, errRestoreOnSource);
    EXPECT_EQ(rig.Data().RestoreResult.Text, dir / "mnt/restored/");
    EXPECT_FALSE(fs::exists(dir / "mnt/restored")) << "nothing is written on the card";

    rig.Restore(dir / "elsewhere/");
    EXPECT_EQ(rig.Data().RestoreResult.Code, 0);
    const TXDRRestoreReport& report = rig.Engine->WorkerGear().Data->RestoreReport;
    EXPECT_EQ(report.RestoredCount(), rig.Data().Files.Count());
  }
}

}  // namespace
