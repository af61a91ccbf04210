// TIFF files built to hurt the walk: loops, deep nesting, absurd counts and
// random damage end in a result or -1, quickly and without large allocations.
#include <gtest/gtest.h>

#include <random>

#include "core/streams/error_record.h"
#include "recovery/formats/tiff_format.h"
#include "recovery/formats/tiff_walk.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/tiff_builder.h"

namespace {

int64_t FindEndOf(const std::vector<uint8_t>& bytes) {
  TXMemoryStream stream(bytes);
  TXSearch search(&stream);
  TXDRScanFormatTIF format;
  const int64_t last = format.FindEnd(search, 0);
  ClearError();
  return last;
}

TEST(TiffHostileTest, LoopingChainsStopAtAWalkedDirectory) {
  TiffBuilder self(TestTiffOrder::Little);
  self.FirstIfd(8).Directory(8, {TiffLong(273, 100), TiffLong(279, 50)}, 8);
  EXPECT_EQ(FindEndOf(self.File()), 149);

  TiffBuilder pair(TestTiffOrder::Big);
  pair.FirstIfd(8).Directory(8, {TiffLong(273, 100), TiffLong(279, 50)}, 200);
  pair.Directory(200, {TiffLong(273, 300), TiffLong(279, 50)}, 8);
  EXPECT_EQ(FindEndOf(pair.File()), 349);

  // The EXIF IFD naming IFD0 again walks nothing twice.
  TiffBuilder exif(TestTiffOrder::Little);
  exif.FirstIfd(8).Directory(8, {TiffLong(273, 100), TiffLong(279, 50), TiffLong(34665, 8)});
  EXPECT_EQ(FindEndOf(exif.File()), 149);
}

TEST(TiffHostileTest, ADirectorySharedBySubIfdsAndTheChainKeepsTheChainGoing) {
  // IFD0 names IFD1 both as its SubIFD and as the next directory: IFD2 behind
  // it still counts, or the file would be cut short.
  TiffBuilder b(TestTiffOrder::Little);
  b.FirstIfd(8).Directory(8, {TiffLong(273, 50), TiffLong(279, 10), TiffLong(330, 100)}, 100);
  b.Directory(100, {TiffLong(273, 60), TiffLong(279, 10)}, 200);
  b.Directory(200, {TiffLong(273, 5000), TiffLong(279, 1000)});
  EXPECT_EQ(FindEndOf(b.File()), 5999);
}

TEST(TiffHostileTest, DirectoriesFullOfEntriesAreCutByAnEntryBudget) {
  // 100 overlapping SubIFDs in 0xFF bytes claim 65535 entries each: millions
  // of reads for one hit unless the entries of a file are budgeted.
  TiffBuilder b(TestTiffOrder::Little);
  std::vector<uint32_t> subs;
  for (uint32_t i = 0; i < 100; ++i) subs.push_back(1000 + i);
  b.FirstIfd(8).Directory(8, {TiffAt(330, kTestTiffLong, 100, 64)}).Longs(64, subs);
  std::vector<uint8_t> file = b.File();
  file.resize(1100 + TiffBuilder::DirectorySize(65535), 0xFF);
  TXMemoryStream stream(file);
  TXSearch search(&stream);
  EXPECT_EQ(WalkTiff(search, 0, false).Status, TXTiffWalkStatus::TooLarge);
  EXPECT_EQ(FindEndOf(file), -1);
}

TEST(TiffHostileTest, LoopingAndDeeplyNestedSubIfdsEnd) {
  // A SubIFD list naming its own directory and its parent.
  TiffBuilder loop(TestTiffOrder::Little);
  loop.FirstIfd(8).Directory(8, {TiffLong(330, 100)});
  loop.Directory(100, {TiffAt(330, kTestTiffLong, 3, 200), TiffLong(273, 500), TiffLong(279, 10)});
  loop.Longs(200, {100, 8, 100});
  EXPECT_EQ(FindEndOf(loop.File()), 509);

  // A thousand SubIFDs each inside the one before: only the first levels count.
  TiffBuilder deep(TestTiffOrder::Big);
  deep.FirstIfd(8);
  const uint32_t size = TiffBuilder::DirectorySize(3);
  for (uint32_t i = 0; i < 1000; ++i) {
    const uint32_t at = 8 + i * size;
    deep.Directory(at, {TiffLong(273, at), TiffLong(279, size), TiffLong(330, at + size)});
  }
  const int64_t last = FindEndOf(deep.File());
  EXPECT_GT(last, 0);
  EXPECT_LT(last, static_cast<int64_t>(8 + (kMaxTiffSubIfdDepth + 1) * size));
}

TEST(TiffHostileTest, LongChainsOfDistinctDirectoriesAreCut) {
  // 100000 empty directories, each naming the next: a budget ends the walk.
  TiffBuilder chain(TestTiffOrder::Little);
  chain.FirstIfd(8);
  const uint32_t size = TiffBuilder::DirectorySize(0);
  for (uint32_t i = 0; i < 100000; ++i) chain.Directory(8 + i * size, {}, 8 + (i + 1) * size);
  chain.Directory(8 + 100000 * size, {TiffLong(273, 8), TiffLong(279, 10)});
  // Empty directories reach nothing; the one that would is never walked.
  EXPECT_EQ(FindEndOf(chain.File()), -1);
}

TEST(TiffHostileTest, CountsBeyondTheSourceFailWithoutReadingThem) {
  struct Case {
    const char* name;
    std::vector<TestTiffEntry> entries;
  };
  const Case cases[] = {
      {"strip list of billions", {TiffAt(273, kTestTiffLong, 3000000000u, 100), TiffLong(279, 1)}},
      {"tile list of billions", {TiffAt(324, kTestTiffShort, 4000000000u, 100)}},
      {"SubIFD list of billions", {TiffAt(330, kTestTiffLong, 0xFFFFFFFF, 100)}},
      {"list offset past the end", {TiffAt(273, kTestTiffLong, 2, 0xFFFFFFF0)}},
  };
  for (const Case& c : cases) {
    TiffBuilder b(TestTiffOrder::Little);
    b.FirstIfd(8).Directory(8, c.entries).PadTo(4096);
    EXPECT_EQ(FindEndOf(b.File()), -1) << c.name;
  }

  // 65535 entries announced, the source ends after a few.
  TiffBuilder many(TestTiffOrder::Big);
  many.FirstIfd(8).Directory(8, {TiffLong(273, 100), TiffLong(279, 10)});
  std::vector<uint8_t> bytes = many.File();
  bytes[8] = 0xFF;
  bytes[9] = 0xFF;
  bytes.resize(4096, 0);
  EXPECT_EQ(FindEndOf(bytes), -1);
}

TEST(TiffHostileTest, ListsWithinTheSourceButBeyondAnyCameraAreRefused) {
  const uint32_t count = static_cast<uint32_t>(kMaxTiffListElements) + 1;
  TiffBuilder b(TestTiffOrder::Little);
  b.FirstIfd(8).Directory(8, {TiffAt(273, kTestTiffShort, count, 64)}).PadTo(64 + 2 * size_t{count});
  EXPECT_EQ(FindEndOf(b.File()), -1);
}

TEST(TiffHostileTest, AbsurdTypeCountsSumIn32Bits) {
  TiffBuilder b(TestTiffOrder::Little);
  // Doubles: 8 x 0xFFFFFFFF bytes at 0xFFFFFFFF end at 0xFFFFFFF7 in 32 bits;
  // a Make claiming 4 GiB at 64 ends at 64 (and is read in part).
  b.FirstIfd(8).Directory(8, {TiffAt(271, kTestTiffAscii, 0xFFFFFFFF, 64), TiffAt(700, 12, 0xFFFFFFFF, 0xFFFFFFFF)});
  b.Text(64, "SONY").PadTo(1024);
  EXPECT_EQ(FindEndOf(b.File()), int64_t{0xFFFFFFF7} - 1);
}

// Random damage to the directories of real-looking files: every outcome is -1
// or an end behind the start, and thumbnails fail cleanly.
TEST(TiffHostileTest, DamagedFilesNeverCrash) {
  TestJpegOptions jpeg;
  jpeg.Width = 160;
  jpeg.Height = 120;
  std::vector<std::vector<uint8_t>> originals;
  for (TestTiffOrder order : {TestTiffOrder::Little, TestTiffOrder::Big}) {
    TestCameraTiff o;
    o.Order = order;
    o.Make = "NIKON";
    o.Model = "D70";
    o.Preview = BuildJpeg(jpeg);
    o.RawLength = 2000;
    originals.push_back(BuildCameraTiff(o));
    o.Make = "Canon";
    o.PreviewAsStrip = true;
    originals.push_back(BuildCameraTiff(o));
  }
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> file = originals[static_cast<size_t>(round) % originals.size()];
    const int hits = 1 + static_cast<int>(random() % 6);
    for (int h = 0; h < hits; ++h) {
      // Mostly in the header and IFD0, where a byte changes the most.
      const size_t span = random() % 4 == 0 ? file.size() : std::min<size_t>(file.size(), 160);
      file[random() % span] = static_cast<uint8_t>(random());
    }
    TXMemoryStream stream(file);
    TXSearch search(&stream);
    TXDRScanFormatTIF format;
    const int64_t last = format.FindEnd(search, 0);
    // Ends sum in 32 bits; only a lone strip length goes behind them.
    ASSERT_TRUE(last == -1 || (last >= 0 && last < (int64_t{1} << 33))) << round;
    if (last >= 0) {
      TXSize size;
      TXPicture picture;
      format.MakeThumbnail(size, picture, {{0, static_cast<int64_t>(file.size())}}, stream);
    }
    ClearError();
  }
}

}  // namespace
