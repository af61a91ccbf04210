// Carving a card of camera-sized photos whole against the same photos each in
// two or three pieces (4 KiB clusters, gaps of noise): what putting them back
// together costs beside the scan of whole photos; and a card of noise with a
// photo's header every 32 KiB against plain noise: what lures cost.
//
//   fragment_scan_bench [photos] [jobs]      (default 8 photos, 1 decoder)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/engine/worker.h"
#include "core/streams/file_stream.h"
#include "recovery/disk/buf_stream.h"
#include "recovery/engine/carving.h"
#include "recovery/engine/found_file_aspects.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/image_layout.h"
#include "tests/fixtures/jpeg_builder.h"

namespace {

constexpr size_t kCluster = 4096;

struct Outcome {
  double Seconds = 0;
  int Files = 0, Rejoined = 0;
};

struct Counter {
  Outcome* Out;
  void Found(IXNotification& n) {
    ++Out->Files;
    Out->Rejoined += static_cast<TXDRFoundFileAspect*>(n.GetAspect())->Item->Status.IsReassembled();
  }
};

Outcome Carve(const std::string& path, int jobs) {
  int error = 0;
  TXBufFileStream stream(TXFileStream::Open(path, TXFileAccess::Read, error), kDefaultWindowSize, "card");
  TXBlocks regions;
  regions.Add(0, stream.GetSize());
  Outcome out;
  Counter counter{&out};
  auto worker = MakeCounted<TXWorker>(TXCountMode::cmCounted);
  worker->Subscribe(TXDRFoundFileAspect::Class, TXHandler(&counter, &Counter::Found));
  TXDRFileCollection none;
  TXCarveLedger ledger;
  const auto start = std::chrono::steady_clock::now();
  CarveRegions(stream, regions, none, worker.get(), ledger, jobs, {static_cast<int64_t>(kCluster), 0});
  out.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  worker->UnsubscribeObject(&counter);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int photos = argc > 1 ? std::atoi(argv[1]) : 8;
  const int jobs = argc > 2 ? std::atoi(argv[2]) : 1;
  const size_t spacing = 8 << 20;
  ImageLayout whole(spacing * static_cast<size_t>(photos), 5), split(spacing * static_cast<size_t>(photos), 5);
  for (int i = 0; i < photos; ++i) {
    const std::vector<uint8_t> jpeg = BuildJpeg({.Width = 4000, .Height = 3000, .Quality = 90,
                                                 .Header = TestJpegHeader::App1Exif, .Seed = static_cast<uint32_t>(i + 1),
                                                 .Grain = 3});
    const size_t at = static_cast<size_t>(i) * spacing + kCluster;
    whole.Place(at, jpeg);
    const int pieces = i % 2 == 0 ? 2 : 3;
    size_t from = 0, to = 0, place = at;
    for (int p = 1; p <= pieces; ++p, from = to) {
      to = p == pieces ? jpeg.size() : jpeg.size() * static_cast<size_t>(p) / static_cast<size_t>(pieces) / kCluster * kCluster;
      split.Place(place, {jpeg.begin() + static_cast<std::ptrdiff_t>(from), jpeg.begin() + static_cast<std::ptrdiff_t>(to)});
      place += (to - from + kCluster - 1) / kCluster * kCluster + 16 * kCluster;  // a 64 KiB gap of noise
    }
  }
  // Lures: a photo's header every 32 KiB in noise, so that every candidate
  // fails and asks for pieces; against plain noise of the same size, the
  // extra work the joins may do stays within their caps.
  const size_t size = spacing * static_cast<size_t>(photos);
  ImageLayout noise(size, 6), lures(size, 6);
  const std::vector<uint8_t> photo = BuildJpeg({.Width = 640, .Height = 480, .Header = TestJpegHeader::App1Exif});
  const std::vector<uint8_t> header(photo.begin(), photo.begin() + static_cast<std::ptrdiff_t>(JpegEntropyStart(photo)));
  for (size_t at = 0; at + header.size() < size; at += 32 << 10) lures.Place(at, header);
  const std::string dir = std::filesystem::temp_directory_path().string();
  WriteFileBytes(dir + "/brindle-fragments-whole.bin", whole.Bytes());
  WriteFileBytes(dir + "/brindle-fragments-split.bin", split.Bytes());
  WriteFileBytes(dir + "/brindle-fragments-noise.bin", noise.Bytes());
  WriteFileBytes(dir + "/brindle-fragments-lures.bin", lures.Bytes());
  for (const char* name : {"whole", "split", "noise", "lures"}) {
    const std::string path = dir + "/brindle-fragments-" + name + ".bin";
    Carve(path, jobs);  // the page cache
    const Outcome o = Carve(path, jobs);
    std::printf("%-6s %d photos, %d decoders: %.3f s, %d files, %d rejoined\n", name, photos, jobs, o.Seconds, o.Files,
                o.Rejoined);
  }
  return 0;
}
