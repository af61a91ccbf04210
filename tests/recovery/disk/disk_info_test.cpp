/*
 * Tests the disk-info record that a saved image carries as a trailer of tagged text. It covers the
 * exact text written and a round trip that also recomputes the derived sizes. It checks that
 * malformed text parses to zero or empty values, the default cluster size, and how cluster
 * geometry is taken from a boot sector for each file-system name. Parsing resets the record, so a
 * field absent from the text ends up empty, as RootPath shows.
 */
#include "recovery/disk/disk_info.h"

#include <gtest/gtest.h>

namespace {

TEST(DiskInfo, TrailerHasTheExactLayout) {
  TXDiskInfoRecord r;
  r.VolumeSerial = 0x1234ABCD;
  r.MaxComponentLength = 255;
  r.VolumeName = "CARD";
  r.FileSystemName = "FAT32";
  r.SectorSize = 512;
  r.ClusterSize = 4096;
  r.TotalClusters = 100;
  r.FreeClusters = 7;
  // The serial is written in decimal, and the tags sit between CR LF pairs after the opening tag
  // and before the closing one.
  EXPECT_EQ(r.DiskInfoToXml(),
            "<xml>\r\n<volume_serial>305441741</volume_serial><volume_max_length>255"
            "</volume_max_length><volume_name>CARD</volume_name><file_system>FAT32</file_system>"
            "<sector_size>512</sector_size><cluster_size>4096</cluster_size><total_clusters>100"
            "</total_clusters><free_clusters>7</free_clusters>\r\n</xml>");
}

TEST(DiskInfo, TrailerRoundTrips) {
  TXDiskInfoRecord r;
  r.VolumeSerial = 3000000000u;  // above the signed range
  r.MaxComponentLength = 255;
  // The name holds &, quotes and angle brackets, which must survive escaping in both directions.
  r.VolumeName = "Tom & \"Jerry's\" <cards>";
  r.FileSystemName = "exFAT";
  r.SectorSize = 4096;
  r.ClusterSize = 131072;
  r.TotalClusters = int64_t{5} << 33;  // needs 64 bits
  r.FreeClusters = int64_t{3} << 32;

  TXDiskInfoRecord back;
  back.RootPath = "stale";
  back.DiskInfoFromXml(r.DiskInfoToXml());
  EXPECT_EQ(back.RootPath, "");
  EXPECT_EQ(back.VolumeSerial, 3000000000u);
  EXPECT_EQ(back.MaxComponentLength, 255u);
  EXPECT_EQ(back.VolumeName, r.VolumeName);
  EXPECT_EQ(back.FileSystemName, "exFAT");
  EXPECT_EQ(back.SectorSize, 4096);
  EXPECT_EQ(back.ClusterSize, 131072);
  // These values are derived on read: 131072 / 4096 = 32 sectors per cluster, and total and free
  // bytes are clusters times 131072. Size equals TotalBytes.
  EXPECT_EQ(back.SectorsPerCluster, 32);
  EXPECT_EQ(back.TotalClusters, r.TotalClusters);
  EXPECT_EQ(back.FreeClusters, r.FreeClusters);
  EXPECT_EQ(back.TotalBytes, r.TotalClusters * 131072);
  EXPECT_EQ(back.Size, back.TotalBytes);
  EXPECT_EQ(back.FreeBytes, r.FreeClusters * 131072);
}

TEST(DiskInfo, MalformedTrailersReadAsUnknownValues) {
  struct Case {
    const char* text;
    uint32_t serial;
    int32_t sector;
    int64_t totalBytes;
    const char* name;
  };
  // Malformed values read as 0: "-5", "5x" and 2^32. A zero cluster size leaves TotalBytes 0
  // though the sector size parses, and 1048576 times the largest int64 overflows, so TotalBytes
  // stays 0. Only the first volume_name counts, entities decode once (so &amp;lt; becomes &lt;),
  // an unknown entity stays as written, and a closing tag before its opening one is skipped.
  const Case cases[] = {
      {"", 0, 0, 0, ""},
      {"<xml>\r\n<volume_serial>12", 0, 0, 0, ""},  // truncated
      {"<volume_serial>-5</volume_serial><sector_size>5x</sector_size>", 0, 0, 0, ""},
      {"<volume_serial>4294967296</volume_serial>", 0, 0, 0, ""},  // out of range
      {"<sector_size>512</sector_size><cluster_size>0</cluster_size>"
       "<total_clusters>99</total_clusters>",
       0, 512, 0, ""},
      // A product that overflows 64 bits must not wrap around.
      {"<cluster_size>1048576</cluster_size><total_clusters>9223372036854775807</total_clusters>",
       0, 0, 0, ""},
      {"<volume_name>a&amp;b&lt;</volume_name><volume_name>second</volume_name>", 0, 0, 0, "a&b<"},
      {"<volume_name>&amp;lt;&bogus;</volume_name>", 0, 0, 0, "&lt;&bogus;"},
      {"</volume_serial>7<volume_serial>8</volume_serial>", 8, 0, 0, ""},
  };
  for (const Case& c : cases) {
    TXDiskInfoRecord r;
    r.DiskInfoFromXml(c.text);
    EXPECT_EQ(r.VolumeSerial, c.serial) << c.text;
    EXPECT_EQ(r.SectorSize, c.sector) << c.text;
    EXPECT_EQ(r.TotalBytes, c.totalBytes) << c.text;
    EXPECT_EQ(r.VolumeName, c.name) << c.text;
  }
}

TEST(DiskInfo, ClusterSizeOrDefault) {
  TXDiskInfoRecord r;
  // With cluster size 0 the default of 1024 is used.
  EXPECT_EQ(r.ClusterSizeOrDefault(), 1024);
  r.ClusterSize = 32768;
  EXPECT_EQ(r.ClusterSizeOrDefault(), 32768);
}

TEST(DiskInfo, ClusterGeometryComesOnlyFromSaneBootSectors) {
  struct Case {
    const char* fs;
    uint16_t bps;
    uint8_t spc;
    uint8_t exShift[2];
    bool ok;
    int32_t wantBps, wantSpc;
  };
  // Non-exFAT names read bytes per sector little-endian from offsets 11-12 and sectors per cluster
  // from 13. exFAT reads two shifts at 108 and 109, so {9,6} gives 512 and 64. Rejected: 0 or 513
  // bytes per sector, 0 or 3 sectors per cluster, exFAT shifts {13,1} and {12,20}, and the name
  // ext4.
  const Case cases[] = {
      {"FAT32", 512, 8, {0, 0}, true, 512, 8},   {"FAT", 2048, 1, {0, 0}, true, 2048, 1},
      {"NTFS", 512, 16, {0, 0}, true, 512, 16},  {"FAT", 0, 8, {0, 0}, false, 0, 0},
      {"FAT", 512, 0, {0, 0}, false, 0, 0},      {"FAT", 512, 3, {0, 0}, false, 0, 0},
      {"FAT", 513, 8, {0, 0}, false, 0, 0},      {"exFAT", 0, 0, {9, 6}, true, 512, 64},
      {"exFAT", 0, 0, {13, 1}, false, 0, 0},     {"exFAT", 0, 0, {12, 20}, false, 0, 0},
      {"ext4", 512, 8, {0, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    uint8_t sector[512] = {};
    sector[11] = static_cast<uint8_t>(c.bps);
    sector[12] = static_cast<uint8_t>(c.bps >> 8);
    sector[13] = c.spc;
    sector[108] = c.exShift[0];
    sector[109] = c.exShift[1];
    int32_t bps = 0, spc = 0;
    EXPECT_EQ(ClusterGeometryOfBootSector(sector, c.fs, bps, spc), c.ok) << c.fs << " " << c.bps;
    if (c.ok) {
      EXPECT_EQ(bps, c.wantBps);
      EXPECT_EQ(spc, c.wantSpc);
    }
  }
}

}  // namespace
