// Carving JPEGs out of a card image the way the deep scan does: signatures at
// sector starts, then the format's end search.
#include <gtest/gtest.h>

#include "core/streams/file_stream.h"
#include "recovery/disk/block_stream.h"
#include "recovery/disk/buf_stream.h"
#include "recovery/formats/format_registry.h"
#include "recovery/formats/jpeg_format.h"
#include "tests/fixtures/image_layout.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/temp_dir.h"

namespace {

struct Found {
  int64_t Start, Last;
  friend bool operator==(const Found&, const Found&) = default;
};

std::vector<Found> Carve(TXStream& source) {
  const TXDRPatternSet set = BuildPatternSet(AllFormats());
  TXSearch search(&source);
  std::vector<Found> found;
  for (int64_t from = 0;;) {
    int index = -1;
    const int64_t at = search.FindAny(set.Patterns, index, 512, 0, source.GetSize() - 1, from);
    if (at < 0) break;
    const uint8_t id = FormatOfGroup(GroupOfPattern(set.GroupMap, index));
    const std::unique_ptr<TXDRScanFormat> format = FormatClass(id).New();
    const int64_t last = format->FindEnd(search, at);
    if (last >= 0) found.push_back({at, last});
    from = last >= 0 ? last + 1 : at + 1;
  }
  return found;
}

std::vector<uint8_t> Jpeg(TestJpegHeader header, int width, int height, bool thumbnail = false,
                          bool progressive = false, bool gray = false) {
  TestJpegOptions o;
  o.Header = header;
  o.Width = width;
  o.Height = height;
  o.ExifThumbnail = thumbnail;
  o.Progressive = progressive;
  o.Grayscale = gray;
  return BuildJpeg(o);
}

// JPEGs at sector starts among noise and a zero run, one across the first
// window boundary, one with a table first, and one cut off by the image's end.
class JpegCarvingTest : public testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    const size_t shift = GetParam();
    const std::vector<uint8_t> files[] = {
        Jpeg(TestJpegHeader::App0Jfif, 64, 48),
        Jpeg(TestJpegHeader::App1Exif, 640, 480, /*thumbnail=*/true),
        Jpeg(TestJpegHeader::NoApp, 64, 48),
        Jpeg(TestJpegHeader::App0Jfif, 320, 240, false, /*progressive=*/true),
        Jpeg(TestJpegHeader::App1Exif, 300, 200, false, false, /*gray=*/true),
    };
    const size_t offsets[] = {1536, 262144 - 1024, 600064, 700416, 900096};
    std::vector<uint8_t> cut = Jpeg(TestJpegHeader::App0Jfif, 512, 512);
    TruncateJpegEntropy(cut, 1000);
    const size_t cutAt = 1048576 + shift;
    ImageLayout layout(cutAt + cut.size(), 99);
    layout.Zeros(400000 + shift, 150000);
    for (size_t i = 0; i < 5; ++i) {
      layout.Place(offsets[i] + shift, files[i]);
      if (i != 2)
        expected_.push_back({static_cast<int64_t>(offsets[i] + shift),
                             static_cast<int64_t>(offsets[i] + shift + files[i].size() - 1)});
    }
    layout.Place(cutAt, cut);
    layout.WriteTo(dir_ / "card.bin");
    int error = 0;
    source_ = std::make_unique<TXBufFileStream>(
        TXFileStream::Open(dir_ / "card.bin", TXFileAccess::Read, error), kDefaultWindowSize, "card");
  }

  TempDir dir_;
  std::vector<Found> expected_;
  std::unique_ptr<TXBufFileStream> source_;
};

TEST_P(JpegCarvingTest, FindsEveryCompleteJpegWithItsLastByte) {
  EXPECT_EQ(Carve(*source_), expected_);
}

TEST_P(JpegCarvingTest, FindsThemThroughRegionsAroundALiveFile) {
  // A live file in the zero run is left out of the regions; logical positions
  // map back to the same physical ones.
  const int64_t shift = static_cast<int64_t>(GetParam());
  TXBlocks live;
  live.Add(450048 + shift, 51200);
  TXBlocks regions;
  regions.Complement(live, source_->GetSize());
  TXBlockStream stream(*source_, regions);
  std::vector<Found> physical;
  for (const Found& f : Carve(stream)) {
    TXBlocks extents;
    extents.SubRange(regions, regions.LogicalToPhysical(f.Start), regions.LogicalToPhysical(f.Last));
    ASSERT_EQ(extents.Count(), 1u);
    physical.push_back({extents[0].Start, extents[0].Last()});
    // What the deep scan keeps: a thumbnail decoded through the found extents.
    TXSize size;
    TXPicture picture;
    EXPECT_TRUE(TXDRScanFormatJPG().MakeThumbnail(size, picture, extents, *source_));
    EXPECT_FALSE(picture.Empty());
  }
  EXPECT_EQ(physical, expected_);
}

INSTANTIATE_TEST_SUITE_P(Shifts, JpegCarvingTest, testing::Values(0, 512, 7 * 512));

}  // namespace
