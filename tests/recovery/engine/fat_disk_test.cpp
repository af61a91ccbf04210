/*
 * Tests the FAT16/FAT32 reader (TXDRFATDisk) on card images built byte by byte with FatBuilder,
 * then read back through TXFileDiskIO. Each test writes an image, opens it, and runs the two
 * phases in order. RecoverEntries walks live directory chains, announces each file through the
 * FoundFiles worker and adds its clusters to Known. RecoverLostEntries then rebuilds deleted files
 * and folders from the free clusters. Items are checked by name, by extents against ClusterOffset,
 * and by the bytes those extents give. Hostile images (loops, shared chains, floods, broken boot
 * sectors) must end with a bounded result or none.
 */
#include "recovery/engine/fat_disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/streams/error_record.h"
#include "tests/fixtures/fat_builder.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/hostile_fat.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/recovery/engine/found_files.h"

namespace {

// Fixture shared by most tests. Open must succeed before Scan, and Content reads through the same
// Source the disk was opened on.
class FatDiskTest : public ::testing::Test {
 protected:
  // Writes the card and opens it as the scan does.
  bool Open(FatBuilder& card) {
    WriteFileBytes(Dir / "card.bin", card.Bytes());
    // Resets the error record so that anything recorded afterwards comes from these opens.
    ClearError();
    // Short-circuits, so Disk.Open is never tried on a source that failed to open.
    return Source.Open(Dir / "card.bin", kModeRead) && Disk.Open(Source);
  }
  void Scan() {
    // Live entries first, then deleted ones. The check that KEEP.BIN is the first item announced
    // depends on this order.
    Disk.RecoverEntries(Known, Found.Worker.get());
    Disk.RecoverLostEntries(Found.Worker.get());
  }
  // The file's bytes as the found extents give them.
  std::vector<uint8_t> Content(const TXDRFileItem& f) {
    // Copies each extent's range from the raw card into memory, in extent order, so a fragmented
    // file comes back joined.
    TXMemoryStream out;
    EXPECT_TRUE(f.Extents.CopyTo(*Source.GetStream(), out));
    return out.Bytes();
  }

  TempDir Dir;
  TXFileDiskIO Source;
  TXDRFATDisk Disk;
  TXBlocks Known;
  FoundFiles Found;
};

FatBuilder Fat32Card() {
  FatBuilder::Options o;
  o.FatBits = 32;
  o.SizeBytes = 8 << 20;
  o.SectorsPerCluster = 8;  // 4096-byte clusters
  return FatBuilder(o);
}

// NOTE.TXT occupies clusters 7 and 8, which are adjacent, so its extent is one piece:
// ClusterOffset(7) with 5000 bytes. SPLIT.BIN uses 20, then 12 and 13, which gives two extents.
TEST_F(FatDiskTest, LiveFilesFollowTheirChainsAndBecomeKnownExtents) {
  FatBuilder card = Fat32Card();
  card.AddFolder("DCIM");
  card.AddFolder("DCIM/100CANON");
  const std::vector<uint8_t> jpeg = BuildJpeg({.Width = 640, .Height = 480});
  card.AddFile("DCIM/100CANON/IMG_0001.JPG", jpeg);
  const std::vector<uint8_t> five = NoiseBytes(5000, 1);
  card.AddFile("NOTE.TXT", five, {7, 8});
  const std::vector<uint8_t> split = NoiseBytes(9000, 2);
  card.AddFile("SPLIT.BIN", split, {20, 12, 13});
  ASSERT_TRUE(Open(card));
  Scan();

  const TXDRFileItem* note = Found.Named("NOTE.TXT");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->Extents.Equals(TXBlocks{{card.ClusterOffset(7), 5000}}));
  EXPECT_EQ(note->Extension, ".TXT");
  EXPECT_TRUE(note->Status.Contains(TXDRFileStatusValue::drEntry));
  EXPECT_EQ(note->Modified, *TXDateTime::FromCivil(2024, 5, 17, 10, 30));
  bool gained = false;
  // Known must cover the whole of both 4096-byte clusters, 8192 bytes from cluster 7, not just the
  // file's 5000 bytes.
  for (const TXBlock& b : Known)
    gained |= b.Start <= card.ClusterOffset(7) && b.End() >= card.ClusterOffset(7) + 8192;
  EXPECT_TRUE(gained) << "both clusters, slack included";

  const TXDRFileItem* frag = Found.Named("SPLIT.BIN");
  ASSERT_NE(frag, nullptr);
  EXPECT_EQ(Content(*frag), split);
  EXPECT_EQ(frag->Extents.Count(), 2u);

  const TXDRFileItem* photo = Found.Named("IMG_0001.JPG");
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(Content(*photo), jpeg);
  EXPECT_TRUE(photo->Status.Contains(TXDRFileStatusValue::drThnValidated));
  EXPECT_EQ(photo->PictureSize, (TXSize{640, 480}));
  EXPECT_FALSE(photo->Thumbnail.Empty());
}

TEST_F(FatDiskTest, DeletedFilesRunThroughTheNextFreeClusters) {
  FatBuilder card = Fat32Card();
  const std::vector<uint8_t> lost = NoiseBytes(10000, 3);
  // The FAT chain is gone once the file is deleted. From cluster 100 the scan skips 101, which
  // KEEP.BIN still holds, and takes 102 and 103. That gives 4096 bytes at 100 and 10000 - 4096 =
  // 5904 bytes from 102 on.
  card.AddFile("DEL.BIN", lost, {100, 102, 103});
  card.AddFile("KEEP.BIN", NoiseBytes(100, 4), {101});
  card.AddFile("WIPED.BIN", std::vector<uint8_t>(6000, 0xFF), {200, 201});
  const std::vector<uint8_t> jpeg = BuildJpeg({.Width = 320, .Height = 240, .Seed = 5});
  const uint32_t photo = card.AddFile("GOOD.JPG", jpeg);
  const uint32_t broken = card.AddFile("BROKEN.JPG", BuildJpeg({.Seed = 6}));
  card.Delete("DEL.BIN");
  card.Delete("WIPED.BIN");
  card.Delete("GOOD.JPG");
  card.Delete("BROKEN.JPG");
  // Fills BROKEN.JPG's first cluster with 0x42, so its start no longer matches a JPEG.
  card.Overwrite(broken, 0x42);  // no longer starts like a JPEG
  ASSERT_TRUE(Open(card));
  Scan();

  // A deleted entry's first name byte is reported as '!', so DEL.BIN is found as "!EL.BIN".
  const TXDRFileItem* del = Found.Named("!EL.BIN");
  ASSERT_NE(del, nullptr);
  EXPECT_TRUE(del->Extents.Equals(TXBlocks{{card.ClusterOffset(100), 4096}, {card.ClusterOffset(102), 5904}}));
  EXPECT_EQ(Content(*del), lost);
  EXPECT_TRUE(del->Status.IsDeletedEntry());
  EXPECT_EQ(Found.Named("!IPED.BIN"), nullptr) << "wiped";
  EXPECT_EQ(Found.Named("!ROKEN.JPG"), nullptr) << "fails the JPEG check";
  const TXDRFileItem* good = Found.Named("!OOD.JPG");
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->Extents[0].Start, card.ClusterOffset(photo));
  EXPECT_EQ(Content(*good), jpeg);
  EXPECT_TRUE(good->Status.Contains(TXDRFileStatusValue::drThnValidated));
  EXPECT_NE(Found.Named("KEEP.BIN"), nullptr);
  // Live files are announced before deleted ones.
  EXPECT_EQ(Found.Items.front()->Name, "KEEP.BIN");
}

// TAIL.BIN needs one cluster and finds it at `last`. LONG.BIN's 13000 bytes need ceil(13000 /
// 4096) = 4 clusters. From last-4 only last-4, last-1 and last are free, which is three.
TEST_F(FatDiskTest, ADeletedFileNeedsEnoughFreeClustersBehindIt) {
  FatBuilder card = Fat32Card();
  const uint32_t last = card.ClusterCount() - 1;
  card.AddFile("TAIL.BIN", NoiseBytes(4000, 7), {last});  // ends on the last free cluster
  card.AddFile("LONG.BIN", NoiseBytes(13000, 8), {last - 4, last - 3, last - 2, last - 1});
  // 0x0FFFFFFF is a FAT32 end-of-chain value. Every cluster below last-4 then counts as in use, so
  // free clusters exist only near the end.
  for (uint32_t c = 3; c < last - 4; ++c) card.SetFatEntry(c, 0x0FFFFFFF);  // everything else in use
  card.Delete("TAIL.BIN");
  card.Delete("LONG.BIN");
  card.SetFatEntry(last - 3, 0x0FFFFFFF);  // taken over by other files since
  card.SetFatEntry(last - 2, 0x0FFFFFFF);
  ASSERT_TRUE(Open(card));
  Scan();
  EXPECT_NE(Found.Named("!AIL.BIN"), nullptr);
  EXPECT_EQ(Found.Named("!ONG.BIN"), nullptr) << "needs four free clusters, finds three";
}

// RecoverEntries skips the deleted folder, so no items appear yet. RecoverLostEntries finds its
// cluster among the free ones, marks it clAvailableFolder and announces its two files. A.BIN comes
// back as "!.BIN".
TEST_F(FatDiskTest, ADeletedFolderIsFoundAgainInTheFreeClusters) {
  FatBuilder card = Fat32Card();
  card.AddFolder("OLD");
  const std::vector<uint8_t> a = NoiseBytes(7000, 9);
  card.AddFile("OLD/A.BIN", a);
  card.AddFile("OLD/B.BIN", NoiseBytes(300, 10));
  const uint32_t folder = card.FirstClusterOf("OLD");
  card.Delete("OLD");
  ASSERT_TRUE(Open(card));
  Disk.RecoverEntries(Known, Found.Worker.get());
  EXPECT_TRUE(Found.Items.empty()) << "deleted folders are not entered";
  Disk.RecoverLostEntries(Found.Worker.get());
  EXPECT_EQ(Disk.Fat().GetClusterState(folder), clAvailableFolder);
  ASSERT_EQ(Found.Items.size(), 2u);
  const TXDRFileItem* first = Found.Named("!.BIN");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Content(*first), a);
}

// A long name whose records run into the folder's next cluster is read
// whole, and files keep the path of folders by their long names.
TEST_F(FatDiskTest, LongNamesGoOnAcrossClustersAndNameTheFolders) {
  FatBuilder card = Fat32Card();
  card.AddLongName("DCIM", u"Camera roll");
  card.AddFolder("DCIM");
  uint8_t pad[32] = {'P', 'A', 'D', ' ', ' ', ' ', ' ', ' ', 'B', 'I', 'N', 0x20};
  // A 4096-byte cluster holds 128 records of 32 bytes. "." and ".." plus 124 pads use 126. The
  // 31-character long name takes three records at 13 characters each, and its short entry follows,
  // so the name's records cross into the folder's next cluster.
  for (int i = 0; i < 124; ++i) card.AddRawRecord("DCIM", pad);  // 126 of 128 records used
  const std::u16string name = u"Family holiday 2024 - beach.bin";  // three records
  card.AddLongName("DCIM/FAMILY~1.BIN", name);
  const std::vector<uint8_t> bytes = NoiseBytes(5000, 1);
  card.AddFile("DCIM/FAMILY~1.BIN", bytes);
  ASSERT_TRUE(Open(card));
  Scan();
  const TXDRFileItem* f = Found.Named("Family holiday 2024 - beach.bin");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Folder, "Camera roll");
  EXPECT_EQ(f->Extension, ".BIN") << "as the short name stores it";
  EXPECT_EQ(Content(*f), bytes);
}

// A lost folder takes its name from the deleted entry that still points at
// it, or a number when none does; its subfolders go below it either way.
TEST_F(FatDiskTest, LostFoldersKeepTheirNamesOrGetNumbers) {
  // Runs the same card twice. With the deleted entry intact the lost folder keeps its long name;
  // with its cluster fields zeroed it gets kLostFolderName plus a number.
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    FatBuilder card = Fat32Card();
    card.AddLongName("GONE", u"Gone folder");
    card.AddFolder("GONE");
    card.AddFolder("GONE/SUB");
    card.AddLongName("GONE/SUB/XFILE~1.BIN", u"x file.bin");
    card.AddFile("GONE/SUB/XFILE~1.BIN", NoiseBytes(3000, 2));
    card.AddFile("GONE/Y.BIN", NoiseBytes(3000, 3));
    card.Delete("GONE");
    if (!named) {
      // The entry is still there, but no longer says where the folder is.
      const std::vector<uint8_t> image = card.Bytes();
      // A deleted directory entry: 0xE5 replaces the first name byte, and 0x10 at offset 11 is the
      // directory attribute.
      const uint8_t entry[] = {0xE5, 'O', 'N', 'E', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x10};
      const auto at = std::search(image.begin(), image.end(), std::begin(entry), std::end(entry));
      ASSERT_NE(at, image.end());
      // Offsets 20 and 26 hold the high and low words of the first cluster. Zeroing both leaves
      // the entry with no start cluster.
      card.Patch(at - image.begin() + 20, {0, 0});
      card.Patch(at - image.begin() + 26, {0, 0});
    }
    TempDir dir;
    WriteFileBytes(dir / "card.bin", card.Bytes());
    TXFileDiskIO source;
    TXDRFATDisk disk;
    ASSERT_TRUE(source.Open(dir / "card.bin", kModeRead) && disk.Open(source));
    FoundFiles found;
    TXBlocks known;
    disk.RecoverEntries(known, found.Worker.get());
    disk.RecoverLostEntries(found.Worker.get());
    // The first unnamed lost folder is numbered 1.
    const std::string top = named ? "Gone folder" : std::string(kLostFolderName) + "1";
    const TXDRFileItem* x = found.Named("x file.bin");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->Folder, top + "/!UB") << "a short name keeps the deleted form";
    const TXDRFileItem* y = found.Named("!.BIN");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->Folder, top);
  }
}

// A FAT16 layout: 16 MiB with 4 sectors per cluster. The open must detect fsFAT16, and the fixed
// root region is walked as well as the subfolders.
TEST_F(FatDiskTest, Fat16RootAndFoldersAreWalked) {
  FatBuilder::Options o;
  o.FatBits = 16;
  o.SizeBytes = 16 << 20;
  o.SectorsPerCluster = 4;
  FatBuilder card(o);
  card.AddFolder("DCIM");
  const std::vector<uint8_t> data = NoiseBytes(5000, 11);
  card.AddFile("DCIM/MVI_0001.MOV", data);
  card.AddFile("ROOT.BIN", NoiseBytes(10, 12));
  ASSERT_TRUE(Open(card));
  EXPECT_EQ(Source.FileSystemKind, fsFAT16);
  Scan();
  const TXDRFileItem* movie = Found.Named("MVI_0001.MOV");
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(Content(*movie), data);
  EXPECT_NE(Found.Named("ROOT.BIN"), nullptr);
  // The FAT16 root is listed first, under cluster number 1.
  EXPECT_EQ(Disk.DirClusters().front()->Cluster, 1u) << "the root directory";
}

// Four traps in one folder. A.BIN's chain goes 50, 51, 52 and back to 50. BACK points at cluster
// 2, and FAR at a cluster with high word 0x0FFF, far past the table. LOOP's own chain points at
// itself. The scan must still return.
TEST_F(FatDiskTest, HostileVolumesEndCleanly) {
  FatBuilder card = Fat32Card();
  const uint32_t dir = card.AddFolder("LOOP");
  card.AddFile("LOOP/A.BIN", NoiseBytes(20000, 13), {50, 51, 52, 53, 54});
  card.SetFatEntry(52, 50);  // the chain comes back on itself
  // A folder that points at its own ancestry, and one far beyond the table.
  uint8_t back[32] = {'B', 'A', 'C', 'K', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x10};
  back[26] = 2;
  card.AddRawRecord("LOOP", back);
  uint8_t far[32] = {'F', 'A', 'R', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x10};
  far[20] = 0xFF, far[21] = 0x0F;
  card.AddRawRecord("LOOP", far);
  card.SetFatEntry(dir, dir);  // and the folder's own chain loops
  ASSERT_TRUE(Open(card));
  Scan();
  // A.BIN's 20000 bytes need five clusters, but the loop yields only three distinct ones, so the
  // file is dropped rather than announced short.
  EXPECT_EQ(Found.Named("A.BIN"), nullptr) << "a looping chain ends too early";
}

// The entry of that name as the directory walk read it, or null.
const TXFileSystemEntry* EntryNamed(const TXDRFATDisk& disk, const std::string& name) {
  // Searches every directory object the walk kept, so it also finds entries that were never
  // announced as files.
  for (const auto& object : disk.DirClusters())
    for (const auto& e : object->Entries)
      if (e->Name == name) return e.get();
  return nullptr;
}

// Writes a raw 32-byte short entry into the root. Attribute 0x20 marks a plain file. Byte 20 takes
// bits 16 to 23 of the cluster and bytes 26 to 27 the low word. The size is copied into bytes 28
// to 31.
void PutFileRecord(FatBuilder& card, const char* name11, uint32_t cluster, uint32_t size) {
  uint8_t rec[32] = {};
  std::memcpy(rec, name11, 11);
  rec[11] = 0x20;
  rec[20] = static_cast<uint8_t>(cluster >> 16);
  rec[26] = static_cast<uint8_t>(cluster), rec[27] = static_cast<uint8_t>(cluster >> 8);
  std::memcpy(rec + 28, &size, 4);
  card.AddRawRecord("", rec);
}

// A.BIN holds 30, 31 and 32 first. SAME starts on 30, and INTO goes 40 then 31, so both reach
// clusters an earlier live file holds and are dropped as cross-linked. LOOP.BIN's chain 50, 51, 50
// is dropped but is not a cross-link. D.BIN, later in the folder, is still found whole.
TEST_F(FatDiskTest, ALiveChainEndsWhereAnEarlierLiveFileHoldsTheCluster) {
  FatBuilder card = Fat32Card();
  const std::vector<uint8_t> a = NoiseBytes(3 * 4096, 21);
  card.AddFile("A.BIN", a, {30, 31, 32});
  PutFileRecord(card, "SAME    BIN", 30, 3 * 4096);   // the very same chain
  PutFileRecord(card, "INTO    BIN", 40, 3 * 4096);   // runs into A's middle
  card.SetFatEntry(40, 31);
  card.AddFile("LOOP.BIN", NoiseBytes(3 * 4096, 22), {50, 51, 52});
  card.SetFatEntry(51, 50);
  const std::vector<uint8_t> d = NoiseBytes(5000, 23);
  card.AddFile("D.BIN", d, {60, 61});
  ASSERT_TRUE(Open(card));
  Scan();

  const TXDRFileItem* first = Found.Named("A.BIN");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Content(*first), a);
  const TXDRFileItem* after = Found.Named("D.BIN");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(Content(*after), d);
  for (const char* name : {"SAME.BIN", "INTO.BIN", "LOOP.BIN"}) {
    EXPECT_EQ(Found.Named(name), nullptr) << name;
    const TXFileSystemEntry* e = EntryNamed(Disk, name);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->IsCrossLinked(), std::string(name) != "LOOP.BIN") << name << ": a loop of its own is no cross-link";
  }
}

// Three thousand entries share one chain. Only the first, FIRST.BIN, becomes a file, and the last
// entry is flagged as cross-linked.
TEST_F(FatDiskTest, ThousandsOfEntriesSharingOneChainMakeOneFile) {
  FatBuilder card = HostileFat::SharedChain(2 << 20, 3000);
  ASSERT_TRUE(Open(card));
  Scan();
  ASSERT_EQ(Found.Items.size(), 1u);
  EXPECT_EQ(Found.Items[0]->Name, "FIRST.BIN");
  EXPECT_LT(Found.Items[0]->Extents.Total(), 2 << 20);
  const TXFileSystemEntry* last = EntryNamed(Disk, "S0002999.BIN");
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->IsCrossLinked());
}

// The flood's deleted entries each point into free space. The totals are capped at four times the
// 2 MiB card. For pieces, 2097152 / 512 / 2 = 2048, plus 400 + 1, gives 2449, times four: 9796.
TEST_F(FatDiskTest, DeletedEntriesClaimNoMoreThanTheFreeSpaceCanHold) {
  const int64_t size = 2 << 20;
  FatBuilder card = HostileFat::LostFolderFlood(size, 400);
  ASSERT_TRUE(Open(card));
  Scan();
  int64_t bytes = 0;
  size_t pieces = 0;
  for (const auto& f : Found.Items) {
    bytes += f->Extents.Total();
    pieces += f->Extents.Count();
  }
  // Each flood entry alone would fit: a few of them are still announced.
  EXPECT_GT(Found.Items.size(), 2u);
  EXPECT_LE(bytes, 4 * size) << Found.Items.size() << " files";
  EXPECT_LE(pieces, 4 * (size / 512 / 2 + 400 + 1));
  const TXDRFileItem* real = Found.Named("!REAL.BIN");
  ASSERT_NE(real, nullptr) << "an ordinary file behind the flood";
  EXPECT_TRUE(real->Extents.Equals(TXBlocks{{card.ClusterOffset(HostileFat::RealCluster(card)), 300}}));
}

// Each case patches the boot sector of a good FAT32 card at a standard offset. Offset 54 is the
// FAT12/16 type text, 82 the FAT32 type text, 11 bytes per sector, 13 sectors per cluster, and 36
// the FAT32 table size. Open must fail, and both phases must then announce nothing.
TEST_F(FatDiskTest, OnlyUsableFat16AndFat32VolumesOpen) {
  struct Case {
    const char* what;
    int at;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"FAT12", 54, {'F', 'A', 'T', '1', '2', ' ', ' ', ' '}},
      {"zero bytes per sector", 11, {0, 0}},
      {"zero sectors per cluster", 13, {0}},
      {"FAT size beyond the card", 36, {0xFF, 0xFF, 0xFF, 0x0F}},
      {"no type text", 82, {'N', 'O', 'P', 'E'}},
  };
  for (const Case& c : cases) {
    FatBuilder card = Fat32Card();
    // Blanks the FAT32 type text at 82, so only the "FAT12" text at 54 names the type.
    if (c.at == 54) card.Patch(82, std::vector<uint8_t>(8, ' '));
    card.Patch(c.at, c.bytes);
    WriteFileBytes(Dir / "bad.bin", card.Bytes());
    TXFileDiskIO source;
    ASSERT_TRUE(source.Open(Dir / "bad.bin", kModeRead));
    TXDRFATDisk disk;
    EXPECT_FALSE(disk.Open(source)) << c.what;
    FoundFiles found;
    TXBlocks known;
    disk.RecoverEntries(known, found.Worker.get());
    disk.RecoverLostEntries(found.Worker.get());
    EXPECT_TRUE(found.Items.empty()) << c.what;
  }
}

// Cancelling before the scan must stop both phases before any file is announced.
TEST_F(FatDiskTest, AStoppedWorkerEndsBothPhases) {
  FatBuilder card = Fat32Card();
  card.AddFile("A.BIN", NoiseBytes(100, 14));
  ASSERT_TRUE(Open(card));
  Found.Worker->Cancel();
  Scan();
  EXPECT_TRUE(Found.Items.empty());
}

}  // namespace
