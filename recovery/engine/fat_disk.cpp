/*
 * Recovers files from the directory records of a FAT16 or FAT32 volume. Open checks the boot
 * sector and loads the table. RecoverEntries walks the folders from the root, keeping each
 * directory cluster's records as a TXDRDirClusterObject in DirClusters_, sorted by cluster. It
 * recovers live files along their chains, then deleted files laid over the free runs that follow
 * their first cluster, within a budget. RecoverLostEntries scans free clusters for ones that read
 * as directories, gives them paths through NameLostFolders and recovers every file entry not yet
 * taken. The efTaken flag set by both recover functions, and the budget set on the first
 * admission, are what the two passes share.
 */
#include "recovery/engine/fat_disk.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

#include "core/streams/error_record.h"
#include "core/object/notification.h"
#include "core/engine/progress_intf.h"
#include "recovery/disk/block_stream.h"
#include "recovery/disk/byte_access.h"
#include "recovery/disk/disk_errors.h"
#include "recovery/disk/fat_record.h"
#include "recovery/disk/search.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/engine/safe_name.h"
#include "recovery/formats/format_registry.h"
#include "recovery/formats/scan_format.h"

namespace {

// Directories are read in 512-byte blocks whatever the sector size.
constexpr int kBlock = 512;
constexpr int kRecordsPerBlock = kBlock / kDirRecordSize;

IXProgress* ProgressOf(IXWorker* worker) { return worker ? worker->GetProgress() : nullptr; }

// Progress calls that tolerate a worker without progress.
struct Section {
  IXProgress* P;
  // A max of 0 leaves the max unset; unlike a scoped object, End has to be called by hand.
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

// The extension stays the short name's, as stored: what the type checks know.
void FillFromEntry(TXDRFileItem& item, const TXFileSystemEntry& entry, const std::string& folder) {
  // The shown name prefers the long name, while the extension comes from the short name.
  item.Extension = ExtensionOfName(entry.Name);
  item.Name = entry.LongName.empty() ? entry.Name : entry.LongName;
  item.Folder = folder;
  item.Created = entry.Created;
  item.Modified = entry.Modified;
  item.Accessed = entry.Accessed;
}

// A folder's name in a path: its long name, or its short name without the
// dot an empty extension leaves.
std::string FolderNameOf(const TXFileSystemEntry& entry) {
  if (!entry.LongName.empty()) return entry.LongName;
  std::string name = entry.Name;
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

}  // namespace

void TXDRFATDisk::Clear() {
  Fat_.Clear();
  DirClusters_.clear();
  Valid_ = false;
  Held_.clear();
  // Releases the memory of the per-cluster marks too, not only their contents.
  Held_.shrink_to_fit();
  FreeRuns_.Clear();
  BudgetSet_ = false;
  BudgetBytes_ = BudgetPieces_ = 0;
}

bool TXDRFATDisk::Open(TXCustomDiskIO& source) {
  Source_ = &source;
  Clear();
  std::array<uint8_t, kBootSectorSize> boot{};
  // Defaults of 512 bytes per sector (little-endian at offset 11) and one sector per cluster
  // (offset 13), so the geometry read below has sizes even when no boot sector was read.
  boot[11] = 0x00, boot[12] = 0x02;  // 512 bytes per sector
  boot[13] = 1;
  bool ok = false;
  TXCustomBufStream* stream = source.GetStream();
  const std::string& fs = source.DiskInfo.FileSystemName;
  // Any file system name containing "FAT", or none, gets the boot sector read; only FAT16 and
  // FAT32 with a geometry usable for the stream's size pass.
  if (stream != nullptr && (fs.empty() || fs.find("FAT") != std::string::npos)) {
    ReadBytesAt(*stream, 0, boot.data(), kBootSectorSize);
    const uint8_t type = FatTypeOfBootSector(boot.data());
    ok = (type == ftFAT16 || type == ftFAT32) &&
         IsUsableGeometry(FatGeometryOf(boot.data(), type), type, stream->GetSize());
  }
  const TXFatGeometry g = FatGeometryOf(boot.data(), ftNone);
  // The sector and cluster sizes are filled in even when the volume turns out unusable.
  if (source.DiskInfo.SectorSize == 0) source.DiskInfo.SectorSize = static_cast<int32_t>(g.BytesPerSector);
  if (source.DiskInfo.ClusterSize == 0) source.DiskInfo.ClusterSize = static_cast<int32_t>(g.ClusterSize);
  Fat_.BootSector = boot;
  if (ok) {
    try {
      Fat_.Load(stream, source.DiskInfo);
      // A table of 2 clusters or fewer is treated as no volume.
      ok = Fat_.ClusterCount() > 2;
    } catch (const EXError&) {
      ok = false;
    }
  }
  Valid_ = ok;
  return ok;
}

int TXDRFATDisk::ReadDirCluster(int blockCount, uint32_t cluster, int64_t offset, TXLongNameReader& names,
                                IXWorker* worker) {
  // Returns the index of the new object in DirClusters_, or -1 when stopping.
  if (ShouldStop(worker)) return -1;
  auto object = std::make_unique<TXDRDirClusterObject>();
  object->Cluster = cluster;
  // A cluster the lost scan marked as a folder is tagged dcWasFree, which NameLostFolders uses to
  // tell lost clusters apart.
  const bool wasFree = Fat_.GetClusterState(cluster) == clAvailableFolder;
  const bool fat32 = Fat_.FatType() == ftFAT32;
  const int64_t size = Stream().GetSize();
  uint8_t block[kBlock];
  bool done = false;
  for (int b = 0; b < blockCount && !done; ++b) {
    const int64_t at = offset + int64_t{kBlock} * b;
    if (at >= size) break;
    ReadBytesAt(Stream(), at, block, kBlock);
    // Only a first block starting with a dot record marks the first cluster of a directory.
    if (b == 0 && IsDotRecord(block)) object->Flags |= TXDRDirClusterObject::dcBeginsDirectory;
    for (int r = 0; r < kRecordsPerBlock; ++r) {
      const uint8_t* rec = block + r * kDirRecordSize;
      // An invalid record or the end marker ends the whole cluster and drops any partial long
      // name.
      if (!IsValidRecord(rec) || IsEndMarker(rec)) {
        names.Reset();
        done = true;
        break;
      }
      if (IsLongNameRecord(rec)) {
        // Long-name records collect in `names`, which lives across calls, so a long name begun at
        // the end of one cluster can finish in the next.
        names.Add(rec);
        continue;
      }
      const bool folder = IsFolderRecord(rec);
      // A record that is neither file nor folder breaks any long name being collected.
      if (!folder && !IsFileRecord(rec)) {
        names.Reset();
        continue;
      }
      std::unique_ptr<TXFileSystemEntry> entry =
          folder ? std::make_unique<TXFileSystemFolderEntry>() : std::make_unique<TXFileSystemEntry>();
      entry->Name = EntryNameOf(rec);
      entry->LongName = names.Take(rec);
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
  // The FAT16 root uses no clusters; it is read as one object numbered 1, with MaxRootEntries /
  // records-per-block blocks from RootOffset.
  const int blocksPerCluster = static_cast<int>(g.ClusterSize / kBlock);
  // Every cluster is read once: a folder pointing into its own ancestry, or a
  // chain that loops, ends where it meets what was read before.
  std::vector<bool> read(Fat_.ClusterCount(), false);
  // First clusters of folders still to walk, with their paths.
  std::vector<std::pair<uint32_t, std::string>> pending;
  TXLongNameReader names;

  auto process = [&](int index) {
    if (index < 0 || ShouldStop(worker)) return;
    TXDRDirClusterObject& object = *DirClusters_[static_cast<size_t>(index)];
    object.Flags |= TXDRDirClusterObject::dcWalked;
    // Reversed so that folders are walked in disk order.
    for (auto it = object.Entries.rbegin(); it != object.Entries.rend(); ++it) {
      const TXFileSystemEntry& e = **it;
      if (e.IsFolder() && !e.IsDeleted() && InTable(e.FirstCluster))
        pending.emplace_back(e.FirstCluster, SubFolder(object.Folder, FolderNameOf(e)));
    }
  };

  if (Fat_.FatType() == ftFAT32) {
    pending.emplace_back(2, std::string());  // the root, wherever the boot sector says it is
  } else {
    // The root object is processed at once; a -1 index is ignored by process.
    process(ReadDirCluster(static_cast<int>(g.MaxRootEntries / kRecordsPerBlock), 1, g.RootOffset, names, worker));
  }
  while (!pending.empty() && !ShouldStop(worker)) {
    uint32_t k = pending.back().first;
    const std::string folder = std::move(pending.back().second);
    pending.pop_back();
    names.Reset();
    // The folder's clusters, in chain order; its subfolders wait on the stack.
    std::vector<int> indexes;
    // Follows the folder's chain, stopping at a cluster outside the table or one already read.
    while (InTable(k) && !read[k] && !ShouldStop(worker)) {
      read[k] = true;
      const int index = ReadDirCluster(blocksPerCluster, k, g.ClusterOffset(k), names, worker);
      // The path is stored on every cluster of the folder, not only on the first.
      if (index >= 0) DirClusters_[static_cast<size_t>(index)]->Folder = folder;
      indexes.push_back(index);
      k = Fat_.GetNextCluster(k);
    }
    // Processing the clusters from last to first, each in reverse, leaves the folder's first
    // subfolder on top of the stack.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) process(*it);
  }
  // Sorted by cluster number (stable, so equal numbers keep walk order), later passes go in disk
  // order, with the FAT16 root (cluster 1) first.
  std::stable_sort(DirClusters_.begin(), DirClusters_.end(),
                   [](const auto& a, const auto& b) { return a->Cluster < b->Cluster; });
}

void TXDRFATDisk::RecoverEntry(TXFileSystemEntry& entry, const std::string& folder, TXBlocks& known,
                               TXEntryAnnouncer& announcer) {
  auto notification = NewNotification<TXDRFoundFileAspect>();
  TXDRFileItem& item = *notification->GetAspect()->Item;
  // Taken even if it is not announced, so the lost pass never tries it again.
  entry.Flags |= TXFileSystemEntry::efTaken;
  const TXFatGeometry& g = Fat_.Geometry();
  // Held_ is sized lazily, on the first live file.
  if (Held_.size() != Fat_.ClusterCount()) Held_.assign(Fat_.ClusterCount(), false);

  int64_t remaining = entry.Size;
  uint32_t x = InTable(entry.FirstCluster) ? entry.FirstCluster : 0;
  uint32_t last = 0;
  bool broken = false;
  uint64_t steps = 0;
  // Runs until the size is covered or the next cluster is 0; 10000 bytes with 4096-byte clusters
  // give extents 4096, 4096, 1808, with remaining going 5904, 1808, then -2288.
  while (x != 0 && remaining > 0) {
    if (!InTable(x)) {
      broken = true;
      break;
    }
    if (Held_[x]) {
      // Its own chain coming back, or a cluster an earlier live file holds: the
      // chain ends too early either way. Clusters stay held even when this file
      // is not announced, so no later chain walks them again.
      if (!InChain(entry.FirstCluster, steps, x)) entry.Flags |= TXFileSystemEntry::efCrossLinked;
      broken = true;
      break;
    }
    Held_[x] = true;
    ++steps;
    item.Extents.Add(g.ClusterOffset(x), std::min(g.ClusterSize, remaining));
    remaining -= g.ClusterSize;
    last = x;
    x = Fat_.GetNextCluster(x);
  }
  // Bytes left over (a chain ending early), a broken chain, or no cluster at all (size 0 or a
  // first cluster outside the table) means no notification.
  if (remaining > 0 || broken || last == 0) return;

  // Add keeps the total, so there is nothing to recount (a recount per file
  // would make many small files cost the square of their number).
  for (const TXBlock& b : item.Extents) known.Add(b.Start, b.Length);
  // The whole last cluster is added so its slack counts as known.
  known.Add(g.ClusterOffset(last), g.ClusterSize);
  item.Status.SetLiveEntry();
  FillFromEntry(item, entry, folder);
  std::unique_ptr<TXDRScanFormat> format;
  if (const TXDRScanFormatClass* cls = FormatClassOfExtension(item.Extension)) {
    format = cls->New();
    // A live file is announced whatever Validate finds; only the picture size is taken from the
    // format.
    format->Validate(Stream(), item.Extents);
    item.PictureSize = {format->Width(), format->Height()};
  }
  announcer.Add(std::move(notification), format.get());
}

void TXDRFATDisk::RecoverDeletedEntry(TXFileSystemEntry& entry, const std::string& folder, IXWorker* worker,
                                      TXEntryAnnouncer& announcer) {
  auto notification = NewNotification<TXDRFoundFileAspect>();
  TXDRFileItem& item = *notification->GetAspect()->Item;
  // Taken before the budget test, so an over-budget entry is not retried by the lost pass either.
  entry.Flags |= TXFileSystemEntry::efTaken;
  if (entry.Flags & TXFileSystemEntry::efOverBudget) return;
  const TXFatGeometry& g = Fat_.Geometry();

  // The file is taken to run through the next free clusters: whole free runs at a time.
  const TXDeletedSpan span = SpanOf(entry);
  // Span fitting fails when the first cluster is not free or too few free clusters follow.
  if (!span.Fits) return;
  int64_t remaining = entry.Size;
  for (int64_t r = span.FirstRun; r <= span.LastRun && remaining > 0; ++r) {
    const TXFreeRuns::TXRun& run = FreeRuns_[static_cast<size_t>(r)];
    // The first run is used from the entry's first cluster, later runs whole, each taking at most
    // what is left of the size.
    const uint32_t from = r == span.FirstRun ? entry.FirstCluster : run.Start;
    const int64_t bytes = std::min(remaining, int64_t{run.Start + run.Count - from} * g.ClusterSize);
    item.Extents.Add(g.ClusterOffset(from), bytes);
    remaining -= bytes;
  }

  TXBlockStream blocks(Stream(), item.Extents);
  TXSearch search(&blocks, worker);
  const int64_t n = std::min<int64_t>(4096, item.Extents.Total());
  // Only the first 4096 bytes, or fewer for a smaller file, are looked at.
  if (search.AllEqualAt(0x00, n, 0) || search.AllEqualAt(0xFF, n, 0)) return;  // wiped

  item.Status.SetDeletedEntry();
  FillFromEntry(item, entry, folder);
  std::unique_ptr<TXDRScanFormat> format;
  if (const TXDRScanFormatClass* cls = FormatClassOfExtension(item.Extension)) {
    format = cls->New();
    // A file its format does not recognise is dropped; files with no known format are announced
    // without a check.
    if (!format->Check(search, 0)) return;
    item.PictureSize = {format->Width(), format->Height()};
  }
  announcer.Add(std::move(notification), format.get());
}

void TXDRFATDisk::RecoverEntries(TXBlocks& known, IXWorker* worker, int jobs) {
  if (!Valid_) return;
  TXEntryAnnouncer announcer(Stream(), worker, jobs);
  // Run announces what was added even when the listing throws.
  announcer.Run([&] { ListEntries(known, worker, announcer); });
}

void TXDRFATDisk::ListEntries(TXBlocks& known, IXWorker* worker, TXEntryAnnouncer& announcer) {
  Section walk(ProgressOf(worker), 10);
  WalkDirectories(worker);
  walk.End();
  if (ShouldStop(worker)) return;

  size_t b = 0;
  for (const auto& object : DirClusters_) b += object->Entries.size();
  // The max counts every entry twice, folders included, though only files step, once in each loop
  // below.
  Section steps(ProgressOf(worker), 90, static_cast<uint32_t>(std::min<size_t>(2 * b + 1, UINT32_MAX)));
  for (const auto& object : DirClusters_) {
    // Marks the objects that this listing went through.
    object->Listed = true;
    for (const auto& entry : object->Entries) {
      if (entry->IsFolder()) continue;
      if (ShouldStop(worker)) return;
      if (!entry->IsDeleted()) RecoverEntry(*entry, object->Folder, known, announcer);
      steps.Step();
    }
  }
  // Free runs come from the table state, after the live pass and before the deleted files are
  // admitted and laid out.
  IndexFreeClusters();
  std::vector<TXFileSystemEntry*> deleted;
  for (const auto& object : DirClusters_)
    for (const auto& entry : object->Entries)
      if (!entry->IsFolder() && entry->IsDeleted()) deleted.push_back(entry.get());
  AdmitDeletedEntries(deleted);
  for (const auto& object : DirClusters_) {
    for (const auto& entry : object->Entries) {
      if (entry->IsFolder()) continue;
      if (ShouldStop(worker)) return;
      if (entry->IsDeleted()) RecoverDeletedEntry(*entry, object->Folder, worker, announcer);
      steps.Step();
    }
  }
  steps.End();
}

bool TXDRFATDisk::InChain(uint32_t first, uint64_t steps, uint32_t cluster) const {
  // Follows at most `steps` clusters from `first`, the length of the chain walked so far.
  for (uint32_t c = first; steps > 0 && c != 0; --steps, c = Fat_.GetNextCluster(c))
    if (c == cluster) return true;
  return false;
}

void TXDRFATDisk::IndexFreeClusters() {
  // Clusters the lost scan marked as folders are no longer clAvailable and so fall out of the free
  // runs.
  FreeRuns_.Index(2, Fat_.ClusterCount(), [this](uint32_t c) { return Fat_.GetClusterState(c) == clAvailable; });
}

TXDRFATDisk::TXDeletedSpan TXDRFATDisk::SpanOf(const TXFileSystemEntry& entry) const {
  TXDeletedSpan span;
  const int64_t cs = Fat_.Geometry().ClusterSize;
  // First is negative when the first cluster is outside the table or not free.
  const int64_t first = InTable(entry.FirstCluster) ? FreeRuns_.RunOf(entry.FirstCluster) : -1;
  if (first < 0 || cs <= 0) return span;
  const uint64_t rank = FreeRuns_.RankOf(entry.FirstCluster, first);
  // Clusters needed, rounded up: 10000 bytes with 4096-byte clusters need 3.
  const uint64_t needed = entry.Size > 0 ? static_cast<uint64_t>((entry.Size + cs - 1) / cs) : 0;
  if (rank + needed > FreeRuns_.FreeCount()) return span;  // too few free clusters follow
  span.Fits = true;
  span.FirstRun = span.LastRun = first;
  // The last run is the one holding the last needed free cluster: a start of rank 10 needing 3
  // clusters ends in the run of rank 12.
  if (needed > 1) span.LastRun = FreeRuns_.RunOfRank(rank + needed - 1);
  return span;
}

void TXDRFATDisk::AdmitDeletedEntries(const std::vector<TXFileSystemEntry*>& entries) {
  // Deleted files may overlap one another, but a card cannot hold much more of
  // them than its free space: what all of them claim is bounded by a few times
  // the free space (bytes) and the free runs (pieces), with an allowance per
  // entry. The smallest claims go first, so a flood of huge entries cannot
  // crowd out an ordinary file.
  constexpr int64_t kOverlap = 4;
  if (!BudgetSet_) {
    BudgetSet_ = true;
    // Set once: with 1000 free clusters of 4096 bytes in 50 runs, 16,384,000 bytes and 200 pieces.
    BudgetBytes_ = kOverlap * static_cast<int64_t>(FreeRuns_.FreeCount()) * Fat_.Geometry().ClusterSize;
    BudgetPieces_ = kOverlap * static_cast<int64_t>(FreeRuns_.Size());
  }
  // Each call adds an allowance of 4 pieces per entry it is given; 10 entries add 40.
  BudgetPieces_ += kOverlap * static_cast<int64_t>(entries.size());
  struct Claim {
    int64_t Bytes, Pieces;
    size_t Index;
  };
  std::vector<Claim> claims;
  for (size_t i = 0; i < entries.size(); ++i) {
    const TXDeletedSpan span = SpanOf(*entries[i]);
    // Entries whose span does not fit get no claim and no mark; SpanOf turns them away later
    // anyway. A negative size claims 0 bytes.
    if (span.Fits) claims.push_back({std::max<int64_t>(entries[i]->Size, 0), span.LastRun - span.FirstRun + 1, i});
  }
  std::sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) {
    // Ties in size go to fewer pieces, then to list order.
    return std::tie(a.Bytes, a.Pieces, a.Index) < std::tie(b.Bytes, b.Pieces, b.Index);
  });
  for (const Claim& c : claims) {
    // A claim has to fit both budgets; a refused claim takes nothing, so later claims can still
    // fit.
    if (c.Bytes <= BudgetBytes_ && c.Pieces <= BudgetPieces_) {
      BudgetBytes_ -= c.Bytes;
      BudgetPieces_ -= c.Pieces;
    } else {
      entries[c.Index]->Flags |= TXFileSystemEntry::efOverBudget;
    }
  }
}

// A free cluster reads as a directory when its first record is not all zeros and every record of
// every block is valid.
bool TXDRFATDisk::IsLostDirectory(uint32_t cluster, bool& pastEnd) {
  const TXFatGeometry& g = Fat_.Geometry();
  const int64_t size = Stream().GetSize();
  uint8_t block[kBlock];
  static const uint8_t zeros[kDirRecordSize] = {};
  // Every record of the cluster, whatever the sector size.
  const int64_t blocks = g.ClusterSize / kBlock;
  for (int64_t b = 0; b < blocks; ++b) {
    const int64_t at = g.ClusterOffset(cluster) + int64_t{kBlock} * b;
    if (at >= size) {
      // A cluster running past the stream's end sets pastEnd, which ends the caller's scan.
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

void TXDRFATDisk::RecoverLostEntries(IXWorker* worker, int jobs) {
  if (!Valid_) return;
  TXEntryAnnouncer announcer(Stream(), worker, jobs);
  // Run announces what was added even when the scan throws.
  announcer.Run([&] { ListLostEntries(worker, announcer); });
}

void TXDRFATDisk::ListLostEntries(IXWorker* worker, TXEntryAnnouncer& announcer) {
  const TXFatGeometry& g = Fat_.Geometry();
  const uint32_t count = Fat_.ClusterCount();
  Section search(ProgressOf(worker), 50);
  bool pastEnd = false;
  // A directory's records, and a long name, may go on in the next cluster.
  TXLongNameReader names;
  uint32_t lastLost = 0;
  for (uint32_t i = 0; i < count && !pastEnd && !ShouldStop(worker); ++i) {
    // Progress for the scan is the share of cluster numbers checked, 0 to 100.
    search.Percent(static_cast<uint8_t>(std::lround(100.0 * i / count)));
    if (Fat_.GetClusterState(i) != clAvailable) continue;
    try {
      if (!IsLostDirectory(i, pastEnd)) continue;
      // The new state makes ReadDirCluster tag the object dcWasFree and keeps the cluster out of
      // the free runs indexed below.
      Fat_.SetClusterState(i, clAvailableFolder);
      // A long name is only carried over from the lost cluster directly before this one.
      if (i != lastLost + 1) names.Reset();
      lastLost = i;
      // New objects are appended after the sorted ones and not sorted again.
      ReadDirCluster(static_cast<int>(g.ClusterSize / kBlock), i, g.ClusterOffset(i), names, worker);
    } catch (const EXError& e) {
      // A lost card or a cancel ends the scan; anything else only this cluster.
      if (e.Code() == errDeviceMissing || e.Code() == errCancelled) throw;
    }
  }
  search.End();
  if (ShouldStop(worker)) return;
  NameLostFolders();

  // The lost directories found are no longer free.
  IndexFreeClusters();
  // Untaken files include those of the lost clusters and the entries the earlier listing did not
  // reach.
  std::vector<TXFileSystemEntry*> untaken;
  for (const auto& object : DirClusters_)
    for (const auto& entry : object->Entries)
      if (!entry->IsTaken() && !entry->IsFolder()) untaken.push_back(entry.get());
  AdmitDeletedEntries(untaken);

  size_t b = 1;
  for (const auto& object : DirClusters_) b += object->Entries.size();
  // One step per untaken file; the max counts every entry and one more, so it stays above 0.
  Section steps(ProgressOf(worker), 50, static_cast<uint32_t>(std::min<size_t>(b, UINT32_MAX)));
  for (const auto& object : DirClusters_) {
    for (const auto& entry : object->Entries) {
      if (entry->IsTaken() || entry->IsFolder()) continue;
      if (ShouldStop(worker)) return;
      RecoverDeletedEntry(*entry, object->Folder, worker, announcer);
      steps.Step();
    }
  }
  steps.End();
}

void TXDRFATDisk::NameLostFolders() {
  using TXObject = TXDRDirClusterObject;
  // Lost clusters are the objects the lost scan read.
  auto isLost = [](const TXObject* o) { return (o->Flags & TXObject::dcWasFree) != 0; };
  // Deleted folders' entries by their first cluster, and the lost clusters.
  std::unordered_map<uint32_t, std::pair<TXObject*, const TXFileSystemEntry*>> namers;
  std::unordered_map<uint32_t, TXObject*> lost;
  for (const auto& o : DirClusters_) {
    if (isLost(o.get())) lost.emplace(o->Cluster, o.get());
    for (const auto& e : o->Entries)
      if (e->IsFolder() && e->IsDeleted() && InTable(e->FirstCluster)) namers.try_emplace(e->FirstCluster, o.get(), e.get());
  }
  // The folder a lost cluster takes its path from, and the name it adds (none
  // for a directory's later cluster, which has no dot records of its own).
  struct TXLink {
    TXObject* Parent = nullptr;
    const TXFileSystemEntry* Name = nullptr;
  };
  auto linkOf = [&](const TXObject* o) -> TXLink {
    // A cluster that begins a directory takes its parent from the object holding the deleted entry
    // that names it, never from itself.
    if (o->Flags & TXObject::dcBeginsDirectory) {
      const auto it = namers.find(o->Cluster);
      return it == namers.end() || it->second.first == o ? TXLink{} : TXLink{it->second.first, it->second.second};
    }
    // A later cluster continues the lost cluster just before it and adds no name.
    const auto it = lost.find(o->Cluster - 1);
    return it == lost.end() ? TXLink{} : TXLink{it->second, nullptr};
  };
  enum : uint8_t { kOpen, kGoing, kNamed };
  std::unordered_map<const TXObject*, uint8_t> state;
  int numbered = 0;
  for (const auto& o : DirClusters_) {
    // Only lost clusters not yet reached are started from.
    if (!isLost(o.get()) || state[o.get()] != kOpen) continue;
    // Up through lost parents until one whose path is known; a loop ends there too.
    std::vector<TXObject*> chain;
    // Climbs while parents are lost and unvisited; meeting a cluster already on the way up ends a
    // loop.
    for (TXObject* x = o.get(); x != nullptr && isLost(x) && state[x] == kOpen; x = linkOf(x).Parent) {
      state[x] = kGoing;
      chain.push_back(x);
    }
    // Names are given from the top down, so each parent is named before its children.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      TXObject* x = *it;
      const TXLink link = linkOf(x);
      // A parent is known when it was walked normally or is already named; otherwise the cluster
      // gets the next numbered lost-folder name. Lost cluster 500, named "Trip" by a deleted entry
      // in "DCIM", becomes "DCIM/Trip", and cluster 501 after it gets the same path.
      const bool known = link.Parent != nullptr && (!isLost(link.Parent) || state[link.Parent] == kNamed);
      if (!known) x->Folder = kLostFolderName + std::to_string(++numbered);
      else if (link.Name) x->Folder = SubFolder(link.Parent->Folder, FolderNameOf(*link.Name));
      else x->Folder = link.Parent->Folder;
      state[x] = kNamed;
    }
  }
}
