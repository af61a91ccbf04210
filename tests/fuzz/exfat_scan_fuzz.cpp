// libFuzzer target: the whole exFAT scan over an in-memory card: boot regions,
// FAT, bitmap, directory walk, live and deleted entry sets, deleted folders.
#include "core/engine/worker.h"
#include "core/streams/error_record.h"
#include "recovery/disk/stream_io.h"
#include "recovery/engine/exfat_disk.h"
#include "recovery/engine/found_file_aspects.h"
#include "tests/fuzz/found_files_check.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TXMemoryCard card;
  TXFileDiskIO source;
  if (!source.Open(card.Load(data, size), kModeRead)) return 0;
  TXDRExFATDisk disk;
  if (disk.Open(source)) {
    auto worker = MakeCounted<TXWorker>(TXCountMode::cmCounted);
    TXCheckFound check(static_cast<int64_t>(size), true);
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
