// The JPEG segment walk, end search and check.
#include "recovery/formats/jpeg_format.h"

#include <gtest/gtest.h>

#include "core/object/object.h"
#include "core/engine/worker.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/jpeg_builder.h"

namespace {

// Pads a JPEG to exactly `size` bytes with a comment segment behind its APPn.
std::vector<uint8_t> PadJpeg(std::vector<uint8_t> jpeg, size_t size) {
  // The first segment's end is 2 bytes of SOI, 2 of marker, then its big-endian length from bytes
  // 4 and 5, which counts its own two bytes. The comment starts there, so the result is valid only
  // when byte 2 begins a segment.
  const size_t app = 2 + 2 + static_cast<size_t>(jpeg[4] << 8 | jpeg[5]);
  // The comment's length field counts itself but not its marker. For a 600-byte JPEG padded to
  // 1000 this gives 398, and the inserted segment is 400 bytes. So `size` must be at least
  // jpeg.size() + 4 and the length must fit in 16 bits.
  const size_t length = size - jpeg.size() - 2;
  std::vector<uint8_t> comment{0xFF, 0xFE, static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length)};
  // Marker plus length bytes make the segment exactly size - jpeg.size() bytes long. Filling the
  // payload with 'c' keeps any 0xFF out of the padding.
  comment.resize(length + 2, 'c');
  jpeg.insert(jpeg.begin() + static_cast<ptrdiff_t>(app), comment.begin(), comment.end());
  return jpeg;
}

// Builds a fresh memory stream per call, so each end search starts from an unread stream at offset
// `start`.
int64_t FindEndIn(const std::vector<uint8_t>& bytes, int64_t start) {
  TXMemoryStream stream(bytes);
  TXSearch search(&stream);
  return TXDRScanFormatJPG().FindEnd(search, start);
}

// A header is accepted only with a leading 0xFF, a non-zero marker and a length of at least 2.
TEST(JpegSegmentTest, DecodesOnlyRealSegmentHeaders) {
  const auto app1 = DecodeJpegSegmentHeader({0xFF, 0xE1, 0x12, 0x34});
  ASSERT_TRUE(app1);
  EXPECT_EQ(app1->Marker, 0xE1);
  EXPECT_EQ(app1->Length, 0x1234);
  EXPECT_FALSE(DecodeJpegSegmentHeader({0x12, 0xE0, 0x00, 0x10}));  // no FF
  EXPECT_FALSE(DecodeJpegSegmentHeader({0xFF, 0x00, 0x00, 0x10}));  // stuffed byte
  EXPECT_FALSE(DecodeJpegSegmentHeader({0xFF, 0xE0, 0x00, 0x01}));  // length below 2
  EXPECT_FALSE(DecodeJpegSegmentHeader({0xFF, 0xE0, 0x00, 0x00}));
}

// Check, the header walk, FindEnd and Validate must agree case by case. An accepted file's walk
// stops at its entropy data and its end is its last byte, while a file with no APPn segment after
// SOI is refused by all four.
TEST(JpegFormatTest, AcceptsApp0AndApp1AndRejectsATableFirst) {
  struct Case {
    TestJpegHeader header;
    bool accepted;
  };
  for (const Case c : {Case{TestJpegHeader::App0Jfif, true}, Case{TestJpegHeader::App1Exif, true},
                       Case{TestJpegHeader::NoApp, false}}) {
    TestJpegOptions options;
    options.Header = c.header;
    const std::vector<uint8_t> jpeg = BuildJpeg(options);
    TXMemoryStream stream(jpeg);
    TXSearch search(&stream);
    TXDRScanFormatJPG format;
    EXPECT_EQ(format.Check(search, 0), c.accepted);
    EXPECT_EQ(WalkJpegHeader(search, 0),
              c.accepted ? static_cast<int64_t>(JpegEntropyStart(jpeg)) : -1);
    EXPECT_EQ(format.FindEnd(search, 0),
              c.accepted ? static_cast<int64_t>(jpeg.size()) - 1 : -1);
    EXPECT_EQ(format.Validate(stream, TXBlocks{{0, static_cast<int64_t>(jpeg.size())}}), c.accepted);
  }
}

// The 1000-byte JPEG sits at 4096, so its last byte is 4096 + 999 = 5095. Starting one byte early,
// on a zero, is not a JPEG start and gives -1, although the whole file follows.
TEST(JpegFormatTest, EndsAtTheD9OfItsOwnEndMarker) {
  std::vector<uint8_t> bytes(4096, 0);
  const std::vector<uint8_t> jpeg = PadJpeg(BuildJpeg({}), 1000);
  ASSERT_EQ(jpeg.size(), 1000u);
  bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
  const std::vector<uint8_t> tail = NoiseBytes(3000, 5);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  EXPECT_EQ(FindEndIn(bytes, 4096), 5095);
  EXPECT_EQ(FindEndIn(bytes, 4095), -1);
}

TEST(JpegFormatTest, EmbeddedExifThumbnailDoesNotEndTheFile) {
  TestJpegOptions options;
  options.Header = TestJpegHeader::App1Exif;
  options.ExifThumbnail = true;
  const std::vector<uint8_t> jpeg = BuildJpeg(options);
  // The thumbnail's own end marker lies inside the APP1 segment.
  const size_t app1End = 4 + static_cast<size_t>(jpeg[4] << 8 | jpeg[5]);
  // Proves the trap exists: an FF D9 pair lies inside the APP1 segment, so only an end search that
  // skips APP1 by its length reaches the real end.
  bool innerEnd = false;
  for (size_t i = 0; i + 1 < app1End; ++i) innerEnd |= jpeg[i] == 0xFF && jpeg[i + 1] == 0xD9;
  ASSERT_TRUE(innerEnd);
  EXPECT_EQ(FindEndIn(jpeg, 0), static_cast<int64_t>(jpeg.size()) - 1);
}

TEST(JpegFormatTest, MalformedOrCutHeadersGiveMinusOne) {
  const std::vector<uint8_t> jpeg = BuildJpeg({});
  const size_t entropy = JpegEntropyStart(jpeg);
  // Cut before the end marker, inside the entropy data, inside the headers.
  for (size_t keep : {jpeg.size() - 1, entropy + 20, entropy - 3, size_t{10}, size_t{2}, size_t{0}})
    EXPECT_EQ(FindEndIn(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + keep), 0), -1) << keep;
  // A segment length below 2 would not move the walk on.
  std::vector<uint8_t> zeroLength = jpeg;
  // The first segment's length becomes 0.
  zeroLength[4] = 0;
  zeroLength[5] = 0;
  EXPECT_EQ(FindEndIn(zeroLength, 0), -1);
  // SOI directly followed by EOI, with no segment between them, is no file.
  EXPECT_EQ(FindEndIn({0xFF, 0xD8, 0xFF, 0xD9}, 0), -1);
}

// The worker is cancelled before the search is made, so both FindEnd and Check must give up at
// once.
TEST(JpegFormatTest, AStoppedWorkerEndsTheWalk) {
  const std::vector<uint8_t> jpeg = BuildJpeg({});
  TXMemoryStream stream(jpeg);
  TXRef<TXCustomWorker> worker = MakeCounted<TXCustomWorker>(TXCountMode::cmCounted);
  worker->Cancel();
  TXSearch search(&stream, worker.get());
  TXDRScanFormatJPG format;
  EXPECT_EQ(format.FindEnd(search, 0), -1);
  EXPECT_FALSE(format.Check(search, 0));
}

}  // namespace
