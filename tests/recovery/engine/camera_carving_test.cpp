// Carving today's phone and camera files through the real carving loop: each
// at sector starts shifted by 0, 1 and 7 sectors, some across the 256 KiB
// window boundaries, with a truncated movie at the card's end.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/streams/file_stream.h"
#include "recovery/disk/buf_stream.h"
#include "recovery/engine/carving.h"
#include "recovery/engine/deep_scan.h"
#include "tests/fixtures/camera_files.h"
#include "tests/fixtures/heif_builder.h"
#include "tests/fixtures/image_layout.h"
#include "tests/fixtures/quicktime_builder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/recovery/engine/found_files.h"

namespace {

// A carved file given as its first and last byte, both inclusive, and its extension; the defaulted
// equality lets whole lists be compared, and PrintTo makes failures readable.
struct Found {
  int64_t Start, Last;
  std::string Extension;
  friend bool operator==(const Found&, const Found&) = default;
  friend void PrintTo(const Found& f, std::ostream* out) { *out << f.Start << ".." << f.Last << " " << f.Extension; }
};

struct Row {
  size_t Offset;
  std::vector<uint8_t> Bytes;
  const char* Extension;
};

// Every offset is a multiple of 512. The HEIF and AVIF rows are added only when the encoder can
// produce them, so Expected is shorter on builds without one.
std::vector<Row> Rows() {
  std::vector<Row> rows{
      {320000, BuildCr3({}), ".cr3"},
      {380416, Concat({Atom("wide", 8), Atom("mdat", 9000), Atom("moov", 700)}), ".mov"},
      {430080,
       Concat({FtypAtom("isom", 512, {"isom", "iso2", "avc1", "mp41", "dash"}), Atom("moov", 2000),
               Atom("mdat", 20000)}),
       ".mp4"},
      {480256, Concat({FtypAtom("3gp4", 0, {"isom", "3gp4"}), Atom("mdat", 6000), Atom("moov", 900)}), ".3gp"},
      {524288 - 2048, BuildTransportStream(64), ".mts"},  // across the second window boundary
      {560128, BuildRaf({}), ".raf"},
      {620032, Concat({FtypAtom("M4V ", 1, {"M4V ", "mp42", "isom"}), Atom("moov", 1500), Atom("mdat", 7000)}),
       ".m4v"},
  };
  if (CanEncodeHeif())  // across the first window boundary
    rows.push_back({262144 - 1024, BuildHeif({.Width = 320, .Height = 240, .ThumbnailSide = 96}), ".heic"});
  if (CanEncodeHeif(/*avif=*/true)) rows.push_back({680448, BuildHeif({.Width = 96, .Height = 64, .Avif = true}), ".avif"});
  return rows;
}

// The image ends 2000 bytes after this movie's header atoms, far short of the 100000 bytes its
// mdat header declares; Expected leaves the movie out, so carving must not report it.
constexpr size_t kCutMovie = 740352;  // its mdat runs past the card's end

class CameraCarving : public testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    const size_t shift = GetParam();
    const std::vector<uint8_t> cut =
        Concat({FtypAtom("isom", 0, {"mp41"}), Atom("moov", 300), AtomHeader("mdat", 100000)});
    ImageLayout layout(kCutMovie + shift + cut.size() + 2000, 41);
    layout.Place(kCutMovie + shift, cut);
    for (const Row& row : Rows()) {
      layout.Place(row.Offset + shift, row.Bytes);
      Expected.push_back({static_cast<int64_t>(row.Offset + shift),
                          static_cast<int64_t>(row.Offset + shift + row.Bytes.size() - 1), row.Extension});
    }
    // Sorted by start, because Carve keeps the recorder's order and the comparison goes element by
    // element.
    std::sort(Expected.begin(), Expected.end(), [](const Found& a, const Found& b) { return a.Start < b.Start; });
    layout.WriteTo(Dir / "card.bin");
    int error = 0;
    Card = std::make_unique<TXBufFileStream>(TXFileStream::Open(Dir / "card.bin", TXFileAccess::Read, error),
                                            kDefaultWindowSize, "card");
  }

  // `jobs` decoding threads; what is found does not depend on it.
  std::vector<Found> Carve(int jobs = 1) {
    // No known files and one region over the whole card, so carving skips nothing.
    TXDRFileCollection none;
    TXCarveLedger ledger;
    TXBlocks regions;
    regions.Add(0, Card->GetSize());
    CarveRegions(*Card, regions, none, Recorder.Worker.get(), ledger, jobs);
    std::vector<Found> found;
    // Only each item's first extent is kept.
    for (const auto& item : Recorder.Items) found.push_back({item->Extents[0].Start, item->Extents[0].Last(), item->Extension});
    return found;
  }

  TempDir Dir;
  std::vector<Found> Expected;
  std::unique_ptr<TXBufFileStream> Card;
  FoundFiles Recorder;
};

TEST_P(CameraCarving, FindsEachFileOnceWithItsKindAndLastByte) { EXPECT_EQ(Carve(), Expected); }

TEST_P(CameraCarving, PicturesAndRawFilesComeWithTheirThumbnails) {
  // Two decoding threads must give the same list as one thread.
  EXPECT_EQ(Carve(2), Expected);
  for (const auto& item : Recorder.Items) {
    const std::string& e = item->Extension;
    if (e != ".heic" && e != ".avif" && e != ".cr3" && e != ".raf") continue;
    EXPECT_TRUE(item->Status.Contains(TXDRFileStatusValue::drThnValidated)) << e;
    EXPECT_FALSE(item->Thumbnail.Empty()) << e;
    // For these four kinds the thumbnail's longer side is exactly 72.
    EXPECT_EQ(std::max(item->Thumbnail.Width, item->Thumbnail.Height), 72) << e;
    if (e == ".heic") EXPECT_EQ(item->PictureSize, (TXSize{320, 240}));
  }
}

INSTANTIATE_TEST_SUITE_P(Shifts, CameraCarving, testing::Values(0, 512, 7 * 512));

TEST(CameraCarvingTest, AHeicThatDoesNotDecodeIsNotAnnounced) {
  if (!CanEncodeHeif()) GTEST_SKIP() << "libheif cannot encode HEVC here";
  // A sound box run whose coded picture is gone: zeros in place of mdat's payload.
  std::vector<uint8_t> heic = BuildHeif({.Width = 64, .Height = 48});
  // `std::end("mdat") - 1` drops the literal's terminating zero, so only the four letters are
  // searched for.
  const auto mdat = std::search(heic.begin(), heic.end(), std::begin("mdat"), std::end("mdat") - 1);
  ASSERT_NE(mdat, heic.end());
  // Everything after the four type letters, to the end of the file, becomes zero.
  std::fill(mdat + 4, heic.end(), 0);
  ImageLayout layout(65536, 3);
  layout.Place(4096, heic);
  TXMemoryStream card(layout.Bytes());
  TXDRFileCollection none;
  TXCarveLedger ledger;
  TXBlocks regions;
  regions.Add(0, card.GetSize());
  FoundFiles recorder;
  CarveRegions(card, regions, none, recorder.Worker.get(), ledger, 2);
  EXPECT_TRUE(recorder.Items.empty());
}

}  // namespace
