// The FAT scan over hostile cards of growing size: the cost per card byte must
// stay flat, whatever the entries claim.
//
//   hostile_fat_bench [runs] [largest MiB]
//
// For each card size (2 MiB doubling up to the largest, default 32) it prints
// the median processor time of `runs` scans (default 7), the time per MiB as a
// ratio to the smallest card's, and what the scan announced.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/engine/worker.h"
#include "recovery/engine/fat_disk.h"
#include "recovery/engine/found_file_aspects.h"
#include "tests/fixtures/hostile_fat.h"

namespace {

struct Tally {
  void Found(IXNotification& n) {
    const TXDRFileItem& item = *static_cast<TXDRFoundFileAspect*>(n.GetAspect())->Item;
    ++Files;
    Bytes += item.Extents.Total();
    Pieces += static_cast<int64_t>(item.Extents.Count());
  }
  int64_t Files = 0, Bytes = 0, Pieces = 0;
};

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Result {
  double Ms = 0;
  Tally Found;
};

Result ScanOnce(const std::string& path) {
  TXFileDiskIO source;
  TXDRFATDisk disk;
  if (!source.Open(path, kModeRead) || !disk.Open(source)) std::exit(2);
  auto worker = MakeCounted<TXWorker>(TXCountMode::cmCounted);
  Result r;
  worker->Subscribe(TXDRFoundFileAspect::Class, TXHandler(&r.Found, &Tally::Found));
  TXBlocks known;
  // Processor time: the machine is shared, and the card is in memory anyway.
  const double t0 = CpuMs();
  disk.RecoverEntries(known, worker.get());
  disk.RecoverLostEntries(worker.get());
  r.Ms = CpuMs() - t0;
  worker->UnsubscribeObject(&r.Found);
  return r;
}

void Run(const char* what, FatBuilder (*make)(int64_t, int), int64_t bytesPerEntry, int runs, int largest) {
  std::printf("%s\n%8s %9s %10s %12s %10s %10s %12s\n", what, "card", "entries", "median cpu ms", "ms per MiB",
              "ratio", "files", "found MiB");
  double reference = 0;
  for (int mib = 2; mib <= largest; mib *= 2) {
    const int64_t size = int64_t{mib} << 20;
    const int entries = static_cast<int>(size / bytesPerEntry);
    const std::string path = "/tmp/hostile_fat_bench_" + std::to_string(getpid()) + ".img";
    make(size, entries).WriteTo(path);
    std::vector<double> times;
    Result last;
    for (int i = 0; i < runs; ++i) {
      last = ScanOnce(path);
      times.push_back(last.Ms);
    }
    unlink(path.c_str());
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double perMiB = median / mib;
    if (reference == 0) reference = perMiB;
    std::printf("%5d MiB %9d %14.1f %12.2f %10.2f %10lld %12.1f\n", mib, entries, median, perMiB,
                perMiB / reference, static_cast<long long>(last.Found.Files),
                last.Found.Bytes / 1048576.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int largest = argc > 2 ? std::max(2, std::atoi(argv[2])) : 32;
  // Entries in proportion to the card, as many as the 8 MiB cards held:
  // about 130,000 live entries sharing a 4 MiB chain, 12,000 deleted ones.
  Run("live entries sharing one chain", &HostileFat::SharedChain, 66, runs, largest);
  Run("lost folders of deleted entries running through the free clusters", &HostileFat::LostFolderFlood, 700, runs, largest);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory %.1f MiB (cards are built in memory too)\n", usage.ru_maxrss / 1024.0);
  return 0;
}
