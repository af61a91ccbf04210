// Whole deep scans of hostile card images against a card of plain noise of the
// same size: the cost per MiB of each must stay flat as the card grows.
//
//   hostile_scan_bench                          every case at 1, 2, 4 and 8 MiB
//   hostile_scan_bench --benchmark_filter=Giant peak memory of the giant picture alone
//
// Counters: us_per_MiB (time per MiB of card), ratio (against the noise card of
// the same size, measured in the same run), files and carved_MiB (what the scan
// kept), peak_MiB (the process's peak resident memory so far).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "core/object/aspects.h"
#include "core/engine/main_waker.h"
#include "recovery/engine/dr_engine.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/engine/lyx_ini.h"
#include "tests/fixtures/file_bytes.h"
#include "tests/fixtures/hostile_cards.h"
#include "tests/fixtures/image_layout.h"

namespace {

enum Case { kNoise = -1, kGiant = -2 };

struct Result {
  double Seconds = 0;
  size_t Files = 0;
  int64_t Carved = 0;
};

// One scan of the image at `path` through the engine, as the programs run it.
Result ScanImage(const std::string& path) {
  TXPlainMainLoop loop;
  TXOwned<TXCustomDRIni> ini = Make<TXCustomDRIni>();  // every type
  TXOwned<TXLyxEngine> engine = CreateLyxEngine(*ini, loop);
  struct Quit {
    TXPlainMainLoop& Loop;
    void Ended(IXNotification&) { Loop.PostQuit(0); }
  } quit{loop};
  engine->ViewGear().Subscribe(TXOperationThreadTerminatedAspect::Class, TXHandler(&quit, &Quit::Ended));
  engine->DataGear().Action = kActionImageFile;
  engine->DataGear().ImageFileName = path;
  const auto start = std::chrono::steady_clock::now();
  engine->ViewGear().Notify(*NewNotification<TXDRActionDeepScan>());
  if (engine->WorkerGear().Thread() != nullptr) loop.Run();
  Result r;
  r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.Files = engine->DataGear().Files.Count();
  for (const auto& f : engine->DataGear().Files) r.Carved += f->Size();
  engine->ViewGear().UnsubscribeObject(&quit);
  return r;
}

std::vector<uint8_t> Card(int which, size_t size) {
  if (which == kNoise) return ImageLayout(size, 5).Bytes();
  if (which == kGiant) {
    ImageLayout card(size, 6);
    card.Place(0, BuildGiantProgressiveJpeg());
    return card.Bytes();
  }
  return BuildHostileCard(static_cast<HostileClaim>(which), size);
}

std::string CardPath(int which, size_t size) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("brindle-hostile-" + std::to_string(which + 2) + "-" + std::to_string(size >> 20) + ".bin"))
                               .string();
  if (!std::filesystem::exists(path) || std::filesystem::file_size(path) != size) WriteFileBytes(path, Card(which, size));
  return path;
}

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_Scan(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const size_t size = static_cast<size_t>(state.range(1)) << 20;
  const std::string path = CardPath(which, size), reference = CardPath(kNoise, size);
  double seconds = 0, referenceSeconds = 0;
  Result last;
  for (auto _ : state) {
    last = ScanImage(path);
    seconds += last.Seconds;
    state.PauseTiming();
    referenceSeconds += ScanImage(reference).Seconds;
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["us_per_MiB"] = seconds / n * 1e6 / static_cast<double>(state.range(1));
  state.counters["ratio"] = seconds / referenceSeconds;
  state.counters["files"] = static_cast<double>(last.Files);
  state.counters["carved_MiB"] = static_cast<double>(last.Carved) / (1 << 20);
  state.counters["peak_MiB"] = PeakMiB();
}

void Sizes(benchmark::internal::Benchmark* b, int which) {
  for (int mib : {1, 2, 4, 8}) b->Args({which, mib});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(BM_Scan)->Name("JpegWithoutEnd")->Apply([](auto* b) { Sizes(b, static_cast<int>(HostileClaim::JpegWithoutEnd)); });
BENCHMARK(BM_Scan)->Name("Riff")->Apply([](auto* b) { Sizes(b, static_cast<int>(HostileClaim::Riff)); });
BENCHMARK(BM_Scan)->Name("Tiff")->Apply([](auto* b) { Sizes(b, static_cast<int>(HostileClaim::Tiff)); });
BENCHMARK(BM_Scan)->Name("QuickTime")->Apply([](auto* b) { Sizes(b, static_cast<int>(HostileClaim::QuickTime)); });
BENCHMARK(BM_Scan)->Name("Mrw")->Apply([](auto* b) { Sizes(b, static_cast<int>(HostileClaim::Mrw)); });
BENCHMARK(BM_Scan)->Name("Giant")->Apply([](auto* b) {
  b->Args({kGiant, 4})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
});

BENCHMARK_MAIN();
