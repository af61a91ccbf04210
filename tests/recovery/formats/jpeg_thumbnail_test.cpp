// JPEG thumbnails and previews: scaled decoding, fitting, reported sizes, and
// hostile data that must fail cleanly.
#include <gtest/gtest.h>

#include <exception>
#include <memory>

#include "core/streams/error_record.h"

#include "recovery/disk/buf_stream.h"
#include "recovery/formats/jpeg_decode.h"
#include "recovery/formats/jpeg_format.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/jpeg_builder.h"

namespace {

// Only the size is set; the header and other options keep the builder's defaults.
std::vector<uint8_t> Jpeg(int width, int height) {
  TestJpegOptions o;
  o.Width = width;
  o.Height = height;
  return BuildJpeg(o);
}

struct Decoded {
  bool ok;
  TXSize size;
  TXPicture picture;
};

// `size` starts at -1 by -1, so the tests can see that DecodeThumbnail always writes the reported
// size, as 0 by 0 on failure.
Decoded Decode(const std::vector<uint8_t>& jpeg, TXSize box) {
  TXMemoryStream stream(jpeg);
  Decoded d{};
  d.size = {-1, -1};
  d.ok = TXDRScanFormatJPG().DecodeThumbnail(box, d.size, stream, d.picture);
  return d;
}

// The builder paints each quarter in its own colour: left dark red, right
// bright red; top little green, bottom much green.
void ExpectQuarterColours(const TXPicture& p) {
  // Samples the middle of the top-left and of the bottom-right quarter, away from the colour
  // borders.
  const uint32_t topLeft = p.At(p.Width / 4, p.Height / 4);
  const uint32_t bottomRight = p.At(p.Width * 3 / 4, p.Height * 3 / 4);
  EXPECT_LT(RedOf(topLeft), 90);
  EXPECT_LT(GreenOf(topLeft), 80);
  EXPECT_GT(RedOf(bottomRight), 170);
  EXPECT_GT(GreenOf(bottomRight), 150);
  // The top byte of a pixel is alpha, and decoded pixels are fully opaque.
  EXPECT_EQ(topLeft >> 24, 0xFFu);
}

// 4000 by 3000 decoded at an eighth gives 500 by 375. Fitting that into 72 by 72 gives 72 by
// 375*72/500 = 54, while the reported size stays the full frame.
TEST(JpegThumbnailTest, LargePictureIsDecodedAtOneEighth) {
  const std::vector<uint8_t> jpeg = Jpeg(4000, 3000);
  TXMemoryStream stream(jpeg);
  TXPicture picture;
  TXJpegDecodeInfo info;
  ASSERT_TRUE(DecodeJpegPicture(stream, {72, 72}, picture, info));
  EXPECT_TRUE(info.Eighth);
  EXPECT_EQ(info.Decoded, (TXSize{500, 375}));

  const Decoded d = Decode(jpeg, {72, 72});
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.size, (TXSize{4000, 3000}));
  EXPECT_EQ(d.picture.Width, 72);
  EXPECT_EQ(d.picture.Height, 54);
  EXPECT_EQ(d.picture.Pixels.size(), 72u * 54u);
  ExpectQuarterColours(d.picture);
}

// An eighth here would be 128 by 96, yet the decoder takes the full 1024 by 768. The fitted result
// is 72 by 54 either way.
TEST(JpegThumbnailTest, EighthTooSmallIsDecodedAtFullSize) {
  const std::vector<uint8_t> jpeg = Jpeg(1024, 768);
  TXMemoryStream stream(jpeg);
  TXPicture picture;
  TXJpegDecodeInfo info;
  ASSERT_TRUE(DecodeJpegPicture(stream, {72, 72}, picture, info));
  EXPECT_FALSE(info.Eighth);
  EXPECT_EQ(info.Decoded, (TXSize{1024, 768}));

  const Decoded d = Decode(jpeg, {72, 72});
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.size, (TXSize{1024, 768}));
  EXPECT_EQ(d.picture.Width, 72);
  EXPECT_EQ(d.picture.Height, 54);
  ExpectQuarterColours(d.picture);
}

// 1600 by 1200 fitted to 600 by 600 gives 600 by 1200*600/1600 = 450.
TEST(JpegThumbnailTest, PreviewBoxesDecodeAtFullSize) {
  const std::vector<uint8_t> jpeg = Jpeg(1600, 1200);
  TXMemoryStream stream(jpeg);
  TXPicture picture;
  TXJpegDecodeInfo info;
  ASSERT_TRUE(DecodeJpegPicture(stream, {600, 600}, picture, info));
  EXPECT_FALSE(info.Eighth);
  EXPECT_EQ(picture.Width, 600);
  EXPECT_EQ(picture.Height, 450);
  ExpectQuarterColours(picture);
  // A box of 200 on one side is already a preview box.
  stream.Seek(0, TXSeekOrigin::Beginning);
  ASSERT_TRUE(DecodeJpegPicture(stream, {200, 100}, picture, info));
  EXPECT_FALSE(info.Eighth);
}

// A 40 by 30 picture already fits a 72 by 72 box and is not enlarged.
TEST(JpegThumbnailTest, SmallPictureKeepsItsSize) {
  const Decoded d = Decode(Jpeg(40, 30), {72, 72});
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.size, (TXSize{40, 30}));
  EXPECT_EQ(d.picture.Width, 40);
  EXPECT_EQ(d.picture.Height, 30);
  ExpectQuarterColours(d.picture);
}

// Variant 0 is progressive, variant 1 grayscale, and variant 2 carries an EXIF header with its own
// thumbnail. 1600*72/2000 = 57.6, so every variant fits to 72 by 58.
TEST(JpegThumbnailTest, ProgressiveGrayAndExifPicturesDecode) {
  for (int variant = 0; variant < 3; ++variant) {
    TestJpegOptions o;
    o.Width = 2000;
    o.Height = 1600;
    o.Progressive = variant == 0;
    o.Grayscale = variant == 1;
    if (variant == 2) {
      o.Header = TestJpegHeader::App1Exif;
      o.ExifThumbnail = true;
    }
    const Decoded d = Decode(BuildJpeg(o), {72, 72});
    ASSERT_TRUE(d.ok) << variant;
    EXPECT_EQ(d.size, (TXSize{2000, 1600})) << variant;
    EXPECT_EQ(d.picture.Width, 72);
    EXPECT_EQ(d.picture.Height, 58);  // 57.6
  }
}

// 200000 bytes of APPn padding must be skipped by both the decoder and the end search. The pixels
// must match the same picture without padding.
TEST(JpegThumbnailTest, LargeAppSegmentsAreSkippedAcrossInputChunks) {
  TestJpegOptions o;
  o.Width = 1024;
  o.Height = 768;
  o.AppPadding = 200000;
  const std::vector<uint8_t> jpeg = BuildJpeg(o);
  ASSERT_GT(jpeg.size(), 200000u);
  const Decoded d = Decode(jpeg, {72, 72});
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.size, (TXSize{1024, 768}));
  EXPECT_EQ(d.picture.Pixels, Decode(Jpeg(1024, 768), {72, 72}).picture.Pixels);
  TXMemoryStream stream(jpeg);
  TXSearch search(&stream);
  EXPECT_EQ(TXDRScanFormatJPG().FindEnd(search, 0), static_cast<int64_t>(jpeg.size()) - 1);
}

// Every case is tried with both a thumbnail box and a preview box. Failure must leave no pixels
// and report 0 by 0.
TEST(JpegThumbnailTest, HostileDataFailsCleanlyWithAnEmptyPicture) {
  const std::vector<uint8_t> good = Jpeg(1024, 768);
  std::vector<uint8_t> corrupt = good;
  CorruptJpegEntropy(corrupt, 2000, 3000, 17);
  std::vector<uint8_t> cut = good;
  TruncateJpegEntropy(cut, 5000);
  std::vector<uint8_t> huge = good;
  SetJpegFrameSize(huge, 65000, 65000);
  std::vector<uint8_t> wide = Jpeg(64, 48);
  SetJpegFrameSize(wide, 60000, 48);  // plausible alone, absurd for 1 KB of data
  // Noise with an SOI in front, so it passes the first signature test.
  std::vector<uint8_t> noisy = NoiseBytes(20000, 3);
  noisy[0] = 0xFF;
  noisy[1] = 0xD8;
  // Valid headers up to the entropy data, then noise instead of the scan.
  std::vector<uint8_t> headerThenNoise(good.begin(), good.begin() + JpegEntropyStart(good));
  const std::vector<uint8_t> noise = NoiseBytes(50000, 4);
  headerThenNoise.insert(headerThenNoise.end(), noise.begin(), noise.end());

  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"empty", {}},
      {"soi only", {0xFF, 0xD8}},
      {"not a jpeg", {0x00, 0x00, 0x00, 0x00, 0x00}},
      {"truncated in headers", {good.begin(), good.begin() + 100}},
      {"truncated in data", cut},
      {"corrupt data", corrupt},
      {"absurd dimensions", huge},
      {"dimensions beyond the data", wide},
      {"noise", noisy},
      {"header then noise", headerThenNoise},
  };
  for (const auto& [name, bytes] : cases) {
    for (TXSize box : {TXSize{72, 72}, TXSize{600, 600}}) {
      const Decoded d = Decode(bytes, box);
      EXPECT_FALSE(d.ok) << name;
      EXPECT_TRUE(d.picture.Empty()) << name;
      EXPECT_TRUE(d.picture.Pixels.empty()) << name;
      EXPECT_EQ(d.size, (TXSize{0, 0})) << name;
    }
  }
}

// The extents list the fragments in file order: the first third at 2n+100, the middle at 50, the
// rest at n+700. The reader must follow the list, not the disk order.
TEST(JpegThumbnailTest, MakeThumbnailReadsThroughFragmentedExtents) {
  // The file in three fragments, out of disk order, behind a small window.
  const std::vector<uint8_t> jpeg = Jpeg(1024, 768);
  const int64_t n = static_cast<int64_t>(jpeg.size());
  std::vector<uint8_t> card = NoiseBytes(static_cast<size_t>(3 * n + 4096), 8);
  const int64_t a = n / 3, b = n / 2;
  const TXBlocks extents{{2 * n + 100, a}, {50, b - a}, {n + 700, n - b}};
  std::copy(jpeg.begin(), jpeg.begin() + a, card.begin() + 2 * n + 100);
  std::copy(jpeg.begin() + a, jpeg.begin() + b, card.begin() + 50);
  std::copy(jpeg.begin() + b, jpeg.end(), card.begin() + n + 700);
  TXBufFileStream source(std::make_unique<TXMemoryStream>(card), 4096, "card");

  TXDRScanFormatJPG format;
  TXSize size;
  TXPicture thumbnail;
  // Decoding through extents must give the same size and pixels as decoding the bytes in one
  // piece.
  ASSERT_TRUE(format.MakeThumbnail(size, thumbnail, extents, source));
  const Decoded whole = Decode(jpeg, {72, 72});
  EXPECT_EQ(size, whole.size);
  EXPECT_EQ(thumbnail.Pixels, whole.picture.Pixels);

  TXPicture preview;
  ASSERT_TRUE(format.MakePreview(size, preview, extents, source));
  EXPECT_EQ(preview.Width, 600);
  EXPECT_EQ(preview.Height, 450);
  EXPECT_TRUE(format.Validate(source, extents));

  // The last fragment missing: the picture is cut short.
  const TXBlocks missing{{2 * n + 100, a}, {50, b - a}};
  // A failed thumbnail also clears the picture and resets the size to 0 by 0. An empty extent list
  // fails too.
  EXPECT_FALSE(format.MakeThumbnail(size, thumbnail, missing, source));
  EXPECT_TRUE(thumbnail.Empty());
  EXPECT_EQ(size, (TXSize{0, 0}));
  EXPECT_FALSE(format.MakeThumbnail(size, thumbnail, TXBlocks{}, source));
}

}  // namespace

namespace {

// 6000 by 4000 at an eighth is 750 by 500. The assert keeps the file under 1 MB, so memory can't
// be sized from the file length.
TEST(JpegThumbnailTest, ASmallProgressiveFileOfManyPixelsDecodes) {
  // Progressive decoding holds every coefficient of the picture, whatever
  // the file's size: a well-compressed 24-megapixel file must still decode.
  const std::vector<uint8_t> jpeg = BuildJpeg({.Width = 6000, .Height = 4000, .Progressive = true});
  ASSERT_LT(jpeg.size(), size_t{1} << 20);
  TXMemoryStream stream(jpeg);
  TXPicture picture;
  TXJpegDecodeInfo info;
  EXPECT_TRUE(DecodeJpegPicture(stream, {72, 72}, picture, info));
  EXPECT_EQ(info.Decoded, (TXSize{750, 500}));
}

// A stream whose reads fail the way a lost card's do.
class RaisingStream : public TXMemoryStream {
 public:
  using TXMemoryStream::TXMemoryStream;
  // The first read, at position 0, returns at most 200 bytes. Every later read throws, so the
  // decoder fails partway into the headers.
  int64_t Read(void* buffer, int64_t count) override {
    if (GetPosition() > 0) throw EXError(11);
    return TXMemoryStream::Read(buffer, std::min<int64_t>(count, 200));
  }
};

// The EXError must reach the caller each of three times. Afterwards no exception may still be
// current outside a handler.
TEST(JpegThumbnailTest, AReadThatRaisesLeavesNoExceptionBehind) {
  const std::vector<uint8_t> jpeg = BuildJpeg({.Width = 640, .Height = 480});
  for (int i = 0; i < 3; ++i) {
    RaisingStream stream(jpeg);
    TXPicture picture;
    TXJpegDecodeInfo info;
    EXPECT_THROW(DecodeJpegPicture(stream, {72, 72}, picture, info), EXError);
  }
  EXPECT_FALSE(std::current_exception()) << "an exception left alive by jumping out of its handler";
}

}  // namespace
