// Writes the demo card: a FAT32 camera card image with live, deleted and
// orphaned photos, a raw file and a movie, followed by the disk-information
// trailer that card images carry.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/streams/file_stream.h"
#include "recovery/disk/disk_info.h"
#include "tests/fixtures/fat_builder.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/quicktime_builder.h"
#include "tests/fixtures/tiff_builder.h"

namespace {

constexpr int64_t kCardSize = 64 << 20;

std::vector<uint8_t> Photo(int width, int height, uint32_t seed) {
  return BuildJpeg({.Width = width, .Height = height, .Quality = 80, .Header = TestJpegHeader::App1Exif,
                    .ExifThumbnail = true, .Seed = seed});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-demo-card OUTPUT.bin\n");
    return 2;
  }
  FatBuilder::Options o;
  o.FatBits = 32;
  o.SizeBytes = kCardSize;
  o.SectorsPerCluster = 8;
  o.Label = "DEMO CARD";
  o.Serial = 0x4E2A1C07;
  FatBuilder card(o);
  card.AddFolder("DCIM");
  card.AddFolder("DCIM/100DEMO");
  for (int i = 1; i <= 6; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "DCIM/100DEMO/IMG_%04d.JPG", i);
    card.AddFile(name, Photo(640 + 160 * i, 480 + 120 * i, static_cast<uint32_t>(i)));
  }
  card.AddFile("DCIM/100DEMO/IMG_0007.CR2",
               BuildCameraTiff({.Make = "Canon", .Model = "Canon EOS 5D", .Preview = Photo(800, 600, 7),
                                .RawLength = 300000}));
  card.AddFile("DCIM/100DEMO/MVI_0008.MP4",
               Concat({FtypAtom("mp42", 0, {"mp42", "isom"}), Atom("moov", 4096), Atom("mdat", 400000)}));
  // A photo written around another file: its clusters are not contiguous.
  const std::vector<uint8_t> split = Photo(1024, 768, 9);
  const uint32_t start = card.ClusterCount() / 2;
  std::vector<uint32_t> clusters;
  for (int64_t n = 0; n * card.ClusterSize() < static_cast<int64_t>(split.size()); ++n)
    clusters.push_back(start + static_cast<uint32_t>(n) + (n >= 2 ? 3 : 0));
  card.AddFile("DCIM/100DEMO/IMG_0009.JPG", split, clusters);
  const uint32_t reused = card.AddFile("DCIM/100DEMO/IMG_0010.JPG", Photo(960, 720, 10));
  card.AddFolder("DCIM/101OLD");
  card.AddFile("DCIM/101OLD/IMG_0101.JPG", Photo(1024, 768, 101));
  card.AddFile("DCIM/101OLD/IMG_0102.JPG", Photo(1200, 900, 102));

  // What a camera leaves behind: deleted photos, a deleted folder, and photos
  // whose entries were overwritten long ago.
  card.Delete("DCIM/100DEMO/IMG_0002.JPG");
  card.Delete("DCIM/100DEMO/IMG_0005.JPG");
  card.Delete("DCIM/101OLD");
  // A deleted photo whose second cluster a later file took over.
  card.Delete("DCIM/100DEMO/IMG_0010.JPG");
  card.AddFile("DCIM/100DEMO/NOTES.TXT", std::vector<uint8_t>(3000, 'x'), {reused + 1});
  card.Patch(card.ClusterOffset(card.ClusterCount() - 3000), Photo(1600, 1200, 201));
  card.Patch(card.ClusterOffset(card.ClusterCount() - 1000), Photo(900, 600, 202));

  TXDiskInfoRecord info;
  info.VolumeName = o.Label;
  info.FileSystemName = "FAT32";
  info.VolumeSerial = o.Serial;
  info.MaxComponentLength = 255;
  info.SectorSize = 512;
  info.ClusterSize = static_cast<int32_t>(card.ClusterSize());
  info.TotalClusters = kCardSize / card.ClusterSize();
  const std::string trailer = info.DiskInfoToXml();

  card.WriteTo(argv[1]);
  int error = 0;
  auto out = TXFileStream::Open(argv[1], TXFileAccess::ReadWrite, error);
  if (!out) {
    std::fprintf(stderr, "make-demo-card: cannot write %s: %s\n", argv[1], std::strerror(error));
    return 1;
  }
  out->Seek(0, TXSeekOrigin::End);
  if (!out->WriteExact(trailer.data(), static_cast<int64_t>(trailer.size()))) {
    std::fprintf(stderr, "make-demo-card: cannot write %s: %s\n", argv[1], std::strerror(out->LastError()));
    return 1;
  }
  return 0;
}
