// Writes the demo card image: noise and empty areas with photo and video file
// headers at sector starts, followed by the disk-information trailer.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file_stream.h"
#include "recovery/disk/disk_info.h"

namespace {

constexpr int64_t kCardSize = 32 << 20;

void Put(std::vector<uint8_t>& card, int64_t at, const std::string& bytes) {
  std::memcpy(card.data() + at, bytes.data(), bytes.size());
}

void Noise(std::vector<uint8_t>& card, int64_t from, int64_t count, uint64_t seed) {
  uint64_t x = 0x2545F4914F6CDD1Dull ^ seed;
  for (int64_t i = from; i < from + count; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    card[static_cast<size_t>(i)] = static_cast<uint8_t>(x >> 32);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-demo-card OUTPUT.bin\n");
    return 2;
  }
  using namespace std::string_literals;
  std::vector<uint8_t> card(kCardSize, 0);
  // A FAT32 boot sector's identifying fields.
  Put(card, 0, "\xEB\x58\x90MSDOS5.0\x00\x02\x08"s);
  Put(card, 82, "FAT32   ");
  Put(card, 510, "\x55\xAA"s);
  Noise(card, 4 << 20, 12 << 20, 1);
  Noise(card, 20 << 20, 8 << 20, 2);

  const std::string jpeg = "\xFF\xD8\xFF\xE1\x00\x10" "Exif\x00\x00"s;
  for (int64_t at : {int64_t{4 << 20}, int64_t{5 << 20} + 512, int64_t{9 << 20},
                     int64_t{13 << 20} + 4096, int64_t{21 << 20}})
    Put(card, at, jpeg);
  Put(card, (6 << 20) + 100, jpeg);  // not at a sector start: the scan never sees it
  Put(card, 7 << 20, "II\x2A\x00\x08\x00\x00\x00"s);
  Put(card, 11 << 20, "MM\x00\x2A\x00\x00\x00\x08"s);
  Put(card, 15 << 20, "RIFF\x00\x10\x00\x00" "AVI LIST"s);
  Put(card, 23 << 20, "\x00\x00\x00\x18" "ftypmp42"s);
  Put(card, 25 << 20, "\x00\x00\x00\x20" "ftypqt  "s);

  TXDiskInfoRecord info;
  info.VolumeName = "DEMO CARD";
  info.FileSystemName = "FAT32";
  info.VolumeSerial = 0x4E2A1C07;
  info.MaxComponentLength = 255;
  info.SectorSize = 512;
  info.ClusterSize = 4096;
  info.TotalClusters = kCardSize / 4096;
  info.FreeClusters = info.TotalClusters / 2;
  const std::string trailer = info.DiskInfoToXml();

  int error = 0;
  auto out = TXFileStream::Open(argv[1], TXFileAccess::Create, error);
  if (!out || !out->WriteExact(card) ||
      !out->WriteExact(trailer.data(), static_cast<int64_t>(trailer.size()))) {
    std::fprintf(stderr, "make-demo-card: cannot write %s: %s\n", argv[1],
                 std::strerror(out ? out->LastError() : error));
    return 1;
  }
  return 0;
}
