// libFuzzer target: the deep scan end to end over a small in-memory card: the
// FAT phases, then carving every region with every format.
#include "core/engine/worker.h"
#include "core/streams/error_record.h"
#include "recovery/engine/deep_scan.h"
#include "recovery/engine/dr_data.h"
#include "recovery/formats/extension_kinds.h"
#include "recovery/formats/format_registry.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The scan thread's body, run on the fuzzing thread.
class TXFuzzScan : public TXDRDeepScanThread {
 public:
  using TXDRDeepScanThread::TXDRDeepScanThread;
  void RunHere() { Run(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TXMemoryCard card;
  TXDRData scan;
  for (const TXDRScanFormatClass* cls : FormatClasses()) scan.FileExtensions.insert(LowerExtension(cls->Extension));
  for (auto list : {PictureExtensions(), VideoExtensions(), AudioExtensions()})
    for (std::string_view e : list) scan.FileExtensions.insert(LowerExtension(e));
  TXDRFileCollection files;
  scan.Files = &files;
  if (!scan.ImageSource.Open(card.Load(data, size), kModeRead)) return 0;
  scan.Source = &scan.ImageSource;
  auto worker = MakeCounted<TXWorker>(TXCountMode::cmCounted);
  {
    TXFuzzScan thread(nullptr, worker, scan);
    thread.RunHere();
  }
  // Carved files never reach past the card.
  for (const auto& f : files)
    for (const TXBlock& b : f->Extents)
      if (b.Start < 0 || b.End() > static_cast<int64_t>(size)) __builtin_trap();
  scan.Clear();
  ClearError();
  return 0;
}
