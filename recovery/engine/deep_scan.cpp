#include "recovery/engine/deep_scan.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/streams/error_record.h"
#include "core/engine/progress_intf.h"
#include "core/engine/terminating.h"
#include "platform/volume_query.h"
#include "recovery/disk/block_stream.h"
#include "recovery/disk/partition_io.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/formats/extension_kinds.h"
#include "recovery/formats/format_registry.h"
#include "recovery/formats/scan_format.h"

namespace {

TXDateTime Now() { return TXDateTime::FromSystemClock(std::chrono::system_clock::now()); }

// Opens and closes a progress section around a phase.
class TXSection {
 public:
  TXSection(IXWorker& worker, uint8_t percent) : Progress_(worker.GetProgress()) {
    if (Progress_) Progress_->BeginSection(percent);
  }
  ~TXSection() {
    if (Progress_) Progress_->EndSection();
  }

 private:
  IXProgress* Progress_;
};

std::string Numbered(int32_t counter, const std::string& extension) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06d", counter);
  return digits + extension;
}

}  // namespace

TXCustomDRScanThread::TXCustomDRScanThread(TXDRWorkerGear* gear, TXRef<IXWorker> worker,
                                           TXDRData& data)
    : TXCustomDRThread(gear, std::move(worker), data) {
  Search.SetWorker(Worker.get());
}

void TXCustomDRScanThread::Run() {
  const TXDateTime started = Now();
  Data.ElapsedTime = started;
  ClearError();
  OperationName = "Scan";
  Worker->SetName(OperationName);
  const TXHandler found(this, &TXCustomDRScanThread::FoundFile);
  try {
    Worker->Subscribe(TXDRFoundFileAspect::Class, found);
    if (OpenSource()) Scan();
  } catch (const EXError&) {
    // Raised for a code already recorded (a lost card, a cancel).
  } catch (...) {
    RecordUnexpectedFailure();
  }
  Data.ElapsedTime = TXDateTime{Now().Days - started.Days};
  if (IsTerminating()) {
    RemoveEndHook();
    return;
  }
  Worker->Unsubscribe(found);
  Worker->SetName(OperationName);
  if (!Worker->IsCancelled()) FinishWithErrorRecord();
}

void TXCustomDRScanThread::FoundFile(IXNotification& notification) {
  auto* aspect = dynamic_cast<TXDRFoundFileAspect*>(notification.GetAspect());
  if (aspect == nullptr) return;
  const TXDRFileItem& item = *aspect->Item;
  if (item.Extents.Total() == 0) return;
  if (!Data.FileExtensions.count(LowerExtension(item.Extension))) return;
  if (item.Status.IsDeletedEntry() && Data.Accepted.IndexOfExtents(item.Extents) >= 0) return;
  auto added = MakeCounted<TXDRFileItem>(TXCountMode::cmThreadSafe);
  added->Assign(item);
  if (ExtentShift != 0) {
    TXBlocks shifted;
    for (const TXBlock& b : added->Extents) shifted.Add(b.Start + ExtentShift, b.Length);
    added->Extents = shifted;
  }
  if (added->Name.empty()) added->Name = Numbered(++FileCounter, added->Extension);
  Data.Accepted.Append(added);
  // Nothing changes the item once it is posted.
  auto post = NewNotification<TXDRAddFileAspect>(TXCountMode::cmThreadSafe);
  post->GetAspect()->Item = std::move(added);
  post->GetAspect()->Scan = ScanNumber;
  Worker->Post(post);
}

bool TXDRDeepScanThread::Stopping() const { return ShouldStop(Worker.get()); }

void TXDRDeepScanThread::Scan() {
  OperationName = "DeepScan";
  FileCounter = 0;
  TXStream* stream = Data.Source->GetStream();
  Search.SetSource(stream);
  Data.Accepted.Clear();
  Data.KnownExtents.Clear();
  Ledger_ = {};
  const int64_t size = stream->GetSize();
  const TXPartitionTable table = ReadPartitionTable(Data.Source->FileName(), size);
  if (table.Trusted() && !table.Partitions.empty()) {
    ScanPartitions(table);
    return;
  }
  if (!Data.FATDisk.Open(*Data.Source)) {
    Carve(size);
    return;
  }
  if (Stopping()) return;
  {
    TXSection section(*Worker, 35);
    Data.FATDisk.RecoverEntries(Data.KnownExtents, Worker.get());
  }
  if (Stopping()) return;
  {
    TXSection section(*Worker, 15);
    Data.FATDisk.RecoverLostEntries(Worker.get());
  }
  if (Stopping()) return;
  TXSection carving(*Worker, 50);
  if (Data.KnownExtents.Empty()) {
    Carve(size);
    return;
  }
  if (Stopping()) return;
  Data.KnownExtents.Normalise();
  const TXBlock& lastKnown = Data.KnownExtents[Data.KnownExtents.Count() - 1];
  const int64_t end = lastKnown.Start + lastKnown.Length - 1;
  if (Stopping()) return;
  {
    // First the space no live file claims, where deleted files lie.
    TXSection section(*Worker, 50);
    Carve(size);
  }
  if (Stopping()) return;
  {
    // Then everything up to the last live byte inclusive, for files inside
    // allocated space.
    TXSection section(*Worker, 50);
    Data.KnownExtents.Clear();
    Carve(end + 1);
  }
}

void TXDRDeepScanThread::ScanPartitions(const TXPartitionTable& table) {
  std::vector<TXPartition> chosen;
  for (const TXPartition& p : table.Partitions)
    if (Data.OnlyPartition == 0 || p.Number == Data.OnlyPartition) chosen.push_back(p);
  if (chosen.empty()) return;
  const int64_t from = Data.OnlyPartition != 0 ? chosen[0].Start : 0;
  const int64_t to = Data.OnlyPartition != 0 ? chosen[0].Start + chosen[0].Size : Data.Source->GetStream()->GetSize();
  {
    TXSection section(*Worker, 50);
    for (const TXPartition& p : chosen) {
      if (Stopping()) return;
      TXSection one(*Worker, static_cast<uint8_t>(100 / chosen.size()));
      if (p.FileSystemType != "vfat") continue;
      TXPartitionDiskIO volume;
      TXDRFATDisk fat;
      if (!volume.OpenPartition(*Data.Source, p.Start, p.Size, FileSystemNameOf(p.FileSystemType, p.FileSystemVersion)) ||
          !fat.Open(volume))
        continue;
      TXBlocks known;
      ExtentShift = p.Start;
      {
        TXSection entries(*Worker, 70);
        fat.RecoverEntries(known, Worker.get());
      }
      if (!Stopping()) {
        TXSection lost(*Worker, 30);
        fat.RecoverLostEntries(Worker.get());
      }
      ExtentShift = 0;
      for (const TXBlock& b : known) Data.KnownExtents.Add(b.Start + p.Start, b.Length);
    }
  }
  if (Stopping()) return;
  TXSection carving(*Worker, 50);
  if (Data.KnownExtents.Empty()) {
    Carve(to, from);
    return;
  }
  Data.KnownExtents.Normalise();
  const TXBlock& lastKnown = Data.KnownExtents[Data.KnownExtents.Count() - 1];
  const int64_t end = std::min(to, lastKnown.Start + lastKnown.Length);
  {
    TXSection section(*Worker, 50);
    Carve(to, from);
  }
  if (Stopping()) return;
  {
    TXSection section(*Worker, 50);
    Data.KnownExtents.Clear();
    Carve(end, from);
  }
}

void TXDRDeepScanThread::Carve(int64_t total, int64_t from) {
  SetProgressTotal(total, from);
  TXBlocks regions;
  if (!Data.KnownExtents.Empty() || from > 0) {
    TXBlocks skipped = Data.KnownExtents;
    if (from > 0) skipped.Add(0, from);
    skipped.Normalise();
    regions.Complement(skipped, total);
  } else {
    regions.Add(0, total);
  }
  try {
    if (!Stopping()) CarveRegions(Search, *Data.Source->GetStream(), regions, Data.Accepted, Worker.get(), Ledger_);
  } catch (...) {
    SetProgressTotal(0);
    Search.SetSource(Data.Source->GetStream());
    throw;
  }
  SetProgressTotal(0);
  Search.SetSource(Data.Source->GetStream());
}

void TXDRDeepScanThread::SetProgressTotal(int64_t total, int64_t from) {
  ProgressTotal = total - from;
  ProgressFrom = from;
  if (TXCustomBufStream* stream = Data.Source->GetStream()) {
    if (total <= 0)
      stream->OnFill = nullptr;
    else
      stream->OnFill = [this](int64_t offset) { FillProgress(offset); };
  }
}

void TXDRDeepScanThread::FillProgress(int64_t offset) {
  IXProgress* progress = Worker->GetProgress();
  if (progress == nullptr || ProgressTotal <= 0) return;
  try {
    const double percent =
        std::round(100.0 * static_cast<double>(offset - ProgressFrom) / static_cast<double>(ProgressTotal));
    progress->SetPercent(static_cast<uint8_t>(std::clamp(percent, 0.0, 100.0)));
  } catch (const EXError&) {
    CheckError();
  }
}

namespace {

// The family a signature group starts: the topmost format class above the
// one that owns it (every TIFF-based raw format is a TIFF, MP4 is a MOV).
const TXDRScanFormatClass* FamilyOfGroup(int group) {
  const TXDRScanFormatClass* c = &FormatClass(FormatOfGroup(group));
  while (c->Parent != nullptr && c->Parent != &ScanFormatBaseClass()) c = c->Parent;
  return c;
}

}  // namespace

bool TXCarveLedger::Take(const TXDRScanFormatClass* family, int64_t first, int64_t last) {
  const int64_t length = last - first + 1;
  auto reach = Reach.find(family);
  if (reach != Reach.end() && first >= reach->second.first && first <= reach->second.second) {
    // Inside a file of its own kind and ending with it: its tail, not a file
    // of its own (headers that claim to run past the card all end there).
    if (last == reach->second.second) return false;
    // Inside it with an end of its own, or running on behind it: a real file
    // in a stale file's claimed space looks like this, so it is kept while the
    // carved bytes stay in proportion to the card.
    if (Bytes + length > Budget) return false;
  }
  Bytes += length;
  if (reach == Reach.end() || last > reach->second.second) Reach[family] = {first, last};
  return true;
}

void CarveRegions(TXSearch& search, TXStream& stream, const TXBlocks& regions,
                  const TXDRFileCollection& files, IXWorker* worker, TXCarveLedger& ledger) {
  if (regions.Empty()) return;
  static const TXDRPatternSet patterns = BuildPatternSet(AllFormats());
  if (patterns.Patterns.empty()) return;
  if (ledger.Budget == 0) ledger.Budget = TXCarveLedger::kBudgetFactor * std::max<int64_t>(stream.GetSize(), 1);
  TXBlockStream blocks(stream, regions);
  search.SetSource(&blocks);
  int64_t pos = 0;
  do {
    int index = -1;
    const int64_t hit = search.FindAny(patterns.Patterns, patterns.Offsets, index, 512, 0, INT64_MAX, pos);
    pos = hit;
    if (hit < 0 || ShouldStop(worker)) break;
    int64_t next = hit + 512;
    const int group = GroupOfPattern(patterns.GroupMap, index);
    std::unique_ptr<TXDRScanFormat> format = FormatClass(FormatOfGroup(group)).New();
    const int64_t last = format->FindEnd(search, hit);
    if (last > hit && !worker->IsStopped()) {
      auto notification = NewNotification<TXDRFoundFileAspect>();
      TXDRFileItem& item = *notification->GetAspect()->Item;
      item.PictureSize = {format->Width(), format->Height()};
      item.Status.SetScanValid();
      item.Extension = std::string(format->CurrentExtension());
      item.Extents.SubRange(regions, regions.LogicalToPhysical(hit), regions.LogicalToPhysical(last));
      const int same = files.IndexOfExtents(item.Extents);
      const bool duplicate = same >= 0 && LowerExtension(files[static_cast<size_t>(same)].Extension) == item.Extension;
      TXSize size;
      if (duplicate) {
        if (group == 0) next = last + 1;
      } else if (group == 0) {
        // A JPEG counts only when its picture decodes; then the search goes on behind it.
        if (format->MakeThumbnail(size, item.Thumbnail, item.Extents, stream)) {
          if (!item.HasPictureSize()) item.PictureSize = size;
          item.Status.SetThumbnailValid();
          ledger.Bytes += item.Extents.Total();
          worker->Notify(*notification);
          next = last + 1;
        }
      } else {
        // HEIC and AVIF pictures count only when they decode, like JPEG; raw
        // and video files are kept either way, and their previews are found as
        // files of their own.
        const bool needed = format->NeedsPicture();
        const bool pictured = needed && format->MakeThumbnail(size, item.Thumbnail, item.Extents, stream);
        if ((!needed || pictured) &&
            ledger.Take(FamilyOfGroup(group), item.Extents[0].Start, item.Extents[item.Extents.Count() - 1].End() - 1)) {
          item.Status.SetThumbnailResult(needed || format->MakeThumbnail(size, item.Thumbnail, item.Extents, stream));
          if (!item.HasPictureSize()) item.PictureSize = size;
          worker->Notify(*notification);
        }
      }
    }
    pos = next;
  } while (!IsTerminating() && !worker->IsStopped() && pos != -1);
}
