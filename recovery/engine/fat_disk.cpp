#include "recovery/engine/fat_disk.h"

#include <algorithm>
#include <cmath>

#include "core/streams/error_record.h"
#include "core/object/notification.h"
#include "core/engine/progress_intf.h"
#include "recovery/disk/block_stream.h"
#include "recovery/disk/byte_access.h"
#include "recovery/disk/disk_errors.h"
#include "recovery/disk/fat_record.h"
#include "recovery/disk/search.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/formats/format_registry.h"
#include "recovery/formats/scan_format.h"

namespace {

constexpr int kBlock = 512;
constexpr int kRecordsPerBlock = kBlock / kDirRecordSize;

IXProgress* ProgressOf(IXWorker* worker) { return worker ? worker->GetProgress() : nullptr; }

// Progress calls that tolerate a worker without progress.
struct Section {
  IXProgress* P;
  Section(IXProgress* p, uint8_t percent, uint32_t max = 0) : P(p) {
    if (!P) return;
    P->BeginSection(percent);
    if (max) P->SetMax(max);
  }
  void Step() const {
    if (P) P->Step();
  }
  void Percent(uint8_t p) const {
    if (P) P->SetPercent(p);
  }
  void End() const {
    if (P) P->EndSection();
  }
};

std::string ExtensionOfName(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

void FillFromEntry(TXDRFileItem& item, const TXFileSystemEntry& entry) {
  item.Extension = ExtensionOfName(entry.Name);
  item.Name = entry.Name;
  item.Created = entry.Created;
  item.Modified = entry.Modified;
  item.Accessed = entry.Accessed;
}

}  // namespace

void TXDRFATDisk::Clear() {
  Fat_.Clear();
  DirClusters_.clear();
  Valid_ = false;
  Seen_.clear();
  Seen_.shrink_to_fit();
}

bool TXDRFATDisk::Open(TXCustomDiskIO& source) {
  Source_ = &source;
  Clear();
  std::array<uint8_t, kBootSectorSize> boot{};
  boot[11] = 0x00, boot[12] = 0x02;  // 512 bytes per sector
  boot[13] = 1;
  bool ok = false;
  TXCustomBufStream* stream = source.GetStream();
  const std::string& fs = source.DiskInfo.FileSystemName;
  if (stream != nullptr && (fs.empty() || fs.find("FAT") != std::string::npos)) {
    ReadBytesAt(*stream, 0, boot.data(), kBootSectorSize);
    const uint8_t type = FatTypeOfBootSector(boot.data());
    ok = (type == ftFAT16 || type == ftFAT32) &&
         IsUsableGeometry(FatGeometryOf(boot.data(), type), type, stream->GetSize());
  }
  const TXFatGeometry g = FatGeometryOf(boot.data(), ftNone);
  if (source.DiskInfo.SectorSize == 0) source.DiskInfo.SectorSize = static_cast<int32_t>(g.BytesPerSector);
  if (source.DiskInfo.ClusterSize == 0) source.DiskInfo.ClusterSize = static_cast<int32_t>(g.ClusterSize);
  Fat_.BootSector = boot;
  if (ok) {
    try {
      Fat_.Load(stream, source.DiskInfo);
      ok = Fat_.ClusterCount() > 2;
    } catch (const EXError&) {
      ok = false;
    }
  }
  Valid_ = ok;
  return ok;
}

int TXDRFATDisk::ReadDirCluster(int blockCount, uint32_t cluster, int64_t offset, IXWorker* worker) {
  if (ShouldStop(worker)) return -1;
  auto object = std::make_unique<TXDRDirClusterObject>();
  object->Cluster = cluster;
  const bool wasFree = Fat_.GetClusterState(cluster) == clAvailableFolder;
  const bool fat32 = Fat_.FatType() == ftFAT32;
  const int64_t size = Stream().GetSize();
  uint8_t block[kBlock];
  bool done = false;
  for (int b = 0; b < blockCount && !done; ++b) {
    const int64_t at = offset + int64_t{kBlock} * b;
    if (at >= size) break;
    ReadBytesAt(Stream(), at, block, kBlock);
    if (b == 0 && IsDotRecord(block)) object->Flags |= TXDRDirClusterObject::dcBeginsDirectory;
    for (int r = 0; r < kRecordsPerBlock; ++r) {
      const uint8_t* rec = block + r * kDirRecordSize;
      if (!IsValidRecord(rec) || IsEndMarker(rec)) {
        done = true;
        break;
      }
      const bool folder = IsFolderRecord(rec);
      if (!folder && !IsFileRecord(rec)) continue;
      std::unique_ptr<TXFileSystemEntry> entry =
          folder ? std::make_unique<TXFileSystemFolderEntry>() : std::make_unique<TXFileSystemEntry>();
      entry->Name = EntryNameOf(rec);
      entry->Size = FileSizeOf(rec);
      const TXRecordDates dates = DatesOf(rec);
      entry->Created = dates.Created;
      entry->Modified = dates.Modified;
      entry->Accessed = dates.Accessed;
      entry->FirstCluster = FirstClusterOf(rec, fat32);
      if (IsDeletedRecord(rec)) entry->Flags |= TXFileSystemEntry::efDeleted;
      object->Entries.push_back(std::move(entry));
    }
  }
  if (wasFree) object->Flags |= TXDRDirClusterObject::dcWasFree;
  DirClusters_.push_back(std::move(object));
  return static_cast<int>(DirClusters_.size()) - 1;
}

void TXDRFATDisk::WalkDirectories(IXWorker* worker) {
  const TXFatGeometry& g = Fat_.Geometry();
  const int blocksPerCluster = static_cast<int>(g.ClusterSize / kBlock);
  // Every cluster is read once: a folder pointing into its own ancestry, or a
  // chain that loops, ends where it meets what was read before.
  std::vector<bool> read(Fat_.ClusterCount(), false);
  std::vector<uint32_t> pending;  // first clusters of folders still to walk

  auto process = [&](int index) {
    if (index < 0 || ShouldStop(worker)) return;
    TXDRDirClusterObject& object = *DirClusters_[static_cast<size_t>(index)];
    object.Flags |= TXDRDirClusterObject::dcWalked;
    // Reversed so that folders are walked in disk order.
    for (auto it = object.Entries.rbegin(); it != object.Entries.rend(); ++it) {
      const TXFileSystemEntry& e = **it;
      if (e.IsFolder() && !e.IsDeleted() && InTable(e.FirstCluster)) pending.push_back(e.FirstCluster);
    }
  };

  if (Fat_.FatType() == ftFAT32) {
    pending.push_back(2);  // the root, wherever the boot sector says it is
  } else {
    process(ReadDirCluster(static_cast<int>(g.MaxRootEntries / kRecordsPerBlock), 1, g.RootOffset, worker));
  }
  while (!pending.empty() && !ShouldStop(worker)) {
    uint32_t k = pending.back();
    pending.pop_back();
    // The folder's clusters, in chain order; its subfolders wait on the stack.
    std::vector<int> indexes;
    while (InTable(k) && !read[k] && !ShouldStop(worker)) {
      read[k] = true;
      indexes.push_back(ReadDirCluster(blocksPerCluster, k, g.ClusterOffset(k), worker));
      k = Fat_.GetNextCluster(k);
    }
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) process(*it);
  }
  std::stable_sort(DirClusters_.begin(), DirClusters_.end(),
                   [](const auto& a, const auto& b) { return a->Cluster < b->Cluster; });
}

void TXDRFATDisk::RecoverEntry(TXFileSystemEntry& entry, TXBlocks& known, IXWorker* worker) {
  auto notification = NewNotification<TXDRFoundFileAspect>();
  TXDRFileItem& item = *notification->GetAspect()->Item;
  entry.Flags |= TXFileSystemEntry::efTaken;
  const TXFatGeometry& g = Fat_.Geometry();
  if (Seen_.size() != Fat_.ClusterCount()) Seen_.assign(Fat_.ClusterCount(), false);

  int64_t remaining = entry.Size;
  uint32_t x = InTable(entry.FirstCluster) ? entry.FirstCluster : 0;
  uint32_t last = 0;
  bool looped = false;
  while (x != 0 && remaining > 0) {
    if (!InTable(x) || Seen_[x]) {
      looped = true;  // a chain that revisits a cluster ends too early
      break;
    }
    Seen_[x] = true;
    item.Extents.Add(g.ClusterOffset(x), std::min(g.ClusterSize, remaining));
    remaining -= g.ClusterSize;
    last = x;
    x = Fat_.GetNextCluster(x);
  }
  // Forget this chain's marks by walking it once more.
  for (uint32_t c = InTable(entry.FirstCluster) ? entry.FirstCluster : 0; c != 0 && InTable(c) && Seen_[c];
       c = Fat_.GetNextCluster(c))
    Seen_[c] = false;
  if (remaining > 0 || looped || last == 0) return;

  for (const TXBlock& b : item.Extents) known.Add(b.Start, b.Length);
  known.Recount();
  known.Add(g.ClusterOffset(last), g.ClusterSize);
  item.Status.SetLiveEntry();
  FillFromEntry(item, entry);
  TXSize size;
  if (const TXDRScanFormatClass* cls = FormatClassOfExtension(item.Extension)) {
    std::unique_ptr<TXDRScanFormat> format = cls->New();
    format->Validate(Stream(), item.Extents);
    item.PictureSize = {format->Width(), format->Height()};
    item.Status.SetThumbnailResult(format->MakeThumbnail(size, item.Thumbnail, item.Extents, Stream()));
  }
  if (!item.HasPictureSize()) item.PictureSize = size;
  if (worker) worker->Notify(*notification);
}

void TXDRFATDisk::RecoverDeletedEntry(TXFileSystemEntry& entry, IXWorker* worker) {
  auto notification = NewNotification<TXDRFoundFileAspect>();
  TXDRFileItem& item = *notification->GetAspect()->Item;
  entry.Flags |= TXFileSystemEntry::efTaken;
  const TXFatGeometry& g = Fat_.Geometry();

  int64_t remaining = entry.Size;
  uint32_t x = entry.FirstCluster;
  bool recoverable = InTable(x) && Fat_.GetClusterState(x) == clAvailable;
  // The file is taken to run through the next free clusters.
  while (recoverable && x != 0 && remaining > 0) {
    item.Extents.Add(g.ClusterOffset(x), std::min(g.ClusterSize, remaining));
    remaining -= g.ClusterSize;
    if (remaining > 0) {
      x = Fat_.GetNextAvailableCluster(x);
      if (x == 0) recoverable = false;
    }
  }
  if (!recoverable) return;

  TXBlockStream blocks(Stream(), item.Extents);
  TXSearch search(&blocks, worker);
  const int64_t n = std::min<int64_t>(4096, item.Extents.Total());
  if (search.AllEqualAt(0x00, n, 0) || search.AllEqualAt(0xFF, n, 0)) return;  // wiped

  item.Status.SetDeletedEntry();
  FillFromEntry(item, entry);
  TXSize size;
  if (const TXDRScanFormatClass* cls = FormatClassOfExtension(item.Extension)) {
    std::unique_ptr<TXDRScanFormat> format = cls->New();
    if (!format->Check(search, 0)) return;
    item.PictureSize = {format->Width(), format->Height()};
    item.Status.SetThumbnailResult(format->MakeThumbnail(size, item.Thumbnail, item.Extents, Stream()));
  }
  if (!item.HasPictureSize()) item.PictureSize = size;
  if (worker) worker->Notify(*notification);
}

void TXDRFATDisk::RecoverEntries(TXBlocks& known, IXWorker* worker) {
  if (!Valid_) return;
  Section walk(ProgressOf(worker), 10);
  WalkDirectories(worker);
  walk.End();
  if (ShouldStop(worker)) return;

  size_t b = 0;
  for (const auto& object : DirClusters_) b += object->Entries.size();
  Section steps(ProgressOf(worker), 90, static_cast<uint32_t>(std::min<size_t>(2 * b + 1, UINT32_MAX)));
  for (const auto& object : DirClusters_) {
    object->Listed = true;
    for (const auto& entry : object->Entries) {
      if (entry->IsFolder()) continue;
      if (ShouldStop(worker)) return;
      if (!entry->IsDeleted()) RecoverEntry(*entry, known, worker);
      steps.Step();
    }
  }
  for (const auto& object : DirClusters_) {
    for (const auto& entry : object->Entries) {
      if (entry->IsFolder()) continue;
      if (ShouldStop(worker)) return;
      if (entry->IsDeleted()) RecoverDeletedEntry(*entry, worker);
      steps.Step();
    }
  }
  steps.End();
}

bool TXDRFATDisk::IsLostDirectory(uint32_t cluster, bool& pastEnd) {
  const TXFatGeometry& g = Fat_.Geometry();
  const int64_t size = Stream().GetSize();
  uint8_t block[kBlock];
  static const uint8_t zeros[kDirRecordSize] = {};
  for (uint32_t b = 0; b < g.SectorsPerCluster; ++b) {
    const int64_t at = g.ClusterOffset(cluster) + int64_t{kBlock} * b;
    if (at >= size) {
      pastEnd = true;
      return false;
    }
    ReadBytesAt(Stream(), at, block, kBlock);
    if (b == 0 && std::equal(block, block + kDirRecordSize, zeros)) return false;
    for (int r = 0; r < kRecordsPerBlock; ++r)
      if (!IsValidRecord(block + r * kDirRecordSize)) return false;
  }
  return true;
}

void TXDRFATDisk::RecoverLostEntries(IXWorker* worker) {
  if (!Valid_) return;
  const TXFatGeometry& g = Fat_.Geometry();
  const uint32_t count = Fat_.ClusterCount();
  Section search(ProgressOf(worker), 50);
  bool pastEnd = false;
  for (uint32_t i = 0; i < count && !pastEnd && !ShouldStop(worker); ++i) {
    search.Percent(static_cast<uint8_t>(std::lround(100.0 * i / count)));
    if (Fat_.GetClusterState(i) != clAvailable) continue;
    try {
      if (!IsLostDirectory(i, pastEnd)) continue;
      Fat_.SetClusterState(i, clAvailableFolder);
      ReadDirCluster(static_cast<int>(g.ClusterSize / kBlock), i, g.ClusterOffset(i), worker);
    } catch (const EXError& e) {
      // A lost card or a cancel ends the scan; anything else only this cluster.
      if (e.Code() == errDeviceMissing || e.Code() == errCancelled) throw;
    }
  }
  search.End();
  if (ShouldStop(worker)) return;

  size_t b = 1;
  for (const auto& object : DirClusters_) b += object->Entries.size();
  Section steps(ProgressOf(worker), 50, static_cast<uint32_t>(std::min<size_t>(b, UINT32_MAX)));
  for (const auto& object : DirClusters_) {
    for (const auto& entry : object->Entries) {
      if (entry->IsTaken() || entry->IsFolder()) continue;
      if (ShouldStop(worker)) return;
      RecoverDeletedEntry(*entry, worker);
      steps.Step();
    }
  }
  steps.End();
}
