// Thumbnails per second, and the one-eighth path against a full decode.
#include <benchmark/benchmark.h>

#include "recovery/formats/jpeg_decode.h"
#include "recovery/formats/jpeg_format.h"
#include "tests/fixtures/jpeg_builder.h"

namespace {

const std::vector<uint8_t>& Photo(int width, int height) {
  // Two JPEGs are cached for the process and built on first use; any width other than 4000 shares
  // the small slot, whose first build fixes its size.
  static std::vector<uint8_t> large, small;
  std::vector<uint8_t>& jpeg = width == 4000 ? large : small;
  if (jpeg.empty()) {
    TestJpegOptions o;
    o.Width = width;
    o.Height = height;
    o.Quality = 90;
    jpeg = BuildJpeg(o);
  }
  return jpeg;
}

void Decode(benchmark::State& state, int width, int height, TXSize box, bool expectEighth) {
  const std::vector<uint8_t>& jpeg = Photo(width, height);
  for (auto _ : state) {
    // A new stream per iteration, so its construction is part of the timed work.
    TXMemoryStream stream(jpeg);
    TXPicture picture;
    TXJpegDecodeInfo info;
    // info.Eighth tells which decoder path ran; a mismatch would time the wrong path, so the run
    // stops with an error.
    if (!DecodeJpegPicture(stream, box, picture, info) || info.Eighth != expectEighth) {
      state.SkipWithError("decode failed or took the other path");
      break;
    }
    benchmark::DoNotOptimize(picture.Pixels.data());
  }
  state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  // Bytes are the compressed JPEG size, not the decoded pixels.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * jpeg.size()));
}

// All use a small box or a large one, yet only the 4000x3000 photo into 72x72 is expected to take
// the one-eighth path.
void BM_Thumbnail4000x3000Eighth(benchmark::State& s) { Decode(s, 4000, 3000, {72, 72}, true); }
void BM_Thumbnail1024x768Full(benchmark::State& s) { Decode(s, 1024, 768, {72, 72}, false); }
void BM_Preview4000x3000Full(benchmark::State& s) { Decode(s, 4000, 3000, {600, 600}, false); }

BENCHMARK(BM_Thumbnail4000x3000Eighth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnail1024x768Full)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Preview4000x3000Full)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
