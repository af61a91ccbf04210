/*
 * Tests FAT boot-sector parsing, cluster-table reading and directory-record judgements. Hand-built
 * boot sectors are checked for type detection and geometry offsets. Impossible or oversized
 * geometries must be refused, and cluster counts are clamped by the FAT's size and the source's
 * size. Images from a builder, or hand-packed, are loaded by TXFAT, which is given the image's
 * boot sector before Load, and their entries are decoded for FAT12, FAT16 and FAT32. Single
 * 32-byte records are then checked for validity, kind, name, first cluster and dates.
 */
#include "recovery/disk/fat.h"

#include <gtest/gtest.h>

#include <cstring>

#include "recovery/disk/fat_record.h"
#include "tests/fixtures/fat_builder.h"

namespace {

struct Boot {
  uint8_t b[512] = {};
  // Writes little-endian. Set32 is built from two Set16 calls, low word first.
  Boot& Set16(int at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    return *this;
  }
  Boot& Set32(int at, uint32_t v) { return Set16(at, v & 0xFFFF).Set16(at + 2, v >> 16); }
  // Copies the text without its terminating NUL, as boot-sector type texts are space padded.
  Boot& Text(int at, const char* s) {
    std::memcpy(b + at, s, std::strlen(s));
    return *this;
  }
};

// The FAT16 layout of a 64 MiB card with 2 KiB clusters.
Boot Fat16Boot() {
  Boot boot;
  // The fields are: 512 bytes per sector, 1 reserved sector, 512 root entries, 200 sectors per
  // FAT, and 131072 total sectors (64 MiB).
  boot.Set16(11, 512).Set16(14, 1).Set16(17, 512).Set16(22, 200).Set32(32, 131072).Text(54, "FAT16   ");
  // 4 sectors per cluster, so each cluster is 2048 bytes.
  boot.b[13] = 4;
  // Two FAT copies.
  boot.b[16] = 2;
  return boot;
}

TEST(FatBootSector, TypeComesFromTheTypeTextsOnly) {
  struct Case {
    int at;
    const char* text;
    uint8_t type;
  };
  const Case cases[] = {{54, "FAT16   ", ftFAT16}, {54, "FAT12   ", ftFAT12}, {82, "FAT32   ", ftFAT32},
                        {54, "FAT     ", ftNone},  {82, "FAT16   ", ftNone},  {3, "EXFAT   ", ftNone}};
  for (const Case& c : cases) {
    Boot boot;
    boot.Text(c.at, c.text);
    EXPECT_EQ(FatTypeOfBootSector(boot.b), c.type) << c.text << " at " << c.at;
  }
}

TEST(FatBootSector, Fat16Geometry) {
  const TXFatGeometry g = FatGeometryOf(Fat16Boot().b, ftFAT16);
  EXPECT_EQ(g.ClusterSize, 2048);
  EXPECT_EQ(g.FatOffset(0), 512);
  // The second FAT follows the first, which is 200 sectors × 512 = 102400 bytes long.
  EXPECT_EQ(g.FatOffset(1), 512 + 102400);
  // The root starts after one reserved sector and two FATs: 512 + 2 × 102400 = 205312.
  EXPECT_EQ(g.RootOffset, 205312);
  // The root holds 512 entries of 32 bytes, which is 16384 bytes, so data starts at 221696, where
  // cluster 2 begins.
  EXPECT_EQ(g.DataStart, 221696);
  EXPECT_EQ(g.ClusterOffset(2), 221696);
  EXPECT_EQ(g.ClusterOffset(3), 223744);
  // This is 32768 clusters of sectors, minus 108 whole clusters before the data, plus the two
  // reserved cluster numbers.
  EXPECT_EQ(g.ClusterCount, 131072u / 4 - 221696u / 2048 + 2);
  EXPECT_TRUE(IsUsableGeometry(g, ftFAT16, 64 << 20));
}

TEST(FatBootSector, Fat32DataFollowsTheFats) {
  Boot boot;
  boot.Set16(11, 512).Set16(14, 32).Set32(36, 1000).Set32(32, 4000000).Text(82, "FAT32   ");
  boot.b[13] = 8;
  boot.b[16] = 2;
  const TXFatGeometry g = FatGeometryOf(boot.b, ftFAT32);
  // 32 reserved sectors plus two FATs of 1000 sectors, at 512 bytes a sector, gives 1040384.
  EXPECT_EQ(g.DataStart, 32 * 512 + 2 * 1000 * 512);
  EXPECT_EQ(g.RootOffset, g.DataStart);
  // Cluster offsets above 4 GiB stay exact.
  EXPECT_EQ(g.ClusterOffset(2000000), g.DataStart + int64_t{1999998} * 4096);
}

TEST(FatBootSector, ImpossibleGeometriesAreRefused) {
  struct Case {
    const char* what;
    int at, width;
    uint32_t value;
  };
  const Case cases[] = {{"zero bytes per sector", 11, 2, 0},   {"odd bytes per sector", 11, 2, 768},
                        {"huge sectors", 11, 2, 8192},          {"zero per cluster", 13, 1, 0},
                        {"three per cluster", 13, 1, 3},        {"no FAT", 16, 1, 0},
                        {"empty FAT", 22, 2, 0},                {"data beyond source", 14, 2, 60000}};
  for (const Case& c : cases) {
    Boot boot = Fat16Boot();
    if (c.width == 1) boot.b[c.at] = static_cast<uint8_t>(c.value);
    else boot.Set16(c.at, c.value);
    EXPECT_FALSE(IsUsableGeometry(FatGeometryOf(boot.b, ftFAT16), ftFAT16, 16 << 20)) << c.what;
  }
}

TEST(FatBootSector, AFatFarLargerThanItsClustersIsDamage) {
  // 512-byte clusters over 2 TB of sectors with an 8 GiB FAT: it would pass every
  // other check on a large card and build a table of a gigabyte.
  Boot boot;
  // 0xFFFFFFFF sectors at one sector per cluster, with a FAT of 0x01000000 sectors, which is 8
  // GiB.
  boot.Set16(11, 512).Set16(14, 32).Set32(32, 0xFFFFFFFF).Set32(36, 0x01000000).Text(82, "FAT32   ");
  boot.b[13] = 1;
  boot.b[16] = 2;
  const TXFatGeometry g = FatGeometryOf(boot.b, ftFAT32);
  EXPECT_FALSE(IsUsableGeometry(g, ftFAT32, int64_t{64} << 30));
  // With an effectively unlimited source, the count is held to the FAT32 maximum.
  EXPECT_EQ(BoundedClusterCount(g, ftFAT32, int64_t{1} << 50), MaxClusterCount(ftFAT32));
  // A FAT sized for its clusters, as formatters write it, passes.
  boot.Set32(32, 67108864).Set32(36, 524288);  // 32 GiB, 512-byte clusters
  EXPECT_TRUE(IsUsableGeometry(FatGeometryOf(boot.b, ftFAT32), ftFAT32, int64_t{32} << 30));
}

TEST(FatBootSector, TheClusterCountIsBoundedByTheFatAndTheSource) {
  Boot boot = Fat16Boot();
  boot.Set32(32, 0xFFFFFFF0);  // claims far more sectors than there are
  const TXFatGeometry g = FatGeometryOf(boot.b, ftFAT16);
  // 200 sectors of FAT are 102400 bytes. At 2 bytes an entry, that is 51200 entries, far below
  // what the sector count claims.
  EXPECT_EQ(BoundedClusterCount(g, ftFAT16, int64_t{1} << 40), 102400u / 2) << "FAT entries";
  // Ten whole clusters past the data start, plus the two reserved numbers, make 12. The trailing
  // 100 bytes do not make a cluster.
  EXPECT_EQ(BoundedClusterCount(g, ftFAT16, 221696 + 10 * 2048 + 100), 12u) << "source size";
}

TEST(Fat, Fat16ClusterTable) {
  FatBuilder::Options o;
  o.FatBits = 16;
  o.SizeBytes = 16 << 20;
  o.SectorsPerCluster = 4;
  FatBuilder fat(o);
  // In FAT16, 0xFFF7 marks a bad cluster. Both 0xFFFF and 0xFFF8 end a chain, and 0x0123 links to
  // the next cluster.
  fat.SetFatEntry(5, 0xFFF7);
  fat.SetFatEntry(6, 0xFFFF);
  fat.SetFatEntry(7, 0x0123);
  fat.SetFatEntry(8, 0xFFF8);
  TXMemoryStream source(fat.Bytes());
  TXFAT reader;
  // The reader is given the image's first 512 bytes as its boot sector before Load.
  std::memcpy(reader.BootSector.data(), fat.Bytes().data(), 512);
  reader.Load(&source, TXDiskInfoRecord{});
  EXPECT_EQ(reader.FatType(), ftFAT16);
  EXPECT_EQ(reader.ClusterCount(), fat.ClusterCount());
  // Cluster numbers 0 and 1 are not data clusters and report clStart.
  EXPECT_EQ(reader.GetClusterState(0), clStart);
  EXPECT_EQ(reader.GetClusterState(1), clStart);
  EXPECT_EQ(reader.GetClusterState(5), clBad);
  EXPECT_EQ(reader.GetClusterState(6), clLast);
  EXPECT_EQ(reader.GetClusterState(8), clLast);
  EXPECT_EQ(reader.GetCluster(7).State, clNext);
  EXPECT_EQ(reader.GetCluster(7).Next, 0x0123u);
  EXPECT_EQ(reader.GetNextCluster(7), 0x0123u);
  EXPECT_EQ(reader.GetNextCluster(6), 0u);
  EXPECT_EQ(reader.GetClusterState(9), clAvailable);
  // A number past the table reads as available with no successor, and no lookup is made outside
  // the table.
  EXPECT_EQ(reader.GetClusterState(1u << 30), clAvailable) << "beyond the table";
  EXPECT_EQ(reader.GetNextCluster(1u << 30), 0u);
}

TEST(Fat, Fat32ValuesAreWhole32BitNumbers) {
  FatBuilder fat(FatBuilder::Options{});
  fat.SetFatEntry(10, 11);
  fat.SetFatEntry(11, 12);
  fat.SetFatEntry(12, 13);
  fat.SetFatEntry(13, 0x0FFFFFFF);
  fat.SetFatEntry(14, 0x0FFFFFF7);
  fat.SetFatEntry(15, 0xFFFFFFFF);  // top bits set: not an end marker, a cluster beyond the table
  TXMemoryStream source(fat.Bytes());
  TXFAT reader;
  std::memcpy(reader.BootSector.data(), fat.Bytes().data(), 512);
  reader.Load(&source, TXDiskInfoRecord{});
  EXPECT_EQ(reader.FatType(), ftFAT32);
  // Searching from 10 skips 11 to 13 (a chain), 14 (bad) and 15 (in use), and stops at 16.
  EXPECT_EQ(reader.GetNextAvailableCluster(10), 16u) << "11-13 in use, 14 bad, 15 in use";
  EXPECT_EQ(reader.GetClusterState(14), clBad);
  EXPECT_EQ(reader.GetClusterState(15), clNext);
  // 0xFFFFFFFF is kept as a whole 32-bit next value. Following it lands past the table, which
  // gives 0.
  EXPECT_EQ(reader.GetNextCluster(15), 0xFFFFFFFFu);
  EXPECT_EQ(reader.GetNextCluster(0xFFFFFFFFu), 0u);
  // Marking 16 as clAvailableFolder takes it out of the free search.
  reader.SetClusterState(16, clAvailableFolder);
  EXPECT_EQ(reader.GetNextAvailableCluster(10), 17u);
  // Searching from the last cluster finds nothing and returns 0.
  EXPECT_EQ(reader.GetNextAvailableCluster(reader.ClusterCount() - 1), 0u);
  reader.Clear();
  EXPECT_EQ(reader.FatType(), ftNone);
  EXPECT_EQ(reader.ClusterCount(), 0u);
}

TEST(Fat, Fat12EntriesArePackedTwoPerThreeBytes) {
  Boot boot = Fat16Boot();
  std::memcpy(boot.b + 54, "FAT12   ", 8);
  // Two sectors per FAT keep the FAT12 table small on this 1 MiB image.
  boot.Set16(22, 2);
  std::vector<uint8_t> image(1 << 20, 0);
  std::memcpy(image.data(), boot.b, 512);
  // Entries 2 = 0x003, 3 = 0xFFF, 4 = 0xFF7, 5 = 0x123.
  const uint8_t fat[] = {0xF8, 0xFF, 0xFF, 0x03, 0xF0, 0xFF, 0xF7, 0x3F, 0x12};
  std::memcpy(image.data() + 512, fat, sizeof fat);
  TXMemoryStream source(image);
  TXFAT reader;
  std::memcpy(reader.BootSector.data(), boot.b, 512);
  reader.Load(&source, TXDiskInfoRecord{});
  ASSERT_EQ(reader.FatType(), ftFAT12);
  EXPECT_EQ(reader.GetNextCluster(2), 3u);
  EXPECT_EQ(reader.GetClusterState(3), clLast);
  EXPECT_EQ(reader.GetClusterState(4), clBad);
  EXPECT_EQ(reader.GetNextCluster(5), 0x123u);
}

// A 32-byte record from its parts.
struct Record {
  uint8_t r[32] = {};
  // The name fills bytes 0 to 10, byte 11 holds the attributes, and the little-endian size sits at
  // bytes 28 to 31.
  explicit Record(const char* name11, uint8_t attributes = 0x20, uint32_t size = 5000) {
    std::memcpy(r, name11, 11);
    r[11] = attributes;
    r[28] = static_cast<uint8_t>(size);
    r[29] = static_cast<uint8_t>(size >> 8);
    r[30] = static_cast<uint8_t>(size >> 16);
    r[31] = static_cast<uint8_t>(size >> 24);
  }
};

TEST(FatRecord, Judgements) {
  struct Case {
    const char* what;
    Record rec;
    bool valid, file, folder, deleted;
  };
  Record deleted("\xE5" "MG_0001JPG", 0x20, 5000);
  Record lfn("\x41" "a\0b\0c\0d\0e\0", 0x0F, 0);
  Record lfnBad = lfn;
  // Byte 26 is the first-cluster field, which must stay zero in a long-name record.
  lfnBad.r[26] = 1;
  Record tenths("IMG_0001JPG");
  tenths.r[13] = 200;
  const Case cases[] = {
      {"live file", Record("IMG_0001JPG"), true, true, false, false},
      {"deleted file", deleted, true, true, false, true},
      {"deleted, empty", Record("\xE5" "MG_0001JPG", 0x20, 0), true, false, false, true},
      {"lower case", Record("img_0001JPG"), false, false, false, false},
      {"folder", Record("DCIM       ", 0x10, 0), true, false, true, false},
      {"folder with odd size", Record("DCIM       ", 0x10, 100), false, false, true, false},
      {"volume label", Record("EOS_DIGITAL", 0x08, 0), true, false, false, false},
      {"dot", Record(".          ", 0x10, 0), true, false, false, false},
      {"dot dot", Record("..         ", 0x10, 0), true, false, false, false},
      {"dot with size", Record(".          ", 0x10, 5), false, false, false, false},
      {"long name part", lfn, true, false, false, false},
      {"long name with cluster", lfnBad, false, false, false, false},
      {"attributes too high", Record("IMG_0001JPG", 0x40), false, true, false, false},
      {"tenths too high", tenths, false, true, false, false},
      {"end marker", Record("\0\0\0\0\0\0\0\0\0\0\0", 0, 0), true, false, false, false},
      {"dirty end marker", Record("\0\0\0\0\0\0\0\0\0\0\0", 0, 7), false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidRecord(c.rec.r), c.valid) << c.what;
    EXPECT_EQ(IsFileRecord(c.rec.r), c.file) << c.what;
    EXPECT_EQ(IsFolderRecord(c.rec.r), c.folder) << c.what;
    EXPECT_EQ(IsDeletedRecord(c.rec.r), c.deleted) << c.what;
  }
}

TEST(FatRecord, NamesClustersAndDates) {
  Record r("\xE5" "MG_0001JPG");
  // The high word of the first cluster is at bytes 20 and 21. The low word is at bytes 26 and 27.
  r.r[20] = 0x01;  // high word
  r.r[26] = 0x34;
  r.r[27] = 0x12;
  // Created 2021-03-04 05:06:08, written 2022-12-31 23:59:58, accessed 2023-01-02.
  const uint16_t cdate = (41 << 9) | (3 << 5) | 4, ctime = (5 << 11) | (6 << 5) | 4;
  const uint16_t wdate = (42 << 9) | (12 << 5) | 31, wtime = (23 << 11) | (59 << 5) | 29;
  const uint16_t adate = (43 << 9) | (1 << 5) | 2;
  auto put = [&](int at, uint16_t v) {
    r.r[at] = static_cast<uint8_t>(v);
    r.r[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put(14, ctime), put(16, cdate), put(18, adate), put(22, wtime), put(24, wdate);
  // A deleted record's 0xE5 first byte is shown as '!'.
  EXPECT_EQ(EntryNameOf(r.r), "!MG_0001.JPG");
  // The dot is written even when the extension is blank.
  EXPECT_EQ(EntryNameOf(Record("README     ").r), "README.");
  // With the high word taken: (0x0001 << 16) | 0x1234 = 0x11234. Without it, only 0x1234.
  EXPECT_EQ(FirstClusterOf(r.r, true), 0x11234u);
  EXPECT_EQ(FirstClusterOf(r.r, false), 0x1234u);
  const TXRecordDates d = DatesOf(r.r);
  EXPECT_EQ(d.Created, *TXDateTime::FromCivil(2021, 3, 4, 5, 6, 8));
  EXPECT_EQ(d.Modified, *TXDateTime::FromCivil(2022, 12, 31, 23, 59, 58));
  EXPECT_EQ(d.Accessed, *TXDateTime::FromCivil(2023, 1, 2));
  put(16, (41 << 9) | (13 << 5) | 4);  // month 13
  // An impossible month gives a zero date, not a wrapped one.
  EXPECT_TRUE(DatesOf(r.r).Created.IsZero());
}

}  // namespace
