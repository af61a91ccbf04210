// Block streams over contiguous and fragmented extents, with and without a window.
#include "recovery/disk/block_stream.h"

#include <gtest/gtest.h>

#include <memory>

#include "recovery/disk/buf_stream.h"
#include "recovery/disk/search.h"
#include "tests/fixtures/file_bytes.h"

namespace {

// Selects which stream MakeSource wraps the test bytes in.
enum class Source { Memory, Window512, Window4096 };

// The same bytes as a plain memory stream or behind a small read window, so
// extents cross window boundaries often.
std::unique_ptr<TXStream> MakeSource(Source kind, const std::vector<uint8_t>& bytes) {
  auto memory = std::make_unique<TXMemoryStream>(bytes);
  switch (kind) {
    case Source::Memory: return memory;
    case Source::Window512: return std::make_unique<TXBufFileStream>(std::move(memory), 512, "t");
    case Source::Window4096: return std::make_unique<TXBufFileStream>(std::move(memory), 4096, "t");
  }
  return nullptr;
}

// Builds the expected logical bytes by appending each extent's source bytes, from Start to End(),
// in list order.
std::vector<uint8_t> Concatenation(const std::vector<uint8_t>& bytes, const TXBlocks& blocks) {
  std::vector<uint8_t> out;
  for (const TXBlock& b : blocks) out.insert(out.end(), bytes.begin() + b.Start, bytes.begin() + b.End());
  return out;
}

// Each test runs once per Source value. The member initialisers call GetParam(), so 20000 noise
// bytes and the source over them exist before the test body runs.
class BlockStreamTest : public testing::TestWithParam<Source> {
 protected:
  std::vector<uint8_t> bytes_ = NoiseBytes(20000, 11);
  std::unique_ptr<TXStream> source_ = MakeSource(GetParam(), bytes_);
};

TEST_P(BlockStreamTest, ReadsTheExtentsInOrderAndThenReportsTheEnd) {
  // Extents of 3 and 2 bytes give a logical size of 5, and logical 0 maps to physical 1000.
  const TXBlocks blocks{{1000, 3}, {5000, 2}};
  TXBlockStream stream(*source_, blocks);
  EXPECT_EQ(stream.GetSize(), 5);
  EXPECT_EQ(stream.Physical(), 1000);
  uint8_t out[8] = {};
  // Asks for 8 bytes but gets the whole stream's 5: bytes 1000..1002 then 5000..5001.
  ASSERT_EQ(stream.Read(out, 8), 5);
  const std::vector<uint8_t> expected{bytes_[1000], bytes_[1001], bytes_[1002], bytes_[5000],
                                      bytes_[5001]};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), expected);
  EXPECT_EQ(stream.Read(out, 1), 0);
}

TEST_P(BlockStreamTest, ChunkedReadsAndSeeksMatchTheConcatenation) {
  // Fragments that start and end inside and across 512-byte windows, in file
  // order rather than disk order.
  const TXBlocks blocks{{7000, 1500}, {100, 411}, {511, 2}, {12000, 3000}, {600, 1}, {19990, 10}};
  const std::vector<uint8_t> expected = Concatenation(bytes_, blocks);
  TXBlockStream stream(*source_, blocks);
  // Every chunk size must give the same bytes. The buffer is 10 bytes longer than needed, so the
  // loop ends when Read returns 0 rather than when the buffer fills.
  for (int64_t chunk : {1, 7, 512, 4096, 100000}) {
    stream.Seek(0, TXSeekOrigin::Beginning);
    std::vector<uint8_t> got(expected.size() + 10);
    int64_t at = 0;
    while (const int64_t n = stream.Read(got.data() + at, std::min<int64_t>(chunk, got.size() - at)))
      at += n;
    got.resize(static_cast<size_t>(at));
    EXPECT_EQ(got, expected) << "chunk " << chunk;
  }
  // The positions sit on extent boundaries: 1500 starts {100,411}, 1911 and 1912 are the two bytes
  // at 511 and 512, 4913 is the single byte at 600, 4914 starts the last extent and 4923 is the
  // final byte.
  for (int64_t position : {0, 1499, 1500, 1911, 1912, 4913, 4914, 4923}) {
    EXPECT_EQ(stream.Seek(position, TXSeekOrigin::Beginning), position);
    EXPECT_EQ(stream.Physical(), blocks.LogicalToPhysical(position));
    uint8_t b = 0;
    if (position < stream.GetSize()) {
      ASSERT_EQ(stream.Read(&b, 1), 1);
      EXPECT_EQ(b, expected[static_cast<size_t>(position)]) << position;
    } else {
      EXPECT_EQ(stream.Read(&b, 1), 0);
    }
  }
  stream.Seek(1000, TXSeekOrigin::Beginning);
  // 1000 plus 600 is logical 1600, which is 100 bytes into the second extent, so physical 100 +
  // 100 = 200.
  EXPECT_EQ(stream.Seek(600, TXSeekOrigin::Current), 1600);
  EXPECT_EQ(stream.Physical(), 200);
  // Seeks clamp to [0, size]. Going past the end lands on 4924, and a negative target lands on 0.
  EXPECT_EQ(stream.Seek(100000, TXSeekOrigin::Beginning), stream.GetSize());
  EXPECT_EQ(stream.Seek(-5, TXSeekOrigin::Beginning), 0);
}

TEST_P(BlockStreamTest, BytesAtStaysInsideOneExtentAndKeepsThePosition) {
  const TXBlocks blocks{{100, 50}, {3000, 5000}};
  TXBlockStream stream(*source_, blocks);
  stream.Seek(7, TXSeekOrigin::Beginning);
  // Logical 10 lies in {100,50}, so the span starts at physical 110 and can hold at most the 40
  // bytes left in that extent. Logical 50 is the first byte of the second extent, at 3000.
  std::span<const uint8_t> bytes = stream.BytesAt(10);
  ASSERT_FALSE(bytes.empty());
  EXPECT_LE(bytes.size(), 40u);
  EXPECT_EQ(bytes[0], bytes_[110]);
  bytes = stream.BytesAt(50);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes[0], bytes_[3000]);
  EXPECT_EQ(stream.Logical(), 7);
  // The size is 5050, so both 5050 and -1 are outside and give an empty span.
  EXPECT_TRUE(stream.BytesAt(5050).empty());
  EXPECT_TRUE(stream.BytesAt(-1).empty());
}

TEST_P(BlockStreamTest, ExtentPastTheSourceEndsTheRead) {
  // The second extent starts at 30000, past the 20000-byte source, so the read stops after the
  // first extent's 10 bytes.
  const TXBlocks blocks{{19990, 10}, {30000, 100}};
  TXBlockStream stream(*source_, blocks);
  std::vector<uint8_t> out(200);
  EXPECT_EQ(stream.Read(out.data(), 200), 10);
}

TEST_P(BlockStreamTest, SearchFindsPatternsSplitAcrossExtents) {
  // The pattern's halves lie far apart on the source; the search sees them as one.
  std::vector<uint8_t> bytes(20000, 0);
  const std::vector<uint8_t> pattern{0xFF, 0xD8, 0xFF, 0xE1};
  bytes[4094] = 0xFF;
  bytes[4095] = 0xD8;
  bytes[9000] = 0xFF;
  bytes[9001] = 0xE1;
  auto source = MakeSource(GetParam(), bytes);
  for (int64_t shift : {0, 65, 512}) {
    // The first extent always ends at physical 4096, so the pattern's first half is its last two
    // bytes, at logical 94+shift. The second half opens the second extent at logical 96+shift.
    const TXBlocks blocks{{4000 - shift, 96 + shift}, {9000, 1000}};
    TXBlockStream stream(*source, blocks);
    TXSearch search(&stream);
    EXPECT_EQ(search.FindForward(pattern, INT64_MAX, 0), 94 + shift);
    EXPECT_TRUE(search.MatchAt(pattern, 3, 94 + shift));
    // Past its first two bytes the second extent is all zero, so a zero run from 100+shift holds.
    // A run from 96+shift takes in 0xFF and 0xE1 and does not.
    EXPECT_TRUE(search.AllEqualAt(0, 900, 100 + shift));
    EXPECT_FALSE(search.AllEqualAt(0, 1000, 96 + shift));
    uint8_t b = 1;
    // The stream is 1096+shift bytes long, so its last byte is 96+shift+999 and the next position
    // fails.
    EXPECT_TRUE(search.ReadByteAt(96 + shift + 999, b));
    EXPECT_FALSE(search.ReadByteAt(96 + shift + 1000, b));
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, BlockStreamTest,
                         testing::Values(Source::Memory, Source::Window512, Source::Window4096));

// With no extents the size is 0, every seek lands on 0 and reads return nothing.
TEST(BlockStreamEmptyTest, EmptyListReadsNothing) {
  TXMemoryStream source(NoiseBytes(100, 2));
  const TXBlocks none;
  TXBlockStream stream(source, none);
  uint8_t b = 0;
  EXPECT_EQ(stream.GetSize(), 0);
  EXPECT_EQ(stream.Read(&b, 1), 0);
  EXPECT_EQ(stream.Seek(10, TXSeekOrigin::Beginning), 0);
  TXSearch search(&stream);
  EXPECT_FALSE(search.ReadByteAt(0, b));
}

}  // namespace

namespace {

// A memory stream that counts its reads.
class CountingStream : public TXMemoryStream {
 public:
  using TXMemoryStream::TXMemoryStream;
  // Incremented on every Read before delegating, so a test sees how many reads reached the source.
  int Reads = 0;
  int64_t Read(void* buffer, int64_t count) override {
    ++Reads;
    return TXMemoryStream::Read(buffer, count);
  }
};

TEST(BlockStreamChunks, ByteByByteReadsOfAWindowlessStreamReuseTheChunk) {
  std::vector<uint8_t> bytes(200000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  CountingStream source(bytes);
  const TXBlocks blocks{{100, 150000}, {160000, 1000}};
  TXBlockStream stream(source, blocks);
  // Compares every logical byte with the source byte at its physical offset: 100+p in the first
  // extent, and 160000+(p-150000) in the second.
  for (int64_t p = 0; p < 151000; ++p) {
    const std::span<const uint8_t> b = stream.BytesAt(p);
    ASSERT_FALSE(b.empty());
    const int64_t physical = p < 150000 ? 100 + p : 160000 + (p - 150000);
    ASSERT_EQ(b[0], bytes[static_cast<size_t>(physical)]) << p;
  }
  // The first extent's 150000 bytes need at least three 64 KiB chunks and the second extent one
  // more. Reading once per byte would far exceed 5.
  EXPECT_LE(source.Reads, 5) << "one read per 64 KiB chunk, not per byte";
}

}  // namespace
