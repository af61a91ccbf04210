/*
 * Tests the exFAT scan on small card images: a builder lays out files, folders, deletions and
 * damage, the fixture writes the bytes to a temporary file, opens them as a disk source and runs
 * both recovery phases. RecoverEntries walks the directory tree and fills Known, then
 * RecoverLostEntries looks for what only deleted or orphaned entries still describe; Open must
 * succeed before Scan. Each found item's extents are read back from the same source and compared
 * with the bytes put in, and folder paths are checked through the disk's entry list. A
 * parameterised suite feeds damaged volumes and requires that the scan stays inside the card.
 */
#include "recovery/engine/exfat_disk.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/streams/error_record.h"
#include "tests/fixtures/exfat_builder.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/recovery/engine/found_files.h"

namespace {

class ExfatDiskTest : public ::testing::Test {
 protected:
  // Writes the card, resets the error record so an earlier failure cannot leak into this one, then
  // opens the disk only if the source opened, because the && stops at the first false.
  bool Open(ExfatBuilder& card) {
    WriteFileBytes(Dir / "card.bin", card.Bytes());
    ClearError();
    return Source.Open(Dir / "card.bin", kModeRead) && Disk.Open(Source);
  }
  // The two phases run in this order; only the first gets Known, which later checks read to see
  // which bytes the scan has already accounted for.
  void Scan() {
    Disk.RecoverEntries(Known, Found.Worker.get());
    Disk.RecoverLostEntries(Found.Worker.get());
  }
  // A failed copy counts as a test failure, but whatever bytes were copied are still returned, so
  // the byte comparison that follows also fails.
  std::vector<uint8_t> Content(const TXDRFileItem& f) {
    TXMemoryStream out;
    EXPECT_TRUE(f.Extents.CopyTo(*Source.GetStream(), out));
    return out.Bytes();
  }
  // The folder the scan found the named file in.
  std::string FolderOf(const std::string& name) {
    for (const TXExFatFoundEntry& e : Disk.Entries())
      if (e.Set.Name == name) return Disk.FolderPath(e.Folder);
    return "<none>";
  }

  TempDir Dir;
  TXFileDiskIO Source;
  TXDRExFATDisk Disk;
  TXBlocks Known;
  FoundFiles Found;
};

// The default of 8 << 20 is 8,388,608 bytes, which is 2048 clusters of 4096 bytes before the
// metadata is taken out.
ExfatBuilder Card(int64_t size = 8 << 20) {
  ExfatBuilder::Options o;
  o.SizeBytes = size;
  o.SectorsPerCluster = 8;  // 4096-byte clusters
  return ExfatBuilder(o);
}

// 59 characters, so at 15 UTF-16 units per exFAT name entry the name needs 4 name entries in one
// set.
const std::string kLong = "Family holiday 2024 - beach at sunset with everyone (1).jpg";
const std::string kAccents = "Été à Zürich – ğüşöç.bin";
const std::string kEmoji = "party \xF0\x9F\x8E\x89.bin";  // U+1F389, a surrogate pair

TEST_F(ExfatDiskTest, LiveFilesKeepTheirNamesFoldersAndBytes) {
  ExfatBuilder card = Card();
  card.AddFolder("DCIM");
  card.AddFolder("DCIM/100 Holiday ünïcode");
  const std::vector<uint8_t> jpeg = BuildJpeg({.Width = 640, .Height = 480});
  card.AddFile("DCIM/100 Holiday ünïcode/" + kLong, jpeg);
  // Each NoiseBytes call has its own seed, and the sizes differ, so mixing up two files would show
  // in the byte comparison.
  const std::vector<uint8_t> accents = NoiseBytes(5000, 1), emoji = NoiseBytes(100, 2), split = NoiseBytes(9000, 3);
  card.AddFile(kAccents, accents);
  card.AddFile("DCIM/" + kEmoji, emoji);
  // 9000 bytes need 3 clusters of 4096, placed as 300, 200, 201. The runs are {300} and {200,
  // 201}, which makes the 2 extents checked below, and cluster 201 holds only 9000 - 8192 = 808
  // bytes.
  card.AddFile("DCIM/split.bin", split, {300, 200, 201});
  ASSERT_TRUE(Open(card));
  Scan();

  // Four files are added and folders are not counted as items, so exactly 4 items means no
  // duplicates and nothing extra.
  ASSERT_EQ(Found.Items.size(), 4u);
  const TXDRFileItem* photo = Found.Named(kLong);
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(Content(*photo), jpeg);
  EXPECT_EQ(photo->Extension, ".jpg");
  EXPECT_EQ(photo->PictureSize, (TXSize{640, 480}));
  EXPECT_TRUE(photo->Status.Contains(TXDRFileStatusValue::drThnValidated));
  EXPECT_TRUE(photo->Status.Contains(TXDRFileStatusValue::drEntry));
  EXPECT_EQ(photo->Modified, *TXDateTime::FromCivil(2024, 5, 17, 10, 30));
  EXPECT_EQ(FolderOf(kLong), "DCIM/100 Holiday ünïcode");

  // An empty folder string is the root, where kAccents was added without a path.
  for (const auto& [name, bytes, folder] : {std::tuple{kAccents, accents, ""}, std::tuple{kEmoji, emoji, "DCIM"},
                                            std::tuple{std::string("split.bin"), split, "DCIM"}}) {
    const TXDRFileItem* f = Found.Named(name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(Content(*f), bytes) << name;
    EXPECT_EQ(FolderOf(name), folder);
  }
  EXPECT_EQ(Found.Named("split.bin")->Extents.Count(), 2u);
  bool slack = false;
  // The file's last extent ends after 808 bytes, but Known has to cover cluster 201 up to the
  // start of 202, slack included.
  for (const TXBlock& b : Known) slack |= b.Start <= card.ClusterOffset(201) && b.End() >= card.ClusterOffset(202);
  EXPECT_TRUE(slack) << "the last cluster is known whole";
}

TEST_F(ExfatDiskTest, DeletedFilesComeBackWhileTheirClustersAreFree) {
  ExfatBuilder card = Card();
  const std::vector<uint8_t> contiguous = NoiseBytes(10000, 4), chained = NoiseBytes(9000, 5),
                             gone = NoiseBytes(9000, 6);
  const std::vector<uint8_t> jpeg = BuildJpeg({.Width = 320, .Height = 240, .Seed = 7});
  card.AddFile("contiguous.bin", contiguous);
  // Kept chain 400, 402, 401: each step jumps or goes back, so 3 extents.
  card.AddFile("chained.bin", chained, {400, 402, 401});
  // The chain is cleared on delete and 501 goes to keep.bin, so recovery has to take 500, skip the
  // used 501 and carry on with the free 502 and 503.
  card.AddFile("gone.bin", gone, {500, 502, 503});
  card.AddFile("keep.bin", NoiseBytes(100, 8), {501});
  card.AddFile("photo.jpg", jpeg);
  // AddFile returns the first cluster, and new.bin below takes the next one after reused.bin is
  // deleted, which breaks its contiguous run.
  const uint32_t reused = card.AddFile("reused.bin", NoiseBytes(9000, 9));
  // A deleted file of only zero bytes is expected not to be reported at all.
  card.AddFile("wiped.bin", std::vector<uint8_t>(6000, 0));
  card.Delete("contiguous.bin");
  card.Delete("chained.bin", /*keepChain=*/true);
  card.Delete("gone.bin");  // its chain cleared, as drivers do
  card.Delete("photo.jpg");
  card.Delete("reused.bin");
  card.Delete("wiped.bin");
  card.AddFile("new.bin", NoiseBytes(100, 10), {reused + 1});
  ASSERT_TRUE(Open(card));
  Scan();

  for (const auto& [name, bytes] : {std::pair{"contiguous.bin", contiguous}, std::pair{"chained.bin", chained},
                                    std::pair{"gone.bin", gone}, std::pair{"photo.jpg", jpeg}}) {
    const TXDRFileItem* f = Found.Named(name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(Content(*f), bytes) << name;
    EXPECT_TRUE(f->Status.IsDeletedEntry()) << name;
  }
  EXPECT_EQ(Found.Named("chained.bin")->Extents.Count(), 3u);
  EXPECT_EQ(Found.Named("gone.bin")->Extents.Count(), 2u) << "500, then the next free 502 and 503";
  EXPECT_EQ(Found.Named("reused.bin"), nullptr) << "a contiguous file one of whose clusters was taken";
  EXPECT_EQ(Found.Named("wiped.bin"), nullptr);
  // keep.bin is the first live entry in the root, ahead of new.bin, and deleted entries such as
  // contiguous.bin come after both.
  EXPECT_EQ(Found.Items.front()->Name, "keep.bin") << "live files first";
}

TEST_F(ExfatDiskTest, FilesOfDeletedFoldersKeepTheirPath) {
  ExfatBuilder card = Card();
  card.AddFolder("Trip");
  card.AddFolder("Trip/Day ünö");
  const std::vector<uint8_t> a = NoiseBytes(7000, 11), b = BuildJpeg({.Width = 64, .Height = 48, .Seed = 12});
  card.AddFile("Trip/Day ünö/" + kLong, b);
  card.AddFile("Trip/a.bin", a);
  card.AddFile("live.bin", NoiseBytes(300, 13));
  // Deleting the folder also takes everything under it, so the scan can reach a.bin and the
  // long-named photo only through the deleted folder's own entries.
  card.Delete("Trip");
  ASSERT_TRUE(Open(card));
  Disk.RecoverEntries(Known, Found.Worker.get());
  // After the first phase only live.bin is found.
  EXPECT_EQ(Found.Items.size(), 1u) << "a deleted folder is read in the second phase";
  Disk.RecoverLostEntries(Found.Worker.get());

  ASSERT_NE(Found.Named("a.bin"), nullptr);
  EXPECT_EQ(Content(*Found.Named("a.bin")), a);
  EXPECT_EQ(FolderOf("a.bin"), "Trip");
  ASSERT_NE(Found.Named(kLong), nullptr);
  EXPECT_EQ(Content(*Found.Named(kLong)), b);
  EXPECT_EQ(FolderOf(kLong), "Trip/Day ünö");
}

TEST_F(ExfatDiskTest, TheBackupBootRegionStandsInForADamagedOne) {
  ExfatBuilder card = Card();
  card.AddFile("one.bin", NoiseBytes(3000, 14));
  std::vector<uint8_t> bytes = card.Bytes();
  // Flipping a byte of the main boot sector breaks the boot checksum, so Open has to fall back to
  // the backup region and say so through FromBackup.
  bytes[100] ^= 0xFF;  // the serial: the checksum no longer holds
  WriteFileBytes(Dir / "card.bin", bytes);
  ASSERT_TRUE(Source.Open(Dir / "card.bin", kModeRead));
  ASSERT_TRUE(Disk.Open(Source));
  EXPECT_TRUE(Disk.Volume().Geometry().FromBackup);
  Scan();
  EXPECT_NE(Found.Named("one.bin"), nullptr);

  // The exFAT backup boot region starts at sector 12; with 512-byte sectors that is byte 6144, so
  // the same byte is now broken in both copies.
  bytes[12 * 512 + 100] ^= 0xFF;
  WriteFileBytes(Dir / "card.bin", bytes);
  ASSERT_TRUE(Source.Open(Dir / "card.bin", kModeRead));
  EXPECT_FALSE(Disk.Open(Source)) << "both regions damaged";
}

// Writes v little-endian, low byte first, as exFAT stores its numbers.
void Put32(ExfatBuilder& card, int64_t at, uint32_t v) {
  card.Patch(at, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)});
}

// One damaged volume: damage changes the builder before its bytes are taken, goodFileSurvives says
// whether good.bin must still be found, and a nonzero keep cuts the image to that many bytes.
struct Hostile {
  const char* what;
  std::function<void(ExfatBuilder&)> damage;
  bool goodFileSurvives;
  int64_t keep = 0;  // bytes of the card kept; 0 for all
};
// gtest prints a parameter through this overload, so failures name the case.
void PrintTo(const Hostile& h, std::ostream* os) { *os << h.what; }

// The root holds label, bitmap and up-case entries, then these files.
class ExfatHostileTest : public ExfatDiskTest, public ::testing::WithParamInterface<Hostile> {};

// A 2 MiB card with the folder's victim.bin on the out-of-order chain 40, 42, 41, plus one live
// and one deleted file to take the damage around them.
TEST_P(ExfatHostileTest, EndsWithoutHarm) {
  ExfatBuilder card = Card(2 << 20);
  card.AddFolder("sub");
  card.AddFile("sub/victim.bin", NoiseBytes(9000, 15), {40, 42, 41});
  card.AddFile("good.bin", NoiseBytes(5000, 16));
  card.AddFile("gone.bin", NoiseBytes(5000, 17));
  card.Delete("gone.bin");
  GetParam().damage(card);
  std::vector<uint8_t> bytes = card.Bytes();
  if (GetParam().keep != 0) bytes.resize(static_cast<size_t>(GetParam().keep));
  WriteFileBytes(Dir / "card.bin", bytes);
  ASSERT_TRUE(Source.Open(Dir / "card.bin", kModeRead));
  // Refusing to open is allowed only for cases where good.bin is not expected to survive.
  if (!Disk.Open(Source)) {
    EXPECT_FALSE(GetParam().goodFileSurvives);
    return;
  }
  Scan();
  int64_t total = 0;
  // Every extent has to end inside the card image, and the summed extent lengths may be at most 5
  // times the card size, so a looping or runaway chain shows as a failure and not a hang.
  for (const auto& f : Found.Items) {
    total += f->Extents.Total();
    for (const TXBlock& b : f->Extents) EXPECT_LE(b.End(), static_cast<int64_t>(bytes.size()));
  }
  EXPECT_LE(total, 5 * static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(Found.Named("good.bin") != nullptr, GetParam().goodFileSurvives);
}

// Offsets follow the exFAT layout: +1 in a file entry is the secondary count and +2 the set
// checksum; +32 is the stream extension entry, whose +3 is the name length and +20 the first
// cluster; boot-sector byte 92 is the cluster count and byte 3 starts the file-system name; in the
// root, +32 is the bitmap entry, whose +24 is its length.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExfatHostileTest,
    ::testing::Values(
        Hostile{"SecondaryCountPastTheDirectory",
                [](ExfatBuilder& c) { c.Patch(c.EntryOffsetOf("good.bin") + 1, {18}); }, false},
        Hostile{"SecondaryCountTooSmall", [](ExfatBuilder& c) { c.Patch(c.EntryOffsetOf("good.bin") + 1, {1}); },
                false},
        Hostile{"WrongChecksum", [](ExfatBuilder& c) { c.Patch(c.EntryOffsetOf("good.bin") + 2, {0x12, 0x34}); },
                false},
        Hostile{"NameLongerThanTheSet",
                [](ExfatBuilder& c) {
                  // A name length of 200 is more than the set's name entries hold.
                  c.Patch(c.EntryOffsetOf("good.bin") + 32 + 3, {200});
                  // Resealing recomputes the checksum, so the name length is the only thing wrong.
                  c.ResealSet("good.bin");
                },
                false},
        Hostile{"ChainThatLoops", [](ExfatBuilder& c) { c.SetFatEntry(41, 40); }, true},
        Hostile{"ChainLeavingTheVolume", [](ExfatBuilder& c) { c.SetFatEntry(42, 0x7FFFFFF0); }, true},
        Hostile{"FolderPointingAtTheRoot",
                [](ExfatBuilder& c) {
                  // The folder's set is resealed with the root's cluster as its own.
                  const int64_t at = c.EntryOffsetOf("sub");
                  // The root's own chain is made to end, so that the folder pointing at it sees
                  // one cluster.
                  c.SetFatEntry(c.RootCluster(), 0xFFFFFFFF);
                  // The folder's first cluster now points at the root, which makes a folder that
                  // contains itself.
                  Put32(c, at + 32 + 20, c.RootCluster());
                  c.ResealSet("sub");
                },
                true},
        Hostile{"ClusterCountBeyondTheSource", [](ExfatBuilder&) {}, true, 1 << 20},
        Hostile{"ClusterCountBeyondTheFat", [](ExfatBuilder& c) { Put32(c, 92, 0xFFFFFF00); }, false},
        Hostile{"BitmapShorterThanTheClusters",
                [](ExfatBuilder& c) { Put32(c, c.ClusterOffset(c.RootCluster()) + 32 + 24, 1); }, true},
        Hostile{"NoBootRegion", [](ExfatBuilder& c) { c.Patch(3, {'N', 'O'}); }, false}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
