/*
 * Runs the scans that find files on a card. Run subscribes FoundFile to the worker's found-file
 * notifications, lets the subclass Scan, and finishes with the recorded error. The deep scan reads
 * the FAT and exFAT partitions of a trusted partition table, or else the whole card as one FAT or
 * exFAT volume, recovering entries and lost entries before it carves. Without any file system it
 * only carves. When live extents are known, carving runs twice: first outside them, then up to the
 * last live byte, with the live clusters kept out of photos' pieces.
 */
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

namespace {

TXDateTime Now() { return TXDateTime::FromSystemClock(std::chrono::system_clock::now()); }

// Opens and closes a progress section around a phase.
class TXSection {
 public:
  TXSection(IXWorker& worker, uint8_t percent) : Progress_(worker.GetProgress()) {
    if (Progress_) Progress_->BeginSection(percent);
  }
  // Ends the section even when a phase returns early or throws, since the destructor runs on
  // unwinding.
  ~TXSection() {
    if (Progress_) Progress_->EndSection();
  }

 private:
  IXProgress* Progress_;
};

// The counter is zero-padded to six digits, so 42 with ".jpg" gives "000042.jpg"; larger counters
// simply get more digits.
std::string Numbered(int32_t counter, const std::string& extension) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06d", counter);
  return digits + extension;
}

}  // namespace

TXCustomDRScanThread::TXCustomDRScanThread(TXDRWorkerGear* gear, TXRef<IXWorker> worker,
                                           TXDRData& data)
    : TXCustomDRThread(gear, std::move(worker), data) {}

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
  // ElapsedTime first holds the start and ends as the difference of the two timestamps' Days.
  Data.ElapsedTime = TXDateTime{Now().Days - started.Days};
  // While the program terminates, the thread only removes its end hook; it neither unsubscribes
  // nor finishes the worker.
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
  // Drops finds with no bytes, finds whose extension is outside the accepted set, and deleted
  // entries whose extents an accepted file already has.
  if (item.Extents.Total() == 0) return;
  if (!Data.FileExtensions.count(LowerExtension(item.Extension))) return;
  if (item.Status.IsDeletedEntry() && Data.Accepted.IndexOfExtents(item.Extents) >= 0) return;
  auto added = MakeCounted<TXDRFileItem>(TXCountMode::cmThreadSafe);
  added->Assign(item);
  // Volume-relative extents become card offsets. For example, block 4096 of a partition starting
  // at 1048576 becomes 1052672.
  if (ExtentShift != 0) {
    TXBlocks shifted;
    for (const TXBlock& b : added->Extents) shifted.Add(b.Start + ExtentShift, b.Length);
    added->Extents = shifted;
  }
  // The counter rises before naming, so the first nameless file of a deep scan is 000001.
  if (added->Name.empty()) added->Name = Numbered(++FileCounter, added->Extension);
  Data.Accepted.Append(added);
  // Nothing changes the item once it is posted.
  auto post = NewNotification<TXDRAddFileAspect>(TXCountMode::cmThreadSafe);
  post->GetAspect()->Item = std::move(added);
  post->GetAspect()->Scan = ScanNumber;
  Worker->Post(post);
}

bool TXDRDeepScanThread::Stopping() const { return ShouldStop(Worker.get()); }

int TXDRDeepScanThread::Jobs() const { return Data.CarveJobs > 0 ? Data.CarveJobs : DefaultCarveJobs(); }

void TXDRDeepScanThread::Scan() {
  OperationName = "DeepScan";
  FileCounter = 0;
  TXStream* stream = Data.Source->GetStream();
  // Everything one scan gathers is reset, so a repeated scan starts with no accepted files,
  // ledger, geometry or live extents.
  Data.Accepted.Clear();
  Data.KnownExtents.Clear();
  Ledger_ = {};
  Geometry_ = {};
  LiveExtents_.Clear();
  const int64_t size = stream->GetSize();
  const TXPartitionTable table = ReadPartitionTable(Data.Source->FileName(), size);
  // A trusted table with partitions takes the partition path, and nothing below runs.
  if (table.Trusted() && !table.Partitions.empty()) {
    ScanPartitions(table);
    return;
  }
  // Without such a table the card itself is tried as FAT, and as exFAT only when FAT fails.
  const bool fat = Data.FATDisk.Open(*Data.Source);
  const bool exfat = !fat && Data.ExFATDisk.Open(*Data.Source);
  if (!fat && !exfat) {
    Carve(size);
    return;
  }
  if (fat)
    NoteGeometry(Data.FATDisk, 0);
  else
    NoteGeometry(Data.ExFATDisk, 0);
  if (Stopping()) return;
  {
    // The sections of 35, 15 and 50 share the scan's progress; the carving's 50 is split again
    // into two halves below.
    TXSection section(*Worker, 35);
    if (fat)
      Data.FATDisk.RecoverEntries(Data.KnownExtents, Worker.get(), Jobs());
    else
      Data.ExFATDisk.RecoverEntries(Data.KnownExtents, Worker.get(), Jobs());
  }
  if (Stopping()) return;
  {
    TXSection section(*Worker, 15);
    if (fat)
      Data.FATDisk.RecoverLostEntries(Worker.get(), Jobs());
    else
      Data.ExFATDisk.RecoverLostEntries(Worker.get(), Jobs());
  }
  if (Stopping()) return;
  TXSection carving(*Worker, 50);
  // With no live extents, one carving covers the whole card with nothing left out.
  if (Data.KnownExtents.Empty()) {
    Carve(size);
    return;
  }
  if (Stopping()) return;
  Data.KnownExtents.Normalise();
  // After Normalise the last block ends furthest. For example, Start 1000 and Length 24 give end
  // 1023, so the second carving covers [0, 1024).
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
    // Live files' clusters stay out of photos' pieces, whatever their type.
    LiveExtents_ = std::move(Data.KnownExtents);
    // The moved-from set is cleared, so the second Carve leaves nothing out of [0, end + 1).
    Data.KnownExtents.Clear();
    Carve(end + 1);
  }
}

void TXDRDeepScanThread::ScanPartitions(const TXPartitionTable& table) {
  std::vector<TXPartition> chosen;
  // An OnlyPartition of 0 takes every partition; any other value takes only the partition with
  // that number.
  for (const TXPartition& p : table.Partitions)
    if (Data.OnlyPartition == 0 || p.Number == Data.OnlyPartition) chosen.push_back(p);
  if (chosen.empty()) return;
  // Carving covers the single chosen partition's bytes, or the whole card when every partition was
  // taken.
  const int64_t from = Data.OnlyPartition != 0 ? chosen[0].Start : 0;
  const int64_t to = Data.OnlyPartition != 0 ? chosen[0].Start + chosen[0].Size : Data.Source->GetStream()->GetSize();
  {
    TXSection section(*Worker, 50);
    for (const TXPartition& p : chosen) {
      if (Stopping()) return;
      // Each partition gets an equal share; with three partitions, each gets 33 percent.
      TXSection one(*Worker, static_cast<uint8_t>(100 / chosen.size()));
      if (p.FileSystemType != "vfat" && p.FileSystemType != "exfat") continue;
      TXPartitionDiskIO volume;
      if (!volume.OpenPartition(*Data.Source, p.Start, p.Size, FileSystemNameOf(p.FileSystemType, p.FileSystemVersion)))
        continue;
      TXBlocks known;
      // ExtentShift is set while the volume is read, so FoundFile posts card offsets; it is reset
      // before carving.
      ExtentShift = p.Start;
      if (p.FileSystemType == "vfat") {
        TXDRFATDisk fat;
        if (fat.Open(volume)) {
          NoteGeometry(fat, p.Start);
          RecoverVolume(fat, known);
        }
      } else {
        TXDRExFATDisk exfat;
        if (exfat.Open(volume)) {
          NoteGeometry(exfat, p.Start);
          RecoverVolume(exfat, known);
        }
      }
      ExtentShift = 0;
      // known is relative to the volume; adding p.Start makes it card-wide.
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
  // Here end is one past the last live byte, capped at the carving's end.
  const int64_t end = std::min(to, lastKnown.Start + lastKnown.Length);
  {
    TXSection section(*Worker, 50);
    Carve(to, from);
  }
  if (Stopping()) return;
  {
    TXSection section(*Worker, 50);
    LiveExtents_ = std::move(Data.KnownExtents);
    Data.KnownExtents.Clear();
    Carve(end, from);
  }
}

template <class Disk>
void TXDRDeepScanThread::RecoverVolume(Disk& disk, TXBlocks& known) {
  {
    TXSection entries(*Worker, 70);
    disk.RecoverEntries(known, Worker.get(), Jobs());
  }
  // Lost entries are skipped once the scan is stopping; the 70/30 split applies within the
  // partition's share.
  if (!Stopping()) {
    TXSection lost(*Worker, 30);
    disk.RecoverLostEntries(Worker.get(), Jobs());
  }
}

void TXDRDeepScanThread::NoteGeometry(const TXDRFATDisk& fat, int64_t shift) {
  // Only the first volume found sets the geometry; shift turns its data start into a card offset.
  if (Geometry_.ClusterSize != 0) return;
  const TXFatGeometry& g = fat.Fat().Geometry();
  Geometry_ = {g.ClusterSize, g.DataStart + shift};
}

void TXDRDeepScanThread::NoteGeometry(const TXDRExFATDisk& exfat, int64_t shift) {
  if (Geometry_.ClusterSize != 0) return;
  const auto& g = exfat.Volume().Geometry();
  Geometry_ = {g.ClusterSize(), g.HeapOffset() + shift};
}

void TXDRDeepScanThread::Carve(int64_t total, int64_t from) {
  SetProgressTotal(total, from);
  TXBlocks regions;
  // What is skipped is the known extents plus everything before from, and its complement up to
  // total is carved. For example, from 100, total 500 and known [200, 250) give [100, 200) and
  // [250, 500).
  if (!Data.KnownExtents.Empty() || from > 0) {
    TXBlocks skipped = Data.KnownExtents;
    if (from > 0) skipped.Add(0, from);
    skipped.Normalise();
    regions.Complement(skipped, total);
  } else {
    regions.Add(0, total);
  }
  try {
    TXCarveGeometry geometry = Geometry_;
    // Taken points at LiveExtents_, which is empty in the first carving and holds the live
    // clusters in the second.
    geometry.Taken = &LiveExtents_;
    if (!Stopping())
      CarveRegions(*Data.Source->GetStream(), regions, Data.Accepted, Worker.get(), Ledger_, Jobs(), geometry);
  } catch (...) {
    // The stream's progress hook is removed whether the carving ends or throws.
    SetProgressTotal(0);
    throw;
  }
  SetProgressTotal(0);
}

void TXDRDeepScanThread::SetProgressTotal(int64_t total, int64_t from) {
  ProgressTotal = total - from;
  ProgressFrom = from;
  if (TXCustomBufStream* stream = Data.Source->GetStream()) {
    // A total of 0 or less unhooks the stream; otherwise each fill reports its offset to
    // FillProgress.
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
    // For example, from 1000, total 5000 (ProgressTotal 4000) and offset 3000 give 50 percent;
    // offsets outside the range clamp to 0 or 100.
    const double percent =
        std::round(100.0 * static_cast<double>(offset - ProgressFrom) / static_cast<double>(ProgressTotal));
    progress->SetPercent(static_cast<uint8_t>(std::clamp(percent, 0.0, 100.0)));
  } catch (const EXError&) {
    CheckError();
  }
}
