// The two carving passes of a FAT card: free space first, then the live area
// up to and including its last byte.
#include <gtest/gtest.h>

#include "core/streams/error_record.h"
#include "tests/fixtures/fat_builder.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/recovery/engine/engine_rig.h"

namespace {

// A decodable JPEG of exactly `size` bytes: a small picture with a comment
// segment behind its APP0 making up the rest.
std::vector<uint8_t> JpegOfSize(size_t size) {
  std::vector<uint8_t> jpeg = BuildJpeg({.Width = 8, .Height = 8, .Quality = 30, .Grayscale = true});
  const size_t app0End = 4 + ((size_t{jpeg[4]} << 8) | jpeg[5]);
  const size_t fill = size - jpeg.size();
  EXPECT_GE(fill, 4u) << "the picture alone is " << jpeg.size() << " bytes";
  std::vector<uint8_t> comment{0xFF, 0xFE, static_cast<uint8_t>((fill - 2) >> 8), static_cast<uint8_t>(fill - 2)};
  comment.resize(fill, 'c');
  jpeg.insert(jpeg.begin() + static_cast<ptrdiff_t>(app0End), comment.begin(), comment.end());
  return jpeg;
}

TEST(DeepScanPasses, APictureInTheLastLiveSectorIsFound) {
  FatBuilder::Options o;
  o.SizeBytes = 4 << 20;
  FatBuilder card(o);
  // The live file with the highest cluster ends in a picture that fills its
  // last sector up to the last live byte.
  const std::vector<uint8_t> picture = JpegOfSize(512);
  std::vector<uint8_t> data = NoiseBytes(static_cast<size_t>(card.ClusterSize()) * 2 - 512, 3);
  data.insert(data.end(), picture.begin(), picture.end());
  card.AddFile("FIRST.DAT", NoiseBytes(3000, 4));
  card.AddFile("LAST.DAT", data);
  TempDir dir;
  card.WriteTo(dir / "card.bin");

  EngineRig rig;
  rig.ScanImage(dir / "card.bin");
  EXPECT_EQ(rig.Data().ScanResult.Code, 0);
  ASSERT_EQ(rig.Data().Files.Count(), 1u);
  const TXDRFileItem& found = rig.Data().Files[0];
  const int64_t lastLiveByte = card.ClusterOffset(card.FirstClusterOf("LAST.DAT") + 1) + card.ClusterSize() - 1;
  EXPECT_TRUE(found.Extents.Equals(TXBlocks{{lastLiveByte - 511, 512}}));
}

}  // namespace
