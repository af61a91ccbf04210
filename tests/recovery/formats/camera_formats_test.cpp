// Today's phone and camera files: HEIC/AVIF pictures through the HEIF
// decoder, the JPEGs inside CR3 and RAF files, and where RAF files and
// 192-byte-packet transport streams end.
#include <gtest/gtest.h>

#include "recovery/disk/block_stream.h"
#include "recovery/formats/iso_media_format.h"
#include "recovery/formats/mts_format.h"
#include "recovery/formats/raf_format.h"
#include "tests/fixtures/camera_files.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/heif_builder.h"
#include "tests/fixtures/quicktime_builder.h"

namespace {

// Checks that the scan's camera formats find the last byte of HEIC, AVIF, CR3, RAF and
// 192-byte-packet transport stream files, and that they produce pictures fitted into a box.
// PictureOf follows the scan's order of calls on a single format object. First FindEnd runs over a
// TXSearch from offset 0. Then MakeThumbnail or MakePreview reads the picture through one extent
// that covers the whole file. The HEIF tests skip themselves when libheif cannot encode the needed
// codec, so they depend on the build host. The RAF and MTS tests also check the RAF length
// arithmetic directly and how a packet run is cut short.
struct Picture {
  bool Decoded = false;
  TXSize Size;
  TXPicture Image;
};

// As the scan does: the end from a search over the bytes, then the picture
// through the file's extents.
template <class Format>
Picture PictureOf(const std::vector<uint8_t>& file, TXSize box, int64_t* last = nullptr) {
  TXMemoryStream stream(file);
  TXSearch search(&stream);
  Format format;
  // FindEnd gives the offset of the file's last byte, or -1 when no file starts at 0, which is why
  // the tests compare it with size - 1.
  const int64_t end = format.FindEnd(search, 0);
  if (last != nullptr) *last = end;
  TXBlocks extents;
  // A single extent from 0 over every byte, so the picture is read from the file exactly as it
  // lies in memory.
  extents.Add(0, static_cast<int64_t>(file.size()));
  Picture p;
  // Only a box exactly 72 wide selects the thumbnail path; every other width asks for the preview,
  // and the box itself is not passed on to either call.
  p.Decoded = box.Width == 72 ? format.MakeThumbnail(p.Size, p.Image, extents, stream)
                              : format.MakePreview(p.Size, p.Image, extents, stream);
  return p;
}

TEST(HeifPictureTest, ThumbnailItemOrPrimaryFittedIntoTheBox) {
  if (!CanEncodeHeif()) GTEST_SKIP() << "libheif cannot encode HEVC here";
  const std::vector<uint8_t> withThumbnail = BuildHeif({.Width = 320, .Height = 240, .ThumbnailSide = 96});
  int64_t last = 0;
  // The whole built file must be one run, so its last byte is size - 1.
  Picture p = PictureOf<TXDRScanFormatHEIC>(withThumbnail, {72, 72}, &last);
  EXPECT_EQ(last, static_cast<int64_t>(withThumbnail.size()) - 1);
  ASSERT_TRUE(p.Decoded);
  // Size reports the primary image, not the 96-pixel thumbnail item that was decoded.
  EXPECT_EQ(p.Size, (TXSize{320, 240})) << "the primary image's size";
  EXPECT_EQ(p.Image.Width, 72);
  // 320 by 240 fitted into 72 by 72 keeps 4:3, so it is 72 wide and 240 * 72 / 320 = 54 high.
  EXPECT_EQ(p.Image.Height, 54);
  // The gradient runs red (left) to blue (right).
  EXPECT_GT(RedOf(p.Image.At(2, 27)), 180);
  EXPECT_GT(BlueOf(p.Image.At(69, 27)), 180);

  // The preview box is larger than the thumbnail item: the primary image.
  p = PictureOf<TXDRScanFormatHEIC>(withThumbnail, {600, 600});
  ASSERT_TRUE(p.Decoded);
  EXPECT_EQ(p.Image.Width, 320);

  const std::vector<uint8_t> plain = BuildHeif({.Width = 64, .Height = 48});
  p = PictureOf<TXDRScanFormatHEIC>(plain, {72, 72});
  ASSERT_TRUE(p.Decoded);
  // The 64 by 48 picture already fits the 72 box and is kept at 64 rather than scaled up.
  EXPECT_EQ(p.Image.Width, 64) << "never enlarged";
}

TEST(HeifPictureTest, DamagedCodedDataDecodesToNothing) {
  if (!CanEncodeHeif()) GTEST_SKIP() << "libheif cannot encode HEVC here";
  std::vector<uint8_t> file = BuildHeif({.Width = 128, .Height = 96});
  // Noise over the coded picture at the end of mdat, and a file cut in its mdat.
  std::vector<uint8_t> damaged = file;
  // A third of the file's length in noise (seed 7) overwrites the file's last third, where the
  // coded data of mdat lies.
  const std::vector<uint8_t> noise = NoiseBytes(damaged.size() / 3, 7);
  std::copy(noise.begin(), noise.end(), damaged.end() - static_cast<ptrdiff_t>(noise.size()));
  Picture p = PictureOf<TXDRScanFormatHEIC>(damaged, {72, 72});
  // This passes for a failed decode or for any picture except one that still shows the red-to-blue
  // gradient at 72 wide.
  EXPECT_FALSE(p.Decoded && !p.Image.Empty() && p.Image.Width == 72 && RedOf(p.Image.At(1, 1)) > 180 &&
               BlueOf(p.Image.At(70, 1)) > 180)
      << "noise is not the picture";
  // The 200 bytes cut from the end fall in mdat. Here MakeThumbnail is called with no FindEnd
  // first, and it must fail and leave the picture empty.
  std::vector<uint8_t> cut(file.begin(), file.end() - 200);
  TXMemoryStream stream(cut);
  TXBlocks extents;
  extents.Add(0, static_cast<int64_t>(cut.size()));
  TXDRScanFormatHEIC format;
  TXSize size;
  TXPicture image;
  EXPECT_FALSE(format.MakeThumbnail(size, image, extents, stream));
  EXPECT_TRUE(image.Empty());
}

TEST(HeifPictureTest, AvifDecodesToo) {
  if (!CanEncodeHeif(/*avif=*/true)) GTEST_SKIP() << "libheif cannot encode AV1 here";
  const std::vector<uint8_t> file = BuildHeif({.Width = 96, .Height = 64, .Avif = true});
  int64_t last = 0;
  // The AVIF goes through the general ISO media class TXDRScanFormatMOV, not the HEIC class, and
  // must still end at the last byte and decode.
  const Picture p = PictureOf<TXDRScanFormatMOV>(file, {72, 72}, &last);
  EXPECT_EQ(last, static_cast<int64_t>(file.size()) - 1);
  ASSERT_TRUE(p.Decoded);
  EXPECT_EQ(p.Image.Width, 72);
}

TEST(Cr3PictureTest, ThumbnailForSmallBoxesPreviewForLargeOnesEitherWhenOneIsMissing) {
  struct Case {
    const char* name;
    TestCr3Options options;
    TXSize box;
    int32_t width;  // of the fitted picture; 0: none
  };
  // The built CR3 has a 160-wide THMB and a 320-wide PRVW. Each box prefers its own item and falls
  // back to the other. The fallback is scaled down to 72 but never up, which is why the 600 box
  // shows THMB at 160.
  const Case cases[] = {
      {"THMB for the thumbnail", {}, {72, 72}, 72},
      {"PRVW for the preview", {}, {600, 600}, 320},
      {"PRVW when THMB is missing", {.ThumbnailWidth = 0}, {72, 72}, 72},
      {"THMB when PRVW is missing", {.PreviewWidth = 0}, {600, 600}, 160},
      {"neither", {.ThumbnailWidth = 0, .PreviewWidth = 0}, {72, 72}, 0},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = BuildCr3(c.options);
    int64_t last = 0;
    const Picture p = PictureOf<TXDRScanFormatMOV>(file, c.box, &last);
    EXPECT_EQ(last, static_cast<int64_t>(file.size()) - 1) << c.name;
    EXPECT_EQ(p.Decoded, c.width > 0) << c.name;
    EXPECT_EQ(p.Image.Width, c.width) << c.name;
    // The CR3 path leaves Size at 0 by 0 even when it decodes a picture.
    EXPECT_EQ(p.Size, (TXSize{0, 0})) << c.name << ": the raw size is not the preview's";
  }
}

TEST(Cr3PictureTest, AMovieHasNoPicture) {
  const std::vector<uint8_t> movie = Concat({FtypAtom("isom", 0, {"mp41"}), Atom("moov", 100), Atom("mdat", 100)});
  TXMemoryStream stream(movie);
  TXSearch search(&stream);
  TXDRScanFormatMOV format;
  ASSERT_GE(format.FindEnd(search, 0), 0);
  // An isom movie with moov and mdat is a file, but this format reports no picture for it and none
  // to make.
  EXPECT_FALSE(format.HasThumbnail());
  EXPECT_FALSE(format.NeedsPicture());
}

TEST(RafFormatTest, EndsAtTheFurthestPieceAndShowsItsJpeg) {
  const std::vector<uint8_t> file = BuildRaf({});
  int64_t last = 0;
  Picture p = PictureOf<TXDRScanFormatRAF>(file, {72, 72}, &last);
  EXPECT_EQ(last, static_cast<int64_t>(file.size()) - 1);
  ASSERT_TRUE(p.Decoded);
  EXPECT_EQ(p.Image.Width, 72);

  struct Case {
    const char* name;
    TXRafLayout layout;
    uint64_t length;
  };
  // In each case the length is the end of the furthest piece, for example 2000 + 5000 = 7000 and
  // 9000 + 1000 = 10000. A zero result marks a layout that is refused. Two 0xFFFFFFFF values sum
  // to 0x1FFFFFFFE, which shows the sum is taken in 64 bits without wrapping.
  const Case cases[] = {
      {"raw data last", {200, 1000, 1300, 100, 2000, 5000}, 7000},
      {"JPEG last", {9000, 1000, 1300, 100, 2000, 5000}, 10000},
      {"no raw header", {200, 1000, 0, 0, 2000, 5000}, 7000},
      {"no JPEG", {0, 0, 1300, 100, 2000, 5000}, 0},
      {"a piece inside the header", {200, 1000, 50, 100, 2000, 5000}, 0},
      {"a piece of no length", {200, 1000, 1300, 0, 2000, 5000}, 0},
      {"the largest values", {0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0}, 0x1FFFFFFFEu},
  };
  for (const Case& c : cases) EXPECT_EQ(RafFileLength(c.layout), c.length) << c.name;

  std::vector<uint8_t> noJpeg = file;
  // Zeroing the eight bytes from offset 84 gives a file whose end FindEnd refuses with -1, in line
  // with the zero length of the no-JPEG case.
  std::fill(noJpeg.begin() + 84, noJpeg.begin() + 92, 0);
  TXMemoryStream stream(noJpeg);
  TXSearch search(&stream);
  EXPECT_EQ(TXDRScanFormatRAF().FindEnd(search, 0), -1);
}

TEST(MtsFormatTest, EndsWhereThePacketRunEnds) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int64_t last;
  };
  std::vector<uint8_t> broken = BuildTransportStream(100);
  // Each 192-byte packet has its sync byte at offset 4. Packet 60 (0-based) is spoiled here, so
  // the run holds packets 0 to 59.
  broken[60 * 192 + 4] = 0x46;  // the 61st sync byte is wrong
  std::vector<uint8_t> cut = BuildTransportStream(40);
  cut.resize(cut.size() - 10);  // the last packet is not whole
  // A truncated last packet is dropped, leaving 39 whole packets. A run of 31 packets is refused
  // as one short of a 32-packet aligned unit. Cutting the first 16 packets of the broken stream
  // leaves packets 16 to 59, which is 44 packets.
  const Case cases[] = {
      {"a whole run then noise", Concat({BuildTransportStream(64), NoiseBytes(500, 3)}), 64 * 192 - 1},
      {"a run up to a broken sync byte", broken, 60 * 192 - 1},
      {"a run cut in its last packet", cut, 39 * 192 - 1},
      {"fewer packets than an aligned unit", Concat({BuildTransportStream(31), NoiseBytes(500, 3)}), -1},
      {"one packet", BuildTransportStream(1), -1},
      {"a run that opens with another packet", std::vector<uint8_t>(broken.begin() + 192, broken.end()), -1},
      {"a run that opens with a later program table", std::vector<uint8_t>(broken.begin() + 16 * 192, broken.end()),
       44 * 192 - 1},
  };
  for (const Case& c : cases) {
    TXMemoryStream stream(c.bytes);
    TXSearch search(&stream);
    EXPECT_EQ(TXDRScanFormatMTS().FindEnd(search, 0), c.last) << c.name;
    // A later packet start inside the run ends at the same place (from the
    // search's memory of the run).
    if (c.last + 1 >= 48 * 192) {
      EXPECT_EQ(TXDRScanFormatMTS().FindEnd(search, 16 * 192), c.last) << c.name;
    }
  }
}

}  // namespace
