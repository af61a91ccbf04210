// Writes the seed corpora of the fuzz targets from the fixture builders:
//   make_fuzz_corpus DIR   (DIR/<target>/<seed>)
// Seeds stay small so that the repository holds them and the fuzzers run fast.
#include <filesystem>
#include <string>
#include <vector>

#include "recovery/disk/disk_info.h"
#include "tests/fixtures/exfat_builder.h"
#include "tests/fixtures/fat_builder.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/hostile_fat.h"
#include "tests/fixtures/image_layout.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/mrw_builder.h"
#include "tests/fixtures/camera_files.h"
#include "tests/fixtures/heif_builder.h"
#include "tests/fixtures/quicktime_builder.h"
#include "tests/fixtures/riff_builder.h"
#include "tests/fixtures/tiff_builder.h"

namespace fs = std::filesystem;

namespace {

// Output folder, set from argv[1] in main before the first Seed call.
fs::path Root;

// Each target gets its own subfolder under Root, created on first use, holding one file per seed
// named by `name`.
void Seed(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(Root / target);
  WriteFileBytes(Root / target / name, bytes);
}

std::vector<uint8_t> SmallJpeg(uint32_t seed) { return BuildJpeg({.Width = 16, .Height = 16, .Quality = 50, .Seed = seed}); }

// A 64 KiB FAT32 card of 512-byte clusters with one of each thing the scan meets.
FatBuilder SmallFat32() {
  FatBuilder::Options o;
  o.FatBits = 32;
  o.SizeBytes = 40 << 10;
  o.SectorsPerCluster = 1;
  FatBuilder card(o);
  card.AddFolder("DCIM");
  card.AddFile("DCIM/IMG_0001.JPG", SmallJpeg(1));
  card.AddFile("NOTE.TXT", NoiseBytes(700, 2));
  // 1300 bytes need three 512-byte clusters (1024 < 1300 ≤ 1536), so three cluster numbers are
  // given, out of order, which makes the chain fragmented and makes it run back from 60 to 58.
  card.AddFile("SPLIT.BIN", NoiseBytes(1300, 3), {60, 58, 59});
  card.AddFolder("OLD");
  card.AddFile("OLD/GONE.JPG", SmallJpeg(4));
  card.AddFile("DEL.BIN", NoiseBytes(1500, 5));
  // Deletions come after all adds, and OLD is deleted while GONE.JPG is inside it, giving a
  // deleted folder that holds a file.
  card.Delete("DEL.BIN");
  card.Delete("OLD");
  return card;
}

FatBuilder SmallFat16() {
  FatBuilder::Options o;
  o.FatBits = 16;
  o.SizeBytes = 48 << 10;
  o.SectorsPerCluster = 1;
  // FAT16 keeps its root folder in a fixed area, here sized for 32 entries.
  o.RootEntries = 32;
  FatBuilder card(o);
  card.AddFolder("DCIM");
  card.AddFile("DCIM/MVI_0001.AVI", BuildRiff("AVI ", 900));
  card.AddFile("A.JPG", SmallJpeg(6));
  card.Delete("A.JPG");
  return card;
}

// Long names: a live folder and file, a deleted file and a deleted folder,
// one name long enough to take three records.
FatBuilder SmallLongNames() {
  FatBuilder::Options o;
  o.FatBits = 32;
  o.SizeBytes = 40 << 10;
  o.SectorsPerCluster = 1;
  FatBuilder card(o);
  // Each long name is set before adding the item with the matching short name, the order kept for
  // every item here.
  card.AddLongName("DCIM", u"Camera roll");
  card.AddFolder("DCIM");
  // This name is 35 characters and a long-name record holds 13 UTF-16 units, so it needs three
  // records (26 < 35 ≤ 39).
  card.AddLongName("DCIM/FAMILY~1.JPG", u"Family holiday 2024 - beach (1).jpg");
  card.AddFile("DCIM/FAMILY~1.JPG", SmallJpeg(7));
  // The emoji lies outside the Basic Multilingual Plane, so it takes a surrogate pair of two
  // UTF-16 units.
  card.AddLongName("_PARTY~1.MP3", u"\U0001F389 party.mp3");
  card.AddFile("_PARTY~1.MP3", NoiseBytes(900, 8));
  card.AddLongName("DELETE~1.MP3", u"deleted file.mp3");
  card.AddFile("DELETE~1.MP3", NoiseBytes(1100, 9));
  card.AddLongName("OLDSTU~1", u"Old stuff");
  card.AddFolder("OLDSTU~1");
  card.AddLongName("OLDSTU~1/GONE~1.MP3", u"gone file.mp3");
  card.AddFile("OLDSTU~1/GONE~1.MP3", NoiseBytes(800, 10));
  card.Delete("DELETE~1.MP3");
  card.Delete("OLDSTU~1");
  return card;
}

// A small exFAT card of 512-byte clusters: folders, long and non-ASCII names,
// a fragmented file, deleted files and a deleted folder.
std::vector<uint8_t> SmallExfat(bool loops) {
  ExfatBuilder::Options o;
  o.SizeBytes = 60 << 10;
  o.SectorsPerCluster = 1;
  ExfatBuilder card(o);
  card.AddFolder("DCIM");
  card.AddFile("DCIM/Holiday at the beach \xC3\xBC.jpg", SmallJpeg(14));
  card.AddFile("note.txt", NoiseBytes(700, 15));
  // split.bin's three clusters (1300 bytes at 512 per cluster) are numbered from the value
  // NextFree gave before it was added. They are listed out of order, so the chain jumps back from
  // free+4 to free+2.
  const uint32_t free = card.NextFree();
  card.AddFile("split.bin", NoiseBytes(1300, 16), {free + 4, free + 2, free + 3});
  card.AddFolder("Old");
  card.AddFile("Old/gone.jpg", SmallJpeg(17));
  card.AddFile("deleted.bin", NoiseBytes(1500, 18));
  card.Delete("deleted.bin");
  card.Delete("Old");
  if (loops) {
    // For the chain_loop seed, free+3, last in split.bin's list, is pointed back at free+4, first
    // in it, so following the chain cycles through the three clusters.
    card.SetFatEntry(free + 3, free + 4);
    card.AddFolder("DCIM/loop");
  }
  return card.Bytes();
}

// The copy, taken by value, gets one extra leading byte, which tiff_fuzz reads as its format
// selector.
std::vector<uint8_t> Prefixed(uint8_t first, std::vector<uint8_t> bytes) {
  bytes.insert(bytes.begin(), first);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // Anything but exactly one argument writes nothing and exits with 2.
  if (argc != 2) return 2;
  Root = argv[1];

  // Built once and reused: as a FAT seed here, as the head of the trailer image and as a deep-scan
  // seed.
  const std::vector<uint8_t> fat32 = SmallFat32().Bytes();
  Seed("fat_scan_fuzz", "fat32", fat32);
  Seed("fat_scan_fuzz", "fat16", SmallFat16().Bytes());
  Seed("fat_scan_fuzz", "long_names", SmallLongNames().Bytes());
  Seed("fat_scan_fuzz", "shared_chain", HostileFat::SharedChain(40 << 10, 30).Bytes());
  Seed("fat_scan_fuzz", "lost_flood", HostileFat::LostFolderFlood(40 << 10, 30).Bytes());

  Seed("exfat_scan_fuzz", "card", SmallExfat(false));
  Seed("exfat_scan_fuzz", "chain_loop", SmallExfat(true));

  Seed("jpeg_fuzz", "jfif", SmallJpeg(7));
  Seed("jpeg_fuzz", "exif", BuildJpeg({.Width = 16, .Height = 8, .Header = TestJpegHeader::App1Exif}));
  Seed("jpeg_fuzz", "progressive", BuildJpeg({.Width = 24, .Height = 16, .Progressive = true}));
  Seed("jpeg_fuzz", "grey_noapp", BuildJpeg({.Width = 8, .Height = 8, .Header = TestJpegHeader::NoApp, .Grayscale = true}));
  std::vector<uint8_t> cut = SmallJpeg(8);
  TruncateJpegEntropy(cut, 20);
  // TruncateJpegEntropy shortens the picture's entropy data, giving the end search a picture cut
  // short.
  Seed("jpeg_fuzz", "no_end", cut);

  // The first byte picks one of the TIFF-based formats.
  for (uint8_t pick = 0; pick < 3; ++pick) {
    TestCameraTiff t;
    t.Make = pick == 0 ? "Canon" : pick == 1 ? "NIKON CORPORATION" : "";
    t.Model = "Model";
    t.Preview = SmallJpeg(9 + pick);
    t.RawLength = 512;
    t.Order = pick == 1 ? TestTiffOrder::Big : TestTiffOrder::Little;
    t.Dng = pick == 2;
    Seed("tiff_fuzz", "camera" + std::to_string(pick), Prefixed(pick, BuildCameraTiff(t)));
  }

  Seed("quicktime_fuzz", "mov", Concat({FtypAtom("qt  ", 0, {"qt  "}), Atom("wide", 8), Atom("mdat", 300), Atom("moov", 120)}));
  Seed("quicktime_fuzz", "mp4", Concat({FtypAtom("isom", 512, {"isom", "mp41"}), Atom("moov", 100), Atom("mdat", 200, true)}));
  Seed("iso_media_fuzz", "mp4", Concat({FtypAtom("isom", 512, {"isom", "mp41"}), Atom("moov", 100), Atom("mdat", 200)}));
  Seed("iso_media_fuzz", "moov_first", Concat({Atom("moov", 128), Atom("free", 16), Atom("mdat", 208)}));
  Seed("iso_media_fuzz", "cr3", BuildCr3({.ThumbnailWidth = 64, .ThumbnailHeight = 48, .PreviewWidth = 64,
                                          .PreviewHeight = 48, .RawLength = 300}));
  if (CanEncodeHeif()) Seed("iso_media_fuzz", "heic", BuildHeif({.Width = 64, .Height = 48, .ThumbnailSide = 32}));
  // Box sizes at the extremes: a free box just below the largest int64 value and a skip box of
  // size 0.
  Seed("iso_media_fuzz", "hostile_sizes",
       Concat({FtypAtom("isom", 0, {"mp41"}), Atom("moov", 48), Atom("mdat", 48),
               AtomHeader("free", 0x7FFFFFFFFFFFFFF8u, true), AtomHeader("skip", 0)}));
  Seed("avi_fuzz", "avi", BuildRiff("AVI ", 400));
  Seed("mrw_fuzz", "mrw", BuildMrw({.Width = 16, .Height = 8}));
  Seed("raf_mts_fuzz", "raf", BuildRaf({.JpegWidth = 16, .JpegHeight = 16, .RawHeaderLength = 64, .RawLength = 256}));
  Seed("raf_mts_fuzz", "mts", BuildTransportStream(40));

  TXDiskInfoRecord info;
  info.VolumeName = "CARD";
  info.FileSystemName = "FAT32";
  info.SectorSize = 512;
  info.SectorsPerCluster = 1;
  info.ClusterSize = 512;
  // Size and TotalBytes describe the whole FAT32 card, while the image below holds only its first
  // 4096 bytes followed by the XML.
  info.TotalBytes = info.Size = static_cast<int64_t>(fat32.size());
  // The XML appended after 4096 bytes of the FAT32 card forms the disk-information trailer that
  // image_trailer_fuzz finds, writes out again and parses.
  std::vector<uint8_t> image(fat32.begin(), fat32.begin() + 4096);
  const std::string xml = info.DiskInfoToXml();
  image.insert(image.end(), xml.begin(), xml.end());
  Seed("image_trailer_fuzz", "trailer", image);

  Seed("deep_scan_fuzz", "fat32", fat32);
  // A raw seed without a file system, with each format placed at its own fixed offset inside the
  // 40960 bytes.
  ImageLayout raw(40 << 10, 12);
  raw.Place(1024, SmallJpeg(13)).Place(8192, BuildRiff("AVI ", 700)).Place(16384, BuildMrw({.Width = 16, .Height = 8}));
  raw.Place(30720, Concat({FtypAtom("qt  ", 0, {"qt  "}), Atom("mdat", 300), Atom("moov", 120)}));
  Seed("deep_scan_fuzz", "raw", raw.Bytes());
  return 0;
}
