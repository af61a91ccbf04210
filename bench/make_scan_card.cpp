// Writes card images for the end-to-end scan benchmark: 1 GiB of noise with
// camera-sized JPEGs (4000 x 3000, about 1.2 MB) at sector starts, or none;
// or, with "fat", a 1 GiB FAT32 card listing the photos as files.
//
//   make_scan_card OUTPUT [photos] [fat]      (default 200 photos)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/streams/output_file.h"
#include "tests/fixtures/fat_builder.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/jpeg_builder.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_scan_card OUTPUT [photos]\n");
    return 2;
  }
  const int photos = argc > 2 ? std::atoi(argv[2]) : 200;
  constexpr int64_t kSize = int64_t{1} << 30;
  // Only the first 20 photos are encoded. Photo i reuses JPEG i % 20, so 200 photos hold 20
  // distinct images ten times each.
  constexpr int kDistinct = 20;  // each placed several times: encoding is the slow part here
  std::vector<std::vector<uint8_t>> jpegs;
  for (int i = 0; i < std::min(photos, kDistinct); ++i)
    jpegs.push_back(BuildJpeg({.Width = 4000, .Height = 3000, .Quality = 90, .Header = TestJpegHeader::App1Exif,
                               .ExifThumbnail = true, .Seed = static_cast<uint32_t>(i + 1), .Grain = 3}));
  if (argc > 3 && std::string(argv[3]) == "fat") {
    FatBuilder card({.SizeBytes = kSize});
    card.AddFolder("DCIM");
    int64_t total = 0;
    for (int i = 0; i < photos; ++i) {
      const std::vector<uint8_t>& jpeg = jpegs[static_cast<size_t>(i % kDistinct)];
      card.AddFile("DCIM/IMG_" + std::to_string(1000 + i) + ".JPG", jpeg);
      total += static_cast<int64_t>(jpeg.size());
    }
    card.WriteTo(argv[1]);
    std::printf("%s: 1 GiB FAT32, %d photos, %.1f MB of JPEG\n", argv[1], photos, static_cast<double>(total) / 1e6);
    return 0;
  }
  auto out = TXOutputFile::Create(argv[1], TXOutputMode::Replace);
  if (!out) return 1;
  // Each photo gets a 512-byte-aligned slot. With 200 photos, 2^30 / 200 = 5368709 rounds down to
  // 5368320. With no photos, the card is noise only.
  const int64_t spacing = photos > 0 ? (kSize / photos) / 512 * 512 : kSize;
  const std::vector<uint8_t> noise = NoiseBytes(1 << 20, 5);
  int64_t total = 0;
  // The loop writes noise in chunks of at most 1 MiB. It starts each chunk at offset at % 4096 in
  // the noise buffer, so the noise pattern stays aligned to 4 KiB.
  for (int64_t at = 0; at < kSize;) {
    const int index = static_cast<int>(at / spacing);
    // The photo sits 4096 bytes into its slot. With 200 photos, photo 0 is at 4096 and photo 1 at
    // 5372416.
    const int64_t photoAt = int64_t{index} * spacing + 4096;
    // This matches only because the noise chunks are clipped to end exactly at photoAt.
    if (photos > 0 && index < photos && at == photoAt) {
      const std::vector<uint8_t>& jpeg = jpegs[static_cast<size_t>(index % kDistinct)];
      out->WriteExact(jpeg);
      at += static_cast<int64_t>(jpeg.size());
      total += static_cast<int64_t>(jpeg.size());
      continue;
    }
    int64_t n = std::min<int64_t>(static_cast<int64_t>(noise.size()) - at % 4096, kSize - at);
    // Before a photo, the chunk stops at the photo's start. After a photo, it stops at the next
    // slot's photo start.
    if (photos > 0 && index < photos && at < photoAt) n = std::min(n, photoAt - at);
    else if (photos > 0 && index + 1 < photos) n = std::min(n, int64_t{index + 1} * spacing + 4096 - at);
    out->WriteExact(noise.data() + at % 4096, n);
    at += n;
  }
  // The image counts only once Commit succeeds; otherwise the program exits with 1.
  if (!out->Commit()) return 1;
  std::printf("%s: 1 GiB, %d photos, %.1f MB of JPEG\n", argv[1], photos, static_cast<double>(total) / 1e6);
  return 0;
}
