// JPEGs whose clusters lie apart: carving puts them back together byte for
// byte when the decode across each join runs on cleanly, and refuses joins
// that decode into a wrong band.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/streams/file_stream.h"
#include "recovery/disk/buf_stream.h"
#include "recovery/engine/carving.h"
#include "recovery/formats/jpeg_reach.h"
#include "tests/fixtures/exfat_builder.h"
#include "tests/fixtures/fat_builder.h"
#include "tests/fixtures/image_layout.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/riff_builder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/recovery/engine/engine_rig.h"
#include "tests/recovery/engine/found_files.h"

namespace {

// Restart markers as cameras write them: every MCU row, or every few MCUs.
struct Restarts {
  int Interval = 0;
  bool InRows = false;
};

std::vector<uint8_t> Photo(uint32_t seed, int width = 640, int height = 480, Restarts restarts = {}) {
  return BuildJpeg({.Width = width, .Height = height, .Quality = 90, .Header = TestJpegHeader::App1Exif,
                    .RestartInterval = restarts.Interval, .RestartInRows = restarts.InRows, .Seed = seed,
                    .Grain = 2});
}

std::string RestartsName(Restarts r) {
  if (r.Interval == 0) return "";
  return ", restart every " + std::to_string(r.Interval) + (r.InRows ? " MCU rows" : " MCUs");
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t to) {
  return {v.begin() + static_cast<ptrdiff_t>(from), v.begin() + static_cast<ptrdiff_t>(std::min(to, v.size()))};
}

// Photos: whole small photos; Middles: clusters cut from the middle of
// another photo's entropy data, which is not on the card itself.
enum class Gap { Noise, Zeros, Photos, Middles };

const char* GapName(Gap g) {
  return g == Gap::Noise ? "noise" : g == Gap::Zeros ? "zeros" : g == Gap::Photos ? "photos" : "middles";
}

// A photo cut at cluster boundaries into `pieces`, laid out on a noise card
// with a gap of `gapClusters` clusters of `gap` behind every piece but the last
// (Middles cut from `donor`).
struct SplitCard {
  ImageLayout Layout{24 << 20, 77};
  std::vector<uint8_t> Photo;
  std::vector<std::pair<int64_t, int64_t>> Pieces;  // offset, length

  SplitCard(int64_t cluster, int pieces, Gap gap, int64_t gapClusters, const std::vector<uint8_t>& photo,
            int64_t start = 1 << 20, const std::vector<uint8_t>& donor = {})
      : Photo(photo) {
    const auto size = static_cast<int64_t>(photo.size());
    int64_t at = start, from = 0;
    uint32_t other = 500;
    for (int i = 0; i < pieces; ++i) {
      int64_t to = i + 1 == pieces ? size : (size * (i + 1) / pieces) / cluster * cluster;
      Layout.Place(static_cast<size_t>(at), Slice(photo, static_cast<size_t>(from), static_cast<size_t>(to)));
      Pieces.emplace_back(at, to - from);
      at += (to - from + cluster - 1) / cluster * cluster;
      from = to;
      if (i + 1 == pieces) break;
      const int64_t gapBytes = gapClusters * cluster;
      if (gap == Gap::Zeros) Layout.Zeros(static_cast<size_t>(at), static_cast<size_t>(gapBytes));
      if (gap == Gap::Middles) {
        // Each gap from another third of the donor's entropy data.
        const size_t from = JpegEntropyStart(donor) + donor.size() * static_cast<size_t>(i + 1) / 4;
        if (from + static_cast<size_t>(gapBytes) >= JpegEndMarker(donor)) throw std::out_of_range("donor too small");
        Layout.Place(static_cast<size_t>(at), Slice(donor, from, from + static_cast<size_t>(gapBytes)));
      }
      if (gap == Gap::Photos) {
        // Whole photos of their own, each at a cluster start.
        for (int64_t g = at; g < at + gapBytes;) {
          std::vector<uint8_t> q = BuildJpeg({.Width = 96, .Height = 72, .Header = TestJpegHeader::App0Jfif,
                                              .Seed = other++});
          const int64_t used = (static_cast<int64_t>(q.size()) + cluster - 1) / cluster * cluster;
          if (g + used > at + gapBytes) break;
          Layout.Place(static_cast<size_t>(g), q);
          g += used;
        }
      }
      at += gapBytes;
    }
  }
};

// Carves `bytes` (a raw image) on clusters of `cluster` bytes.
std::vector<TXOwned<TXDRFileItem>> Carve(const TempDir& dir, const std::vector<uint8_t>& bytes, int64_t cluster,
                                         int jobs = 1) {
  const std::string path = dir / "card.bin";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  int error = 0;
  TXBufFileStream stream(TXFileStream::Open(path, TXFileAccess::Read, error), kDefaultWindowSize, "card");
  TXBlocks regions;
  regions.Add(0, stream.GetSize());
  FoundFiles found;
  TXDRFileCollection none;
  TXCarveLedger ledger;
  CarveRegions(stream, regions, none, found.Worker.get(), ledger, jobs, {cluster, 0});
  return std::move(found.Items);
}

// The bytes of a found file's extents.
std::vector<uint8_t> BytesOf(const std::vector<uint8_t>& card, const TXDRFileItem& f) {
  std::vector<uint8_t> out;
  for (const TXBlock& b : f.Extents)
    out.insert(out.end(), card.begin() + b.Start, card.begin() + b.End());
  return out;
}

const TXDRFileItem* StartingAt(const std::vector<TXOwned<TXDRFileItem>>& files, int64_t offset) {
  for (const auto& f : files)
    if (!f->Extents.Empty() && f->Extents[0].Start == offset) return f.get();
  return nullptr;
}

class FragmentCarving : public ::testing::Test {
 protected:
  TempDir Dir;
  // The table of split photos: every cluster size, 2 and 3 pieces, `gaps`.
  void ExpectPiecesComeBack(std::initializer_list<Gap> gaps);
};

void FragmentCarving::ExpectPiecesComeBack(std::initializer_list<Gap> gaps) {
  const std::vector<uint8_t> small = Photo(1, 1024, 768), large = Photo(1, 2048, 1536);
  const std::vector<uint8_t> donor = Photo(600, 2048, 1536);
  ASSERT_GE(large.size(), 4u * 32768);
  // At 4 KiB clusters also photos with restart markers, and one as large as a
  // camera's whose pieces outrun the first window a trial decodes.
  struct Variant {
    Restarts Restart;
    int Width = 1024, Height = 768;
  };
  const std::vector<Variant> plain{{}}, variants{{}, {{1, true}}, {{5, false}}, {{}, 3072, 2304}};
  for (const int64_t cluster : {int64_t{512}, int64_t{4096}, int64_t{32768}})
    for (const Variant& variant : cluster == 4096 ? variants : plain)
    for (const int pieces : {2, 3})
      for (const Gap gap : gaps) {
        const Restarts restart = variant.Restart;
        const bool custom = restart.Interval > 0 || variant.Width != 1024;
        const std::string what = std::to_string(cluster) + " B clusters, " + std::to_string(pieces) + " pieces, " +
                                 GapName(gap) + RestartsName(restart) + ", " + std::to_string(variant.Width) + " wide";
        const int64_t gapClusters = cluster >= 32768 ? 3 : 9;
        const std::vector<uint8_t> photo = custom ? Photo(1, variant.Width, variant.Height, restart)
                                           : cluster >= 32768 ? large
                                                              : small;
        const std::vector<uint8_t> otherDonor = restart.Interval > 0 ? Photo(600, 2048, 1536, restart) : donor;
        const SplitCard card(cluster, pieces, gap, gapClusters, photo, 1 << 20, otherDonor);
        const auto files = Carve(Dir, card.Layout.Bytes(), cluster);
        const TXDRFileItem* found = StartingAt(files, card.Pieces[0].first);
        if (found == nullptr) {
          ADD_FAILURE() << what << ": not found";
          continue;
        }
        EXPECT_EQ(BytesOf(card.Layout.Bytes(), *found), photo) << what;
        EXPECT_TRUE(found->Status.IsReassembled()) << what;
        EXPECT_TRUE(found->Status.Contains(TXDRFileStatusValue::drThnValidated)) << what;
        EXPECT_EQ(found->PictureSize, cluster >= 32768 ? (TXSize{2048, 1536}) : (TXSize{variant.Width, variant.Height}))
            << what;
        if (found->Extents.Count() != static_cast<size_t>(pieces)) {
          ADD_FAILURE() << what << ": " << found->Extents.Count() << " extents";
          continue;
        }
        for (int i = 0; i < pieces; ++i)
          EXPECT_EQ(found->Extents[static_cast<size_t>(i)].Start, card.Pieces[static_cast<size_t>(i)].first) << what;
        if (gap == Gap::Photos) {
          // The photos in the gaps are found as files of their own, once.
          size_t whole = 0;
          for (const auto& f : files) whole += f.get() != found && !f->Status.IsReassembled();
          EXPECT_GE(whole, 2u) << what;
        }
        for (const auto& f : files) {
          if (f.get() == found) continue;
          for (const TXBlock& b : f->Extents)
            for (const TXBlock& mine : found->Extents)
              EXPECT_FALSE(b.Start < mine.End() && mine.Start < b.End()) << what << ": a file inside the joined one";
        }
      }
}

TEST_F(FragmentCarving, PiecesApartComeBackByteExact) { ExpectPiecesComeBack({Gap::Noise, Gap::Zeros, Gap::Photos}); }

// Disabled: foreign entropy data inside a photo decodes without a warning and
// the thumbnail decode stops at the last row, so the candidate passes as whole
// and no join is looked for.
TEST_F(FragmentCarving, DISABLED_AGapOfAnotherPhotosMiddleIsLeftOut) { ExpectPiecesComeBack({Gap::Middles}); }

// Plausible wrong continuations in the gap, tried before the right one: the
// tail of another photo of the same size cut at the same place, and the same
// photo's later clusters. Neither may be joined on.
TEST_F(FragmentCarving, AJoinThatMakesAWrongBandIsRefused) {
  const int64_t cluster = 4096;
  for (const Restarts restart : {Restarts{}, Restarts{1, true}, Restarts{5, false}})
  for (const bool sameTwin : {true, false}) {
    SCOPED_TRACE(RestartsName(restart));
    const std::vector<uint8_t> photo = Photo(2, 640, 480, restart);
    const std::vector<uint8_t> twin = Photo(3, 640, 480, restart);
    const size_t cut = photo.size() / 2 / cluster * cluster;
    SplitCard card(cluster, 2, Gap::Noise, 12, photo);
    const int64_t gapStart = card.Pieces[0].first + static_cast<int64_t>(cut) + cluster;  // one noise cluster first
    const std::vector<uint8_t> wrong = sameTwin ? Slice(twin, cut, twin.size()) : Slice(photo, cut + cluster, photo.size());
    ASSERT_LE(static_cast<int64_t>(wrong.size()), 10 * cluster);
    card.Layout.Place(static_cast<size_t>(gapStart), wrong);
    const auto files = Carve(Dir, card.Layout.Bytes(), cluster);
    const TXDRFileItem* found = StartingAt(files, card.Pieces[0].first);
    ASSERT_NE(found, nullptr) << sameTwin;
    EXPECT_EQ(BytesOf(card.Layout.Bytes(), *found), photo) << sameTwin;
    ASSERT_EQ(found->Extents.Count(), 2u);
    EXPECT_EQ(found->Extents[1].Start, card.Pieces[1].first) << sameTwin;
  }
}

// The other photo's tail alone after the first piece: the decode runs to its
// end marker, but the picture changes at the seam; nothing is joined.
TEST_F(FragmentCarving, AnotherPhotosTailAloneIsNoContinuation) {
  const int64_t cluster = 4096;
  const std::vector<uint8_t> photo = Photo(4);
  const std::vector<uint8_t> twin = Photo(5);
  const size_t cut = photo.size() / 2 / cluster * cluster;
  ImageLayout layout(8 << 20, 5);
  layout.Place(1 << 20, Slice(photo, 0, cut)).Place((1 << 20) + cut + cluster, Slice(twin, cut, twin.size()));
  const auto files = Carve(Dir, layout.Bytes(), cluster);
  EXPECT_EQ(StartingAt(files, 1 << 20), nullptr);

  // The seam test on its own: the right tail is smooth, the twin's is a band.
  std::vector<uint8_t> wrong = Slice(photo, 0, cut), right = photo;
  const std::vector<uint8_t> tail = Slice(twin, cut, twin.size());
  wrong.insert(wrong.end(), tail.begin(), tail.end());
  const TXJpegReach good = MeasureJpegReach(right, static_cast<int64_t>(cut));
  EXPECT_TRUE(good.Clean);
  EXPECT_TRUE(good.SeamJudged && good.SeamSmooth);
  const TXJpegReach bad = MeasureJpegReach(wrong, static_cast<int64_t>(cut));
  EXPECT_FALSE(bad.SeamJudged && bad.SeamSmooth && bad.Clean);
}

// Whole photos and a card without fragments: nothing is rejoined, and every
// number of decoders announces the same files as one.
TEST_F(FragmentCarving, EveryNumberOfDecodersRejoinsTheSame) {
  const int64_t cluster = 4096;
  SplitCard card(cluster, 3, Gap::Photos, 10, Photo(6));
  card.Layout.Place(12 << 20, Photo(7, 320, 240));
  const auto one = Carve(Dir, card.Layout.Bytes(), cluster, 1);
  ASSERT_NE(StartingAt(one, card.Pieces[0].first), nullptr);
  EXPECT_TRUE(StartingAt(one, card.Pieces[0].first)->Status.IsReassembled());
  ASSERT_NE(StartingAt(one, 12 << 20), nullptr);
  EXPECT_FALSE(StartingAt(one, 12 << 20)->Status.IsReassembled());
  for (int jobs : {2, 4}) {
    const auto many = Carve(Dir, card.Layout.Bytes(), cluster, jobs);
    ASSERT_EQ(many.size(), one.size()) << jobs;
    for (size_t i = 0; i < one.size(); ++i) {
      EXPECT_TRUE(many[i]->Extents.Equals(one[i]->Extents)) << jobs << " decoders, file " << i;
      EXPECT_EQ(many[i]->Status, one[i]->Status) << jobs << " decoders, file " << i;
    }
  }
}

// A reformatted FAT card: the new boot sector gives the cluster size, the old
// photo's pieces lie in free clusters with another deleted photo between them.
TEST_F(FragmentCarving, AReformattedFatCardGivesItsClusters) {
  for (const uint32_t sectors : {1u, 16u, 64u}) {
    FatBuilder::Options o;
    o.SizeBytes = 32 << 20;
    o.SectorsPerCluster = sectors;
    FatBuilder fat(o);
    const int64_t cluster = fat.ClusterSize();
    const std::vector<uint8_t> photo = sectors >= 64 ? Photo(9, 2048, 1536) : Photo(9 + sectors, 1024, 768);
    const int64_t cut = static_cast<int64_t>(photo.size()) / 2 / cluster * cluster;
    const uint32_t first = 40;
    const uint32_t gapClusters = static_cast<uint32_t>((40000 + cluster - 1) / cluster);
    fat.Patch(fat.ClusterOffset(first), Slice(photo, 0, static_cast<size_t>(cut)));
    fat.Patch(fat.ClusterOffset(first) + cut, BuildJpeg({.Width = 160, .Height = 120, .Seed = 90}));
    const uint32_t second = first + static_cast<uint32_t>(cut / cluster) + gapClusters;
    fat.Patch(fat.ClusterOffset(second), Slice(photo, static_cast<size_t>(cut), photo.size()));
    fat.WriteTo(Dir / "card.bin");

    EngineRig rig;
    rig.ScanImage(Dir / "card.bin");
    const TXDRFileItem* found = nullptr;
    for (const auto& f : rig.Data().Files)
      if (!f->Extents.Empty() && f->Extents[0].Start == fat.ClusterOffset(first)) found = f.get();
    ASSERT_NE(found, nullptr) << cluster;
    EXPECT_TRUE(found->Status.IsReassembled()) << cluster;
    EXPECT_EQ(BytesOf(fat.Bytes(), *found), photo) << cluster;
    ASSERT_EQ(found->Extents.Count(), 2u) << cluster;
    EXPECT_EQ(found->Extents[1].Start, fat.ClusterOffset(second)) << cluster;
  }
}

// The same on a reformatted exFAT card.
TEST_F(FragmentCarving, AReformattedExfatCardGivesItsClusters) {
  ExfatBuilder exfat({.SizeBytes = 32 << 20, .SectorsPerCluster = 32});
  const int64_t cluster = exfat.ClusterSize();
  const std::vector<uint8_t> photo = Photo(14, 1024, 768);
  const int64_t cut = static_cast<int64_t>(photo.size()) / 2 / cluster * cluster;
  const uint32_t first = 100, second = first + static_cast<uint32_t>(cut / cluster) + 2;
  exfat.Patch(exfat.ClusterOffset(first), Slice(photo, 0, static_cast<size_t>(cut)));
  exfat.Patch(exfat.ClusterOffset(second), Slice(photo, static_cast<size_t>(cut), photo.size()));
  exfat.WriteTo(Dir / "card.bin");

  EngineRig rig;
  rig.ScanImage(Dir / "card.bin");
  const TXDRFileItem* found = nullptr;
  for (const auto& f : rig.Data().Files)
    if (f->Extents[0].Start == exfat.ClusterOffset(first)) found = f.get();
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->Status.IsReassembled());
  EXPECT_EQ(BytesOf(exfat.Bytes(), *found), photo);
}

// The rest of the photo lies in the clusters of a live file (the second pass
// carves allocated space too) or of a deleted file that is recovered: they
// are that file's, never a continuation. In free clusters they rejoin it.
TEST_F(FragmentCarving, ClustersOfFoundFilesAreNeverAContinuation) {
  enum { Live, Deleted, Free };
  for (const int owner : {Live, Deleted, Free}) {
    FatBuilder fat({.SizeBytes = 16 << 20, .SectorsPerCluster = 8});
    const int64_t cluster = fat.ClusterSize();
    const std::vector<uint8_t> photo = Photo(12, 1024, 768);
    const int64_t cut = static_cast<int64_t>(photo.size()) / 2 / cluster * cluster;
    fat.AddFolder("DCIM");
    const uint32_t first = 300;
    std::vector<uint32_t> clusters;
    for (int64_t n = 0; n * cluster < static_cast<int64_t>(photo.size()) - cut; ++n)
      clusters.push_back(first + static_cast<uint32_t>(cut / cluster) + 2 + static_cast<uint32_t>(n));
    if (owner == Free)
      fat.Patch(fat.ClusterOffset(clusters[0]), Slice(photo, static_cast<size_t>(cut), photo.size()));
    else if (owner == Live)  // a live file of a type no scan looks for
      fat.AddFile("DCIM/DATA.BIN", Slice(photo, static_cast<size_t>(cut), photo.size()), clusters);
    if (owner == Deleted) {
      // A deleted movie whose clusters behind its first hold the rest.
      std::vector<uint8_t> movie = BuildRiff("AVI ", static_cast<size_t>(cluster) - 12);
      movie.resize(static_cast<size_t>(cluster));
      const std::vector<uint8_t> rest = Slice(photo, static_cast<size_t>(cut), photo.size());
      movie.insert(movie.end(), rest.begin(), rest.end());
      clusters.insert(clusters.begin(), clusters[0] - 1);
      fat.AddFile("DCIM/CLIP.AVI", movie, clusters);
      fat.Delete("DCIM/CLIP.AVI");
      clusters.erase(clusters.begin());
    }
    fat.Patch(fat.ClusterOffset(first), Slice(photo, 0, static_cast<size_t>(cut)));
    fat.WriteTo(Dir / "card.bin");

    EngineRig rig;
    rig.ScanImage(Dir / "card.bin");
    const TXDRFileItem* joined = nullptr;
    for (const auto& f : rig.Data().Files)
      if (f->Status.IsReassembled()) joined = f.get();
    if (owner == Deleted) {
      bool listed = false;
      for (const auto& f : rig.Data().Files) listed |= f->Extents[0].Start == fat.ClusterOffset(clusters[0] - 1);
      EXPECT_TRUE(listed) << "the deleted file is recovered";
    }
    EXPECT_EQ(joined != nullptr, owner == Free) << owner;
  }
}

// A photo with zeros between its pieces decodes whole, garbage and all; the
// rejoined photo is listed instead, once, though the second pass (up to a
// live file far behind) meets its first piece again.
TEST_F(FragmentCarving, APhotoRejoinedInTheFreeSpaceIsNotFoundAgain) {
  FatBuilder fat({.SizeBytes = 16 << 20, .SectorsPerCluster = 8});
  const int64_t cluster = fat.ClusterSize();
  fat.AddFolder("DCIM");
  const std::vector<uint8_t> last = BuildJpeg({.Width = 120, .Height = 90, .Seed = 70});
  std::vector<uint32_t> far;
  for (uint32_t c = 3000; (c - 3000) * cluster < static_cast<int64_t>(last.size()); ++c) far.push_back(c);
  fat.AddFile("DCIM/LAST.JPG", last, far);
  const std::vector<uint8_t> photo = Photo(13, 1024, 768);
  const int64_t cut = static_cast<int64_t>(photo.size()) / 2 / cluster * cluster;
  const uint32_t first = 200, second = first + static_cast<uint32_t>(cut / cluster) + 3;
  fat.Patch(fat.ClusterOffset(first), Slice(photo, 0, static_cast<size_t>(cut)));
  fat.Patch(fat.ClusterOffset(second), Slice(photo, static_cast<size_t>(cut), photo.size()));
  fat.WriteTo(Dir / "card.bin");  // the clusters between are zeros

  EngineRig rig;
  rig.ScanImage(Dir / "card.bin");
  int starting = 0;
  const TXDRFileItem* joined = nullptr;
  for (const auto& f : rig.Data().Files)
    if (f->Extents[0].Start == fat.ClusterOffset(first)) {
      ++starting;
      joined = f.get();
    }
  EXPECT_EQ(starting, 1);
  ASSERT_NE(joined, nullptr);
  EXPECT_TRUE(joined->Status.IsReassembled());
  EXPECT_EQ(BytesOf(fat.Bytes(), *joined), photo);
}

TEST(EntropyClusters, MarkersAndRepeatedBytesAreNoEntropyData) {
  const std::vector<uint8_t> photo = Photo(11, 320, 240);
  const size_t entropy = JpegEntropyStart(photo);
  EXPECT_TRUE(CouldBeEntropyData(photo.data() + entropy, 512));
  EXPECT_TRUE(CouldBeEntropyData(photo.data() + photo.size() - 300, 300)) << "the end marker and slack behind it";
  EXPECT_FALSE(CouldBeEntropyData(photo.data(), 512)) << "a header";
  const std::vector<uint8_t> zeros(512, 0), ones(512, 0xFF);
  EXPECT_FALSE(CouldBeEntropyData(zeros.data(), zeros.size()));
  EXPECT_FALSE(CouldBeEntropyData(ones.data(), ones.size()));
}

// libjpeg resyncs at a restart marker of the wrong number: a warning, which
// ends the clean data, so restarts never carry a decode across a wrong join.
TEST(EntropyClusters, ARestartOfTheWrongNumberIsAFault) {
  std::vector<uint8_t> photo = Photo(15, 320, 240, {1, true});
  ASSERT_TRUE(MeasureJpegReach(photo, 0).Clean);
  size_t rst = JpegEntropyStart(photo) + photo.size() / 2;
  while (!(photo[rst] == 0xFF && photo[rst + 1] >= 0xD0 && photo[rst + 1] <= 0xD7)) ++rst;
  photo[rst + 1] = static_cast<uint8_t>(0xD0 + (photo[rst + 1] - 0xD0 + 4) % 8);
  const TXJpegReach reach = MeasureJpegReach(photo, 0);
  EXPECT_FALSE(reach.Clean);
  EXPECT_LE(reach.Failed, static_cast<int64_t>(rst) + 2);
}

TEST(Claims, OverlapsAcrossMergedRanges) {
  TXClaims c;
  c.Add(100, 200);
  c.Add(300, 400);
  c.Add(200, 250);  // touches the first
  EXPECT_TRUE(c.Overlaps(249, 260));
  EXPECT_FALSE(c.Overlaps(250, 300));
  EXPECT_TRUE(c.Contains(399));
  EXPECT_FALSE(c.Contains(400));
  EXPECT_FALSE(c.Overlaps(0, 100));
}

}  // namespace

