// Carving raw pictures and movies out of a card image the way the deep scan
// does: signatures at sector starts, the owner format's end search, and the
// search going on one sector behind each raw or movie start, so that a
// raw file's JPEG preview is found as a file of its own.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/streams/file_stream.h"
#include "recovery/disk/block_stream.h"
#include "recovery/disk/buf_stream.h"
#include "recovery/formats/format_registry.h"
#include "tests/fixtures/image_layout.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/mrw_builder.h"
#include "tests/fixtures/quicktime_builder.h"
#include "tests/fixtures/riff_builder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/tiff_builder.h"

namespace {

struct Found {
  int64_t Start, Last;
  std::string Extension;
  friend bool operator==(const Found&, const Found&) = default;
  friend void PrintTo(const Found& f, std::ostream* out) {
    *out << f.Start << ".." << f.Last << " " << f.Extension;
  }
};

// Only ends past the start are recorded. The search jumps past a file's end only for group 0;
// after any other group it goes on one sector behind the start, so files inside it, such as a raw
// file's preview, are found too.
std::vector<Found> Carve(TXStream& source) {
  const TXDRPatternSet set = BuildPatternSet(AllFormats());
  TXSearch search(&source);
  std::vector<Found> found;
  for (int64_t from = 0;;) {
    int index = -1;
    const int64_t at = search.FindAny(set.Patterns, index, 512, 0, source.GetSize() - 1, from);
    if (at < 0) break;
    const int group = GroupOfPattern(set.GroupMap, index);
    const std::unique_ptr<TXDRScanFormat> format = FormatClass(FormatOfGroup(group)).New();
    const int64_t last = format->FindEnd(search, at);
    if (last > at) found.push_back({at, last, std::string(format->CurrentExtension())});
    from = last > at && group == 0 ? last + 1 : at + 512;
  }
  return found;
}

// A distinct seed per preview keeps the two previews' bytes different.
std::vector<uint8_t> Preview(uint32_t seed) {
  TestJpegOptions o;
  o.Width = 320;
  o.Height = 240;
  o.Seed = seed;
  return BuildJpeg(o);
}

// Returns the first FF D8 pair in the file, or file.size() if there is none.
size_t PreviewOffset(const std::vector<uint8_t>& file) {
  const uint8_t soi[] = {0xFF, 0xD8};
  return static_cast<size_t>(std::search(file.begin(), file.end(), soi, soi + 2) - file.begin());
}

std::vector<uint8_t> Panasonic() {
  // The explicit length keeps the header's trailing zero byte, which the literal alone would drop.
  TiffBuilder b(TestTiffOrder::Little, std::string_view("IIU\0", 4));
  b.FirstIfd(8).Directory(8, {TiffShort(2, 32), TiffShort(3, 16), TiffLong(280, 512)});
  // Padded to 512 + 32*16*2 = 1536 bytes.
  return b.PadTo(512 + 32 * 16 * 2).File();
}

std::vector<uint8_t> Olympus() {
  TiffBuilder b(TestTiffOrder::Little, "IIRO");
  // Tags 273 and 279 put a 3000-byte strip at offset 64, and the file is padded to 64 + 3000 =
  // 3064 bytes.
  b.FirstIfd(8).Directory(8, {TiffLong(273, 64), TiffLong(279, 3000)});
  return b.PadTo(3064).File();
}

class RawVideoCarvingTest : public testing::TestWithParam<size_t> {
 protected:
  // Every offset is a multiple of 512 plus the shift, so each file starts on a sector. A null
  // extension places a file without expecting it to be found.
  void SetUp() override {
    const size_t shift = GetParam();
    TestCameraTiff nikon;
    nikon.Make = "NIKON CORPORATION";
    nikon.Model = "NIKON D200";
    nikon.Preview = Preview(1);
    nikon.PreviewAlignment = 512;
    nikon.RawLength = 30000;
    TestCameraTiff canon;
    canon.Order = TestTiffOrder::Big;
    canon.Make = "Canon";
    canon.Model = "Canon EOS 20D";
    canon.Preview = Preview(2);
    canon.PreviewAsStrip = true;
    canon.RawLength = 40000;
    TestMrw mrw;

    ImageLayout layout(1100000 + shift, 99);
    const auto place = [&](size_t at, const std::vector<uint8_t>& file, const char* extension) {
      layout.Place(at + shift, file);
      if (extension != nullptr)
        expected_.push_back({static_cast<int64_t>(at + shift),
                             static_cast<int64_t>(at + shift + file.size() - 1), extension});
    };
    const std::vector<uint8_t> nef = BuildCameraTiff(nikon);
    place(4096, nef, ".nef");
    // Its preview lies on a sector start: the scan goes on inside the NEF.
    const size_t preview = 4096 + PreviewOffset(nef);
    // The preview must start on a sector, or the sector-aligned search would not see it.
    ASSERT_EQ(preview % 512, 0u);
    expected_.push_back({static_cast<int64_t>(preview + shift),
                         static_cast<int64_t>(preview + shift + nikon.Preview.size() - 1), ".jpg"});
    // Across the first window boundary.
    place(262144 - 1024, BuildCameraTiff(canon), ".cr2");
    place(400384, BuildRiff("AVI ", 20000), ".avi");
    // The WAVE RIFF is placed but not expected among the found files.
    place(450048, BuildRiff("WAVE", 5000), nullptr);
    place(500224, Concat({FtypAtom("isom", 512, {"isom", "mp41"}), Atom("moov", 2000), Atom("mdat", 30000)}),
          ".mp4");
    place(600064, Concat({FtypAtom("qt  ", 0x20050300, {"qt  ", "    "}), Atom("moov", 3000),
                          Atom("mdat", 25000, /*extended=*/true)}),
          ".mov");
    place(700416, BuildMrw(mrw), ".mrw");
    place(800256, Panasonic(), ".rw2");
    place(850432, Olympus(), ".orf");
    // A TIFF header whose directory lies beyond the image is no file.
    TiffBuilder lost(TestTiffOrder::Little);
    // The first directory at 0x7FFFFFF0 lies far beyond the 1.1 MB image.
    lost.FirstIfd(0x7FFFFFF0).PadTo(64);
    place(900096, lost.File(), nullptr);
    // Carve reports files in start order, so the expected list is sorted the same way.
    std::sort(expected_.begin(), expected_.end(),
              [](const Found& a, const Found& b) { return a.Start < b.Start; });
    layout.WriteTo(dir_ / "card.bin");
    int error = 0;
    source_ = std::make_unique<TXBufFileStream>(
        TXFileStream::Open(dir_ / "card.bin", TXFileAccess::Read, error), kDefaultWindowSize, "card");
  }

  TempDir dir_;
  std::vector<Found> expected_;
  std::unique_ptr<TXBufFileStream> source_;
};

TEST_P(RawVideoCarvingTest, FindsEveryFileWithItsKindAndLastByte) {
  EXPECT_EQ(Carve(*source_), expected_);
}

TEST_P(RawVideoCarvingTest, FindsThemThroughRegionsAndThumbnailsRawFilesFromTheirPreviews) {
  // A live file between the MRW and the RW2 is left out of the regions.
  const int64_t shift = static_cast<int64_t>(GetParam());
  TXBlocks live;
  // The hole runs from 750080 to 770560 plus shift, between the MRW at 700416 and the RW2 at
  // 800256. No found file may span it, which the single-extent assert checks.
  live.Add(750080 + shift, 20480);
  TXBlocks regions;
  regions.Complement(live, source_->GetSize());
  TXBlockStream stream(*source_, regions);
  std::vector<Found> physical;
  for (const Found& f : Carve(stream)) {
    TXBlocks extents;
    extents.SubRange(regions, regions.LogicalToPhysical(f.Start), regions.LogicalToPhysical(f.Last));
    ASSERT_EQ(extents.Count(), 1u);
    physical.push_back({extents[0].Start, extents[0].Last(), f.Extension});
    if (f.Extension == ".nef" || f.Extension == ".cr2") {
      // What the deep scan keeps: the raw file's thumbnail through its extents.
      TXSearch search(&stream);
      // FindEnd is run again on the block stream first, since the thumbnail works from a fresh
      // format object. Then the picture is read through physical extents of the card itself.
      const std::unique_ptr<TXDRScanFormat> format = FormatClass(1).New();
      ASSERT_EQ(format->FindEnd(search, f.Start), f.Last);
      TXSize size;
      TXPicture picture;
      EXPECT_TRUE(format->MakeThumbnail(size, picture, extents, *source_)) << f.Extension;
      EXPECT_EQ(picture.Width, 72);
    }
  }
  EXPECT_EQ(physical, expected_);
}

// Each shift is a whole number of sectors, so every file stays sector-aligned while crossing
// different window positions.
INSTANTIATE_TEST_SUITE_P(Shifts, RawVideoCarvingTest, testing::Values(0, 512, 7 * 512));

}  // namespace
