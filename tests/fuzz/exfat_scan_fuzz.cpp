// libFuzzer target: the whole exFAT scan over an in-memory card: boot regions,
// FAT, bitmap, directory walk, live and deleted entry sets, deleted folders.
#include "core/engine/worker.h"
#include "core/streams/error_record.h"
#include "recovery/disk/stream_io.h"
#include "recovery/engine/exfat_disk.h"
#include "recovery/engine/found_file_aspects.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Found files stay inside the card: extents within it, no more than the
// budget of overlapping deleted files allows.
class TXCheckFound {
 public:
  explicit TXCheckFound(int64_t size) : Size_(size) {}
  void Found(IXNotification& n) {
    const TXDRFileItem& item = *static_cast<TXDRFoundFileAspect*>(n.GetAspect())->Item;
    for (const TXBlock& b : item.Extents)
      if (b.Start < 0 || b.Length <= 0 || b.End() > Size_) __builtin_trap();
    Total_ += item.Extents.Total();
    if (Total_ > 5 * Size_ + 65536) __builtin_trap();
  }

 private:
  int64_t Size_;
  int64_t Total_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TXMemoryCard card;
  TXFileDiskIO source;
  if (!source.Open(card.Load(data, size), kModeRead)) return 0;
  TXDRExFATDisk disk;
  if (disk.Open(source)) {
    auto worker = MakeCounted<TXWorker>(TXCountMode::cmCounted);
    TXCheckFound check(static_cast<int64_t>(size));
    worker->Subscribe(TXDRFoundFileAspect::Class, TXHandler(&check, &TXCheckFound::Found));
    TXBlocks known;
    try {
      disk.RecoverEntries(known, worker.get());
      disk.RecoverLostEntries(worker.get());
      for (const TXExFatFoundEntry& e : disk.Entries()) disk.FolderPath(e.Folder);
    } catch (const EXError&) {
      // A read of the card failed; the scan ends with its code recorded.
    }
    worker->UnsubscribeObject(&check);
  }
  ClearError();
  return 0;
}
