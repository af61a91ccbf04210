// The deep scan's carving over one card holding every kind of file it knows,
// through the real carving loop with a worker that records what it announces:
// each row's file at a sector start (shifted by 0, 1 and 7 sectors), and the
// same card with a live file left out of the regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "core/streams/file_stream.h"
#include "recovery/disk/buf_stream.h"
#include "recovery/engine/deep_scan.h"
#include "tests/fixtures/image_layout.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/mrw_builder.h"
#include "tests/fixtures/quicktime_builder.h"
#include "tests/fixtures/riff_builder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/tiff_builder.h"
#include "tests/recovery/engine/found_files.h"

namespace {

// A carved file given as its first and last byte, both inclusive, and its extension, so lists
// compare with == and print on failure.
struct Found {
  int64_t Start, Last;
  std::string Extension;
  friend bool operator==(const Found&, const Found&) = default;
  friend void PrintTo(const Found& f, std::ostream* out) { *out << f.Start << ".." << f.Last << " " << f.Extension; }
};

std::vector<uint8_t> Jpeg(TestJpegHeader header, int width, int height, uint32_t seed = 1) {
  return BuildJpeg({.Width = width, .Height = height, .Header = header, .Seed = seed});
}

// The pad length is built from the directory's values, 512 + 32 * 16 * 2 = 1536 bytes, and the
// expected file is exactly these bytes.
std::vector<uint8_t> Panasonic() {
  TiffBuilder b(TestTiffOrder::Little, std::string_view("IIU\0", 4));
  b.FirstIfd(8).Directory(8, {TiffShort(2, 32), TiffShort(3, 16), TiffLong(280, 512)});
  return b.PadTo(512 + 32 * 16 * 2).File();
}

// Padded to 3064, the sum of the two long values 64 and 3000.
std::vector<uint8_t> Olympus() {
  TiffBuilder b(TestTiffOrder::Little, "IIRO");
  b.FirstIfd(8).Directory(8, {TiffLong(273, 64), TiffLong(279, 3000)});
  return b.PadTo(3064).File();
}

TestCameraTiff Nikon() {
  TestCameraTiff o;
  o.Make = "NIKON CORPORATION";
  o.Model = "NIKON D200";
  o.Preview = Jpeg(TestJpegHeader::App0Jfif, 320, 240, 1);
  o.PreviewAlignment = 512;  // on a sector start: found as a picture of its own
  o.RawLength = 30000;
  return o;
}

// Big-endian, with the preview stored as a strip; it has no alignment set, and no separate .jpg is
// expected for it.
TestCameraTiff Canon() {
  TestCameraTiff o;
  o.Order = TestTiffOrder::Big;
  o.Make = "Canon";
  o.Model = "Canon EOS 20D";
  o.Preview = Jpeg(TestJpegHeader::App0Jfif, 320, 240, 2);
  o.PreviewAsStrip = true;
  o.RawLength = 40000;
  return o;
}

// One row per file placed on the card: where, what, and what carving makes of it.
struct Row {
  size_t Offset;
  std::vector<uint8_t> Bytes;
  const char* Extension;  // null: no file
};

// Rows with a null extension are placed on the card but must not be reported; the TIFF row points
// its first directory far past its own 64 bytes.
std::vector<Row> Rows() {
  std::vector<uint8_t> gray = BuildJpeg({.Width = 300, .Height = 200, .Header = TestJpegHeader::App1Exif,
                                         .Grayscale = true});
  return {
      {1536, Jpeg(TestJpegHeader::App0Jfif, 64, 48), ".jpg"},
      {16384, BuildCameraTiff(Nikon()), ".nef"},
      {262144 - 1024, BuildJpeg({.Width = 640, .Height = 480, .Header = TestJpegHeader::App1Exif,
                                 .ExifThumbnail = true}),
       ".jpg"},  // across the first window boundary
      {400384, BuildRiff("AVI ", 20000), ".avi"},
      {450048, BuildRiff("WAVE", 5000), nullptr},  // a RIFF that is no movie
      {500224, Concat({FtypAtom("isom", 512, {"isom", "mp41"}), Atom("moov", 2000), Atom("mdat", 30000)}), ".mp4"},
      {600064,
       Concat({FtypAtom("qt  ", 0x20050300, {"qt  ", "    "}), Atom("moov", 3000),
               Atom("mdat", 25000, /*extended=*/true)}),
       ".mov"},
      {700416, BuildMrw({}), ".mrw"},
      {800256, Panasonic(), ".rw2"},
      {850432, Olympus(), ".orf"},
      {900096, TiffBuilder(TestTiffOrder::Little).FirstIfd(0x7FFFFFF0).PadTo(64).File(), nullptr},
      {950272, Jpeg(TestJpegHeader::NoApp, 64, 48), nullptr},  // tables before any APPn
      {1000448, BuildJpeg({.Width = 320, .Height = 240, .Progressive = true}), ".jpg"},
      {1100288, gray, ".jpg"},
      {1200128, BuildCameraTiff(Canon()), ".cr2"},
  };
}

constexpr size_t kZeroRun = 1300000;      // 150000 zero bytes from here
constexpr size_t kLiveFile = 1350144;     // 51200 bytes in the zero run
constexpr size_t kCutPicture = 1572864;  // a picture the card's end cuts off

class Carving : public testing::TestWithParam<std::tuple<size_t, bool>> {
 protected:
  void SetUp() override {
    const size_t shift = std::get<0>(GetParam());
    // A 512x512 picture cut short by TruncateJpegEntropy, placed so that the image ends at its
    // last byte; it has no row, so it must not be reported.
    std::vector<uint8_t> cut = Jpeg(TestJpegHeader::App0Jfif, 512, 512);
    TruncateJpegEntropy(cut, 1000);
    ImageLayout layout(kCutPicture + shift + cut.size(), 99);
    layout.Zeros(kZeroRun + shift, 150000).Place(kCutPicture + shift, cut);
    for (const Row& row : Rows()) {
      layout.Place(row.Offset + shift, row.Bytes);
      if (row.Extension != nullptr)
        Expected.push_back({static_cast<int64_t>(row.Offset + shift),
                            static_cast<int64_t>(row.Offset + shift + row.Bytes.size() - 1), row.Extension});
    }
    const std::vector<uint8_t> nef = BuildCameraTiff(Nikon());
    const uint8_t soi[] = {0xFF, 0xD8};
    // The first occurrence of `soi` in the raw file's bytes is taken as the preview's start and
    // then moved to its position on the card.
    const size_t preview = 16384 + shift + static_cast<size_t>(std::search(nef.begin(), nef.end(), soi, soi + 2) - nef.begin());
    // Shifts are multiples of 512, so this puts the preview on a sector start.
    ASSERT_EQ(preview % 512, shift % 512);
    Expected.push_back({static_cast<int64_t>(preview), static_cast<int64_t>(preview + Nikon().Preview.size() - 1), ".jpg"});
    std::sort(Expected.begin(), Expected.end(), [](const Found& a, const Found& b) { return a.Start < b.Start; });

    layout.WriteTo(Dir / "card.bin");
    int error = 0;
    Card = std::make_unique<TXBufFileStream>(TXFileStream::Open(Dir / "card.bin", TXFileAccess::Read, error),
                                            kDefaultWindowSize, "card");
    // With the flag set, the live file's 51200 bytes inside the zero run are left out of the
    // regions. Expected is the same either way, so leaving them out must not change what is found.
    if (std::get<1>(GetParam())) {
      TXBlocks live;
      live.Add(static_cast<int64_t>(kLiveFile + shift), 51200);
      Regions.Complement(live, Card->GetSize());
    } else {
      Regions.Add(0, Card->GetSize());
    }
  }

  std::vector<Found> Carve() {
    TXDRFileCollection none;
    TXCarveLedger ledger;
    CarveRegions(*Card, Regions, none, Recorder.Worker.get(), ledger);
    std::vector<Found> found;
    for (const auto& item : Recorder.Items) {
      EXPECT_EQ(item->Extents.Count(), 1u) << "no file crosses the live one";
      found.push_back({item->Extents[0].Start, item->Extents[0].Last(), item->Extension});
    }
    return found;
  }

  TempDir Dir;
  std::vector<Found> Expected;
  std::unique_ptr<TXBufFileStream> Card;
  TXBlocks Regions;
  FoundFiles Recorder;
};

TEST_P(Carving, FindsEveryFileWithItsKindAndLastByte) { EXPECT_EQ(Carve(), Expected); }

// Every item must be marked scan-valid, and pictures and the two raw kinds also need a validated
// thumbnail whose longer side is at most 72.
TEST_P(Carving, KeepsPicturesOnlyWithTheirThumbnailAndRawFilesWithTheirPreviews) {
  Carve();
  ASSERT_FALSE(Recorder.Items.empty());
  for (const auto& item : Recorder.Items) {
    EXPECT_TRUE(item->Status.Contains(TXDRFileStatusValue::drScanValid));
    if (item->Extension == ".jpg" || item->Extension == ".nef" || item->Extension == ".cr2") {
      EXPECT_TRUE(item->Status.Contains(TXDRFileStatusValue::drThnValidated)) << item->Extension;
      EXPECT_FALSE(item->Thumbnail.Empty()) << item->Extension;
      EXPECT_LE(std::max(item->Thumbnail.Width, item->Thumbnail.Height), 72) << item->Extension;
    }
  }
}

// Three shifts times two region setups give six runs of each test.
INSTANTIATE_TEST_SUITE_P(ShiftsAndRegions, Carving,
                         testing::Combine(testing::Values(0, 512, 7 * 512), testing::Bool()));

}  // namespace
