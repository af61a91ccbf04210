// Thumbnails of TIFF-based raw files from their embedded JPEG previews.
#include <gtest/gtest.h>

#include "recovery/formats/tiff_format.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/tiff_builder.h"

namespace {

std::vector<uint8_t> Preview() {
  TestJpegOptions o;
  o.Width = 640;
  o.Height = 480;
  return BuildJpeg(o);
}

struct Pictures {
  bool ThumbnailMade;
  TXPicture Thumbnail, PreviewPicture;
  TXSize Size{-1, -1};
};

// FindEnd first, as the deep scan does, then thumbnail and preview through
// the file's extents.
Pictures Thumbnails(TXDRScanFormatTIF& format, const std::vector<uint8_t>& file) {
  TXMemoryStream stream(file);
  TXSearch search(&stream);
  EXPECT_EQ(format.FindEnd(search, 0), static_cast<int64_t>(file.size()) - 1);
  const TXBlocks extents{{0, static_cast<int64_t>(file.size())}};
  Pictures p;
  p.ThumbnailMade = format.MakeThumbnail(p.Size, p.Thumbnail, extents, stream);
  TXSize previewSize;
  format.MakePreview(previewSize, p.PreviewPicture, extents, stream);
  return p;
}

TEST(TiffThumbnailTest, CameraPreviewsBecomeThumbnailsAndPreviews) {
  struct Case {
    const char* make;
    bool asStrip;
  };
  for (const Case c : {Case{"NIKON CORPORATION", false}, Case{"PENTAX", false}, Case{"Canon", true},
                       Case{"SONY", false}}) {
    for (TestTiffOrder order : {TestTiffOrder::Little, TestTiffOrder::Big}) {
      TestCameraTiff options;
      options.Order = order;
      options.Make = c.make;
      options.Model = "DSLR-A700";
      options.Preview = Preview();
      options.PreviewAsStrip = c.asStrip;
      TXDRScanFormatTIF format;
      const Pictures p = Thumbnails(format, BuildCameraTiff(options));
      EXPECT_TRUE(p.ThumbnailMade) << c.make;
      EXPECT_EQ(p.Thumbnail.Width, 72) << c.make;
      EXPECT_EQ(p.Thumbnail.Height, 54) << c.make;
      EXPECT_EQ(p.PreviewPicture.Width, 600) << c.make;
      // The preview is not the raw picture, so no size is claimed.
      EXPECT_EQ(p.Size, (TXSize{0, 0}));
    }
  }
}

TEST(TiffThumbnailTest, NikonUsesItsJpegNotTheStripThumbnailBeforeIt) {
  // IFD0 holds an uncompressed strip thumbnail; the JPEG lies in a SubIFD.
  const std::vector<uint8_t> jpeg = Preview();
  TiffBuilder b(TestTiffOrder::Little);
  b.FirstIfd(8).Directory(8, {TiffAt(271, kTestTiffAscii, 6, 100), TiffLong(273, 128), TiffLong(279, 300),
                              TiffLong(330, 448)});
  b.Text(100, std::string("NIKON") + '\0');
  b.Directory(448, {TiffLong(513, 512), TiffLong(514, static_cast<uint32_t>(jpeg.size()))});
  b.PadTo(512).Bytes(512, jpeg);
  TXDRScanFormatTIF format;
  const Pictures p = Thumbnails(format, b.File());
  EXPECT_EQ(format.ThumbnailOffset(), 512);
  EXPECT_TRUE(p.ThumbnailMade);
  EXPECT_FALSE(p.Thumbnail.Empty());
}

TEST(TiffThumbnailTest, PlainTiffAndDngAndUnwalkedFilesHaveNone) {
  TestCameraTiff options;
  options.Preview = Preview();
  for (bool dng : {false, true}) {
    options.Dng = dng;
    TXDRScanFormatTIF format;
    const Pictures p = Thumbnails(format, BuildCameraTiff(options));
    EXPECT_EQ(format.ThumbnailOffset(), 0);
    EXPECT_FALSE(p.ThumbnailMade);
    EXPECT_TRUE(p.Thumbnail.Empty());
  }
  // Made from an extension and never walked: nothing is known to decode.
  options.Make = "NIKON";
  const std::vector<uint8_t> file = BuildCameraTiff(options);
  TXMemoryStream stream(file);
  TXDRScanFormatNEF format;
  TXSize size;
  TXPicture picture;
  EXPECT_FALSE(format.MakeThumbnail(size, picture, {{0, static_cast<int64_t>(file.size())}}, stream));
  EXPECT_TRUE(picture.Empty());
}

TEST(TiffThumbnailTest, AThumbnailOffsetOnRawDataDecodesNothing) {
  // An ORF's first strip is its raw data, not a JPEG.
  TiffBuilder b(TestTiffOrder::Little, "IIRO");
  b.FirstIfd(8).Directory(8, {TiffLong(273, 64), TiffLong(279, 5000)}).PadTo(5064);
  TXDRScanFormatORF format;
  const Pictures p = Thumbnails(format, b.File());
  EXPECT_EQ(format.ThumbnailOffset(), 64);
  EXPECT_FALSE(p.ThumbnailMade);
  EXPECT_TRUE(p.Thumbnail.Empty());
}

}  // namespace
