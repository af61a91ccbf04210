// The deep scan's signature search over a card image in the page cache, against
// reading the same file raw.
//
//   BRINDLE_BENCH_FILE=/tmp/card-1g.bin BRINDLE_BENCH_MIB=1024 ./search_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/streams/file_stream.h"
#include "core/streams/output_file.h"
#include "recovery/disk/search.h"
#include "recovery/disk/stream_io.h"
#include "recovery/formats/signatures.h"

namespace {

std::string BenchFile() {
  const char* path = std::getenv("BRINDLE_BENCH_FILE");
  return path ? path : "/tmp/brindle-bench-card.bin";
}

int64_t BenchBytes() {
  const char* mib = std::getenv("BRINDLE_BENCH_MIB");
  return int64_t{mib ? std::atoi(mib) : 1024} << 20;
}

// Random bytes with a start signature every 1 MiB or so, at sector starts.
void EnsureImage(const std::string& path, int64_t size) {
  int error = 0;
  if (auto existing = TXFileStream::Open(path, TXFileAccess::Read, error);
      existing && existing->GetSize() == size)
    return;
  auto out = TXOutputFile::Create(path, TXOutputMode::Replace);
  if (!out) std::abort();
  const TXPatternList signatures = AllSignaturePatterns();
  std::vector<uint8_t> chunk(1 << 20);
  uint64_t x = 88172645463325252ull;
  for (int64_t done = 0, n = 0; done < size; done += static_cast<int64_t>(chunk.size()), ++n) {
    for (auto& b : chunk) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      b = static_cast<uint8_t>(x);
    }
    const TXPattern& sig = signatures[static_cast<size_t>(n) % signatures.size()];
    std::copy(sig.begin(), sig.end(), chunk.begin() + 512 * (n % 2000));
    out->WriteExact(chunk.data(), std::min<int64_t>(size - done, static_cast<int64_t>(chunk.size())));
  }
  if (!out->Commit()) std::abort();
}

// What `cat file > /dev/null` does: read the whole file in 128 KiB pieces.
void BM_RawRead(benchmark::State& state) {
  const std::string path = BenchFile();
  EnsureImage(path, BenchBytes());
  std::vector<char> buffer(128 << 10);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    int64_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * BenchBytes());
}

// Opening the image as the engine does, then every signature hit at 512-byte steps.
void BM_FindAnyAllSignatures(benchmark::State& state) {
  const std::string path = BenchFile();
  EnsureImage(path, BenchBytes());
  const TXPatternList patterns = AllSignaturePatterns();
  const std::vector<uint8_t> offsets = AllSignatureOffsets();
  int64_t hits = 0;
  for (auto _ : state) {
    TXFileDiskIO io;
    if (!io.Open(path, kModeRead)) state.SkipWithError("cannot open the image");
    TXSearch search(io.GetStream());
    const int64_t end = io.GetStream()->GetSize() - 1;
    int index = -1;
    hits = 0;
    for (int64_t at = search.FindAny(patterns, offsets, index, 512, 0, end, 0); at >= 0;
         at = search.FindAny(patterns, offsets, index, 512, 0, end, at + 1))
      ++hits;
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.SetBytesProcessed(state.iterations() * BenchBytes());
}

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FindAnyAllSignatures)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
