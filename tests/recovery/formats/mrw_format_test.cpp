// MRW files: length from the header block and the sensor size.
#include "recovery/formats/mrw_format.h"

#include <gtest/gtest.h>

#include "tests/fixtures/mrw_builder.h"

namespace {

struct Result {
  int64_t Last;
  int32_t Width, Height;
};

Result FindEndOf(const TestMrw& options, size_t shift = 0) {
  std::vector<uint8_t> bytes(shift, 0);
  const std::vector<uint8_t> file = BuildMrw(options);
  bytes.insert(bytes.end(), file.begin(), file.end());
  TXMemoryStream stream(bytes);
  TXSearch search(&stream);
  TXDRScanFormatMRW format;
  return {format.FindEnd(search, static_cast<int64_t>(shift)), format.Width(), format.Height()};
}

TEST(MrwFormatTest, LengthFollowsBlockAndPackedOrUnpackedSamples) {
  // Header only: the raw data may lie beyond what the source holds.
  TestMrw o{1000, 2000, 3000, 12, false};
  Result r = FindEndOf(o, 512);
  EXPECT_EQ(r.Last, 512 + 9000999);
  EXPECT_EQ(r.Width, 2000);
  EXPECT_EQ(r.Height, 3000);
  o.Bits = 16;
  EXPECT_EQ(FindEndOf(o).Last, 12000999);
  // The largest block and sensor sizes do not overflow.
  std::vector<uint8_t> largest = BuildMrw({64, 0xFFFF, 0xFFFF, 16, false});
  std::fill(largest.begin() + 4, largest.begin() + 8, 0xFF);
  TXMemoryStream stream(largest);
  TXSearch search(&stream);
  EXPECT_EQ(TXDRScanFormatMRW().FindEnd(search, 0),
            int64_t{0xFFFFFFFF} + (int64_t{0xFFFF} * 0xFFFF / 2) * 4 - 1);
  // A whole small file ends at its last byte.
  const TestMrw whole{64, 64, 48, 12, true};
  EXPECT_EQ(FindEndOf(whole).Last, static_cast<int64_t>(BuildMrw(whole).size()) - 1);
}

TEST(MrwFormatTest, MissingDimensionsOrMagicAreNoFile) {
  EXPECT_EQ(FindEndOf({1000, 0, 3000, 12, false}).Last, -1);
  EXPECT_EQ(FindEndOf({1000, 2000, 0, 12, false}).Last, -1);
  std::vector<uint8_t> bytes = BuildMrw({1000, 2000, 3000, 12, false});
  bytes[1] = 'X';
  TXMemoryStream stream(bytes);
  TXSearch search(&stream);
  EXPECT_FALSE(TXDRScanFormatMRW().Check(search, 0));
  // Cut before the dimensions: they read as 0.
  bytes = BuildMrw({1000, 2000, 3000, 12, false});
  bytes.resize(20);
  TXMemoryStream cut(bytes);
  TXSearch cutSearch(&cut);
  EXPECT_EQ(TXDRScanFormatMRW().FindEnd(cutSearch, 0), -1);
}

}  // namespace
