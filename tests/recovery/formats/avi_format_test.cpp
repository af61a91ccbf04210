// AVI files: the first RIFF chunk of an "AVI " form.
#include "recovery/formats/avi_format.h"

#include <gtest/gtest.h>

#include "tests/fixtures/riff_builder.h"

namespace {

int64_t FindEndIn(const std::vector<uint8_t>& bytes, int64_t start) {
  TXMemoryStream stream(bytes);
  TXSearch search(&stream);
  return TXDRScanFormatAVI().FindEnd(search, start);
}

TEST(AviFormatTest, EndsWithItsRiffChunk) {
  std::vector<uint8_t> bytes(8192, 0);
  const std::vector<uint8_t> avi = BuildRiff("AVI ", 5000);
  bytes.insert(bytes.end(), avi.begin(), avi.end());
  // A second RIFF chunk behind it belongs to another file.
  const std::vector<uint8_t> next = BuildRiff("AVI ", 100);
  bytes.insert(bytes.end(), next.begin(), next.end());
  EXPECT_EQ(FindEndIn(bytes, 8192), 8192 + static_cast<int64_t>(avi.size()) - 1);

  // The length alone decides, whatever the source still holds.
  std::vector<uint8_t> header = BuildRiff("AVI ", 0);
  header[4] = 0x40;  // 1000000 = 0x000F4240
  header[5] = 0x42;
  header[6] = 0x0F;
  header[7] = 0x00;
  bytes.assign(8192, 0);
  bytes.insert(bytes.end(), header.begin(), header.end());
  EXPECT_EQ(FindEndIn(bytes, 8192), 1008199);
}

TEST(AviFormatTest, OtherFormsAndEmptyChunksAreNoAvi) {
  EXPECT_EQ(FindEndIn(BuildRiff("WAVE", 100), 0), -1);
  EXPECT_EQ(FindEndIn(BuildRiff("AVIX", 100), 0), -1);
  std::vector<uint8_t> empty = BuildRiff("AVI ", 100);
  std::fill(empty.begin() + 4, empty.begin() + 8, 0);
  EXPECT_EQ(FindEndIn(empty, 0), -1);
  EXPECT_EQ(FindEndIn({'R', 'I', 'F', 'F', 1, 0}, 0), -1);
}

}  // namespace
