// Free names for many restored files of one name: the remembered next number
// against a search from 1 for every file, per file, at growing counts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/streams/output_file.h"
#include "recovery/engine/restore.h"

namespace {

namespace fs = std::filesystem;

// Creates `count` files named alike in a fresh folder, each under the name `next` gives.
template <class NextName>
void CreateAlike(benchmark::State& state, NextName next) {
  const int64_t count = state.range(0);
  const fs::path folder = fs::temp_directory_path() / ("brindle-names-" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    fs::create_directories(folder);
    state.ResumeTiming();
    for (int64_t i = 0; i < count; ++i) {
      const std::string path = next(folder.string() + "/000001.jpg");
      if (path.empty() || !WriteOutputFile(path, TXOutputMode::CreateNew, "x")) state.SkipWithError("no name");
    }
  }
  fs::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_RememberedNumbers(benchmark::State& state) {
  TXFreeNames names;
  CreateAlike(state, [&names](const std::string& path) {
    int error = 0;
    return names.Next(path, error);
  });
}

void BM_SearchFromOne(benchmark::State& state) {
  CreateAlike(state, [](const std::string& path) { return UniqueFileName(path); });
}

}  // namespace

BENCHMARK(BM_RememberedNumbers)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFromOne)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
