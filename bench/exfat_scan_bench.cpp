// Both phases of the exFAT scan over a large synthetic card.
//
//   exfat_scan_bench make CARD [GiB] [entries]   writes a sparse exFAT card
//   exfat_scan_bench scan CARD                   scans it and prints what it found
//
// bench/exfat_scan.sh runs both and reports time and peak memory.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/engine/worker.h"
#include "recovery/engine/exfat_disk.h"
#include "recovery/engine/found_file_aspects.h"
#include "tests/fixtures/exfat_builder.h"

namespace {

int Make(const std::string& path, int gib, int entries) {
  ExfatBuilder::Options o;
  o.SizeBytes = int64_t{gib} << 30;
  o.SectorsPerCluster = 64;  // 32 KiB clusters, as large cards come formatted
  ExfatBuilder card(o);
  const int perFolder = 1000;
  std::vector<uint8_t> data(100);
  std::vector<std::string> deleted;
  card.AddFolder("DCIM");
  for (int i = 0; i < entries; ++i) {
    const std::string folder = "DCIM/" + std::to_string(100 + i / perFolder) + " Camera roll";
    if (i % perFolder == 0) card.AddFolder(folder);
    for (size_t b = 0; b < data.size(); ++b) data[b] = static_cast<uint8_t>(i * 31 + b * 7 + 1);
    const std::string path = folder + "/Holiday picture number " + std::to_string(i) + ".bin";
    card.AddFile(path, data);
    if (i % 10 == 9) deleted.push_back(path);
  }
  // Deleted last, so their clusters are still free as after a camera's delete.
  for (const std::string& path : deleted) card.Delete(path);
  card.WriteTo(path);
  std::printf("%s: %d GiB, %u clusters of %lld bytes, %d entries\n", path.c_str(), gib, card.ClusterCount(),
              static_cast<long long>(card.ClusterSize()), entries);
  return 0;
}

class Counter {
 public:
  void Found(IXNotification&) { ++Count; }
  long Count = 0;
};

int Scan(const std::string& path) {
  TXFileDiskIO source;
  if (!source.Open(path, kModeRead)) return 2;
  TXDRExFATDisk disk;
  if (!disk.Open(source)) return 2;
  auto worker = MakeCounted<TXWorker>(TXCountMode::cmCounted);
  Counter counter;
  worker->Subscribe(TXDRFoundFileAspect::Class, TXHandler(&counter, &Counter::Found));
  TXBlocks known;
  const auto t0 = std::chrono::steady_clock::now();
  disk.RecoverEntries(known, worker.get());
  const auto t1 = std::chrono::steady_clock::now();
  disk.RecoverLostEntries(worker.get());
  const auto t2 = std::chrono::steady_clock::now();
  worker->UnsubscribeObject(&counter);
  using ms = std::chrono::duration<double, std::milli>;
  std::printf("phase A %.0f ms, phase B %.0f ms, %ld files, %u clusters (FAT %.1f MiB)\n", ms(t1 - t0).count(),
              ms(t2 - t1).count(), counter.Count, disk.Volume().ClusterCount(),
              disk.Volume().ClusterCount() * 4.0 / (1 << 20));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc >= 3)
    return Make(argv[2], argc > 3 ? std::atoi(argv[3]) : 32, argc > 4 ? std::atoi(argv[4]) : 50000);
  if (mode == "scan" && argc == 3) return Scan(argv[2]);
  std::fprintf(stderr, "usage: exfat_scan_bench make CARD [GiB] [entries] | scan CARD\n");
  return 2;
}
