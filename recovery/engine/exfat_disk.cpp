/*
 * Recovers the files an exFAT volume's directory tree still names. Open loads the volume and sizes
 * the per-cluster marks. RecoverEntries walks the live tree from the root and recovers live files
 * first, which holds their clusters and adds them to `known`. It then indexes the clusters left
 * free and recovers the deleted files of live folders within a byte budget. RecoverLostEntries
 * later walks the deleted folders the first walk set aside, drawing on the same free-run index and
 * what is left of the same budget. Every file found goes through Announce, which fills in the
 * item, checks its format and hands it to the TXEntryAnnouncer.
 */
#include "recovery/engine/exfat_disk.h"

#include <algorithm>

#include "core/engine/progress_intf.h"
#include "core/object/notification.h"
#include "core/streams/error_record.h"
#include "recovery/disk/block_stream.h"
#include "recovery/disk/search.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/formats/format_registry.h"
#include "recovery/formats/scan_format.h"

namespace {

// Folder paths longer than this cannot be created on restore; deeper folders
// hand their files to the deepest folder that fits.
constexpr uint32_t kMaxPathLength = 4095;

// Progress calls that tolerate a worker without progress.
class TXStepper {
 public:
  // Max is clamped to [1, UINT32_MAX], so a count of zero still gives a usable max and a huge
  // count is not cut short when narrowed.
  TXStepper(IXWorker* worker, uint8_t percent, size_t max) : P_(worker ? worker->GetProgress() : nullptr) {
    if (!P_) return;
    P_->BeginSection(percent);
    P_->SetMax(static_cast<uint32_t>(std::clamp<size_t>(max, 1, UINT32_MAX)));
  }
  // The section ends with the object's scope, so early returns and exceptions also close it.
  ~TXStepper() {
    if (P_) P_->EndSection();
  }
  void Step() const {
    if (P_) P_->Step();
  }

 private:
  IXProgress* P_;
};

// The extension keeps its dot and is taken after the last one: "a.b.jpg" gives ".jpg", and a name
// with no dot gives an empty string.
std::string ExtensionOfName(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Rounds up: 5000 bytes with 4096-byte clusters gives 4 + 1... that is 1 + 1 = 2 clusters, and 0
// bytes gives 0. The cluster size must be nonzero.
uint64_t ClustersFor(uint64_t bytes, int64_t clusterSize) {
  const auto cs = static_cast<uint64_t>(clusterSize);
  return bytes / cs + (bytes % cs != 0);
}

}  // namespace

// Everything but Source_ is reset; Pass_ goes back to 0 together with Visit_, so stale marks
// cannot match a new pass.
void TXDRExFATDisk::Clear() {
  Volume_.Clear();
  Valid_ = false;
  Folders_.clear();
  Entries_.clear();
  DeletedDirs_.clear();
  Seen_.clear();
  Held_.clear();
  Visit_.clear();
  Pass_ = 0;
  FreeRuns_.Clear();
  BudgetSet_ = false;
  BudgetBytes_ = 0;
}

bool TXDRExFATDisk::Open(TXCustomDiskIO& source) {
  Source_ = &source;
  Clear();
  TXCustomBufStream* stream = source.GetStream();
  const std::string& fs = source.DiskInfo.FileSystemName;
  // An empty file system name is accepted as well, leaving the decision to Volume_.Load; a load
  // that throws EXError counts as not exFAT.
  if (stream == nullptr || !(fs.empty() || fs == "exFAT")) return false;
  try {
    Valid_ = Volume_.Load(*stream);
  } catch (const EXError&) {
    Valid_ = false;
  }
  if (!Valid_) return false;
  const TXExFatGeometry& g = Volume_.Geometry();
  if (source.DiskInfo.SectorSize == 0) source.DiskInfo.SectorSize = static_cast<int32_t>(g.BytesPerSector);
  if (source.DiskInfo.ClusterSize == 0) source.DiskInfo.ClusterSize = static_cast<int32_t>(g.ClusterSize());
  // Cluster numbers start at 2, so two extra slots let Seen_ and Held_ be indexed by cluster
  // number directly.
  const size_t slots = size_t{Volume_.ClusterCount()} + 2;
  Seen_.assign(slots, false);
  Held_.assign(slots, false);
  // Index 0 is the root: no name, path length 0, which FolderPath and AddFolder rely on.
  Folders_.push_back(TXFolder{});
  return true;
}

uint32_t TXDRExFATDisk::AddFolder(uint32_t parent, const std::string& name) {
  // Length is the parent's path, one separator unless the parent is the root, and the name: "DCIM"
  // under the root gives 4, and "100" under it gives 4 + 1 + 3 = 8.
  const uint32_t length = Folders_[parent].PathLength + (parent != 0) + static_cast<uint32_t>(name.size());
  // No folder is added; the caller gets the parent index, so everything below lands in the deepest
  // folder that fits.
  if (length > kMaxPathLength) return parent;
  Folders_.push_back({parent, name, length});
  return static_cast<uint32_t>(Folders_.size() - 1);
}

std::string TXDRExFATDisk::FolderPath(uint32_t folder) const {
  if (folder >= Folders_.size()) return {};
  // The string starts as PathLength slashes and names are copied over it from the end, leaving the
  // slashes between them. For "DCIM/100" (length 8), "100" goes to 5, end steps to 4, and "DCIM"
  // goes to 0. The root yields an empty string, and so does an out-of-range index.
  std::string path(Folders_[folder].PathLength, '/');
  // Names fill in from the end; each folder's depth is bounded by the path length.
  size_t end = path.size();
  for (uint32_t f = folder; f != 0; f = Folders_[f].Parent) {
    const std::string& name = Folders_[f].Name;
    end -= name.size();
    std::copy(name.begin(), name.end(), path.begin() + static_cast<std::ptrdiff_t>(end));
    if (end > 0) --end;
  }
  return path;
}

void TXDRExFATDisk::Walk(std::vector<TXPendingDir> pending, bool deletedTree, IXWorker* worker) {
  const int64_t cs = Volume_.Geometry().ClusterSize();
  // Pending is used as a stack, so reversing makes the first given folder come off the back first;
  // the walk is depth-first.
  std::reverse(pending.begin(), pending.end());
  while (!pending.empty() && !ShouldStop(worker)) {
    const TXPendingDir dir = pending.back();
    pending.pop_back();
    // A size of 0 (the root) reads up to the directory limit; known sizes are capped at the same
    // limit.
    const uint64_t bytes = dir.Size == 0 ? kExFatMaxDirectoryBytes : std::min(dir.Size, kExFatMaxDirectoryBytes);
    // Seen_ is shared by every Walk call, so the deleted-tree walk also skips clusters the live
    // walk already read.
    std::vector<uint32_t> clusters = Volume_.ClustersOf(dir.First, ClustersFor(bytes, cs), dir.NoFatChain, &Seen_);
    if (deletedTree) {
      // A deleted folder is read only as far as its clusters are still free.
      auto reused = std::find_if(clusters.begin(), clusters.end(),
                                 [&](uint32_t c) { return Volume_.IsAllocated(c); });
      // Everything from the first allocated cluster on is dropped, even clusters after it that are
      // still free.
      clusters.erase(reused, clusters.end());
    }
    const std::vector<uint8_t> data = Volume_.ReadClusters(clusters, bytes);
    const std::vector<TXExFatEntrySet> sets = ExFatEntrySetsOf(data.data(), data.size(), true);
    std::vector<TXPendingDir> below;
    for (const TXExFatEntrySet& set : sets) {
      // Inside a deleted tree every entry counts as deleted, whatever its own set says.
      const bool deleted = deletedTree || set.Deleted;
      if (!set.IsFolder()) {
        Entries_.push_back({set, dir.Folder, deleted, false});
        continue;
      }
      // AddFolder may return the parent index when the path would be too long.
      const TXPendingDir sub{set.FirstCluster, set.Size, set.NoFatChain, AddFolder(dir.Folder, set.Name)};
      // A deleted folder met in the live tree waits for RecoverLostEntries; inside a deleted tree,
      // deleted folders are walked at once with the rest.
      if (deleted && !deletedTree)
        DeletedDirs_.push_back(sub);
      else
        below.push_back(sub);
    }
    // Subfolders are walked in the order they are listed.
    pending.insert(pending.end(), below.rbegin(), below.rend());
  }
}

void TXDRExFATDisk::Announce(TXRef<TXNotification<TXDRFoundFileAspect>> notification,
                             const TXExFatFoundEntry& entry, IXWorker* worker, TXEntryAnnouncer& announcer) {
  // The item is filled before the format check, and a deleted file whose data fails the check is
  // dropped without being announced.
  TXDRFileItem& item = *notification->GetAspect()->Item;
  item.Name = entry.Set.Name;
  item.Folder = FolderPath(entry.Folder);
  item.Extension = ExtensionOfName(entry.Set.Name);
  item.Created = entry.Set.Created;
  item.Modified = entry.Set.Modified;
  item.Accessed = entry.Set.Accessed;
  if (entry.Deleted)
    item.Status.SetDeletedEntry();
  else
    item.Status.SetLiveEntry();
  std::unique_ptr<TXDRScanFormat> format;
  // With no format class for the extension, the format stays null and Add gets a null pointer.
  if (const TXDRScanFormatClass* cls = FormatClassOfExtension(item.Extension)) {
    format = cls->New();
    if (entry.Deleted) {
      // A deleted file's clusters may hold something else by now.
      TXBlockStream blocks(Stream(), item.Extents);
      TXSearch search(&blocks, worker);
      if (!format->Check(search, 0)) return;
    } else {
      // A live file is announced whatever Validate finds; its picture size still comes from the
      // format.
      format->Validate(Stream(), item.Extents);
    }
    item.PictureSize = {format->Width(), format->Height()};
  }
  announcer.Add(std::move(notification), format.get());
}

void TXDRExFATDisk::RecoverLive(TXExFatFoundEntry& entry, TXBlocks& known, IXWorker* worker,
                                TXEntryAnnouncer& announcer) {
  const TXExFatEntrySet& set = entry.Set;
  const int64_t cs = Volume_.Geometry().ClusterSize();
  const uint64_t needed = ClustersFor(set.Size, cs);
  // Empty files and sizes needing more clusters than the volume has are skipped.
  if (needed == 0 || needed > Volume_.ClusterCount()) return;
  auto notification = NewNotification<TXDRFoundFileAspect>();
  TXBlocks& extents = notification->GetAspect()->Item->Extents;
  // Clusters stay held even when the file turns out broken, so no later chain walks them again.
  uint64_t remaining = set.Size;
  uint32_t c = set.FirstCluster;
  for (uint64_t i = 0; i < needed; ++i) {
    // A cluster outside the heap or already held (a loop, or another live file's chain) ends the
    // file without announcing it; the clusters marked up to here stay held.
    if (!Volume_.InHeap(c) || Held_[c]) return;
    Held_[c] = true;
    // Each extent is a whole cluster except the last: 10000 bytes with 4096-byte clusters give
    // 4096, 4096 and 1808.
    const uint64_t bytes = std::min<uint64_t>(remaining, static_cast<uint64_t>(cs));
    extents.Add(Volume_.Geometry().ClusterOffset(c), static_cast<int64_t>(bytes));
    remaining -= bytes;
    c = set.NoFatChain ? c + 1 : Volume_.NextCluster(c);
  }
  // `known` only gets the extents of a chain that ran its full length.
  for (const TXBlock& b : extents) known.Add(b.Start, b.Length);
  // The slack of the last cluster belongs to the file too.
  const TXBlock& last = extents[extents.Count() - 1];
  // End() - 1 lies inside the last cluster, giving its index from the heap start. With 4096-byte
  // clusters and an extent ending 10000 bytes into the heap, (10000 - 1) / 4096 = 2, so the whole
  // third cluster from 8192 is added.
  const int64_t cluster = (last.End() - 1 - Volume_.Geometry().HeapOffset()) / cs;
  known.Add(Volume_.Geometry().HeapOffset() + cluster * cs, cs);
  Announce(std::move(notification), entry, worker, announcer);
}

bool TXDRExFATDisk::ChainExtents(const TXExFatEntrySet& set, uint64_t clusters, TXBlocks& extents) {
  // Visit_ is sized lazily to match Seen_; each call takes a new pass number, so marks from
  // earlier calls need no clearing.
  if (Visit_.size() != Seen_.size()) Visit_.assign(Seen_.size(), 0);
  // When the counter wraps to 0 the marks are cleared once and numbering restarts at 1.
  if (++Pass_ == 0) {
    std::fill(Visit_.begin(), Visit_.end(), 0);
    Pass_ = 1;
  }
  const int64_t cs = Volume_.Geometry().ClusterSize();
  uint64_t remaining = set.Size;
  uint32_t c = set.FirstCluster;
  for (uint64_t i = 0; i < clusters; ++i) {
    // Fails on a cluster outside the heap, one allocated again, or one seen earlier in this chain,
    // which ends loops. Extents added before the failure stay in `extents`.
    if (!Volume_.InHeap(c) || Volume_.IsAllocated(c) || Visit_[c] == Pass_) return false;
    Visit_[c] = Pass_;
    const uint64_t bytes = std::min<uint64_t>(remaining, static_cast<uint64_t>(cs));
    extents.Add(Volume_.Geometry().ClusterOffset(c), static_cast<int64_t>(bytes));
    remaining -= bytes;
    // The next cluster is only looked up when another is needed, so the last cluster's FAT value
    // is never read.
    if (i + 1 < clusters) c = Volume_.NextCluster(c);
  }
  return true;
}

bool TXDRExFATDisk::NextFreeExtents(const TXExFatEntrySet& set, uint64_t clusters, TXBlocks& extents) const {
  const int64_t first = FreeRuns_.RunOf(set.FirstCluster);
  // A negative run means the first cluster is not free.
  if (first < 0) return false;
  const uint64_t rank = FreeRuns_.RankOf(set.FirstCluster, first);
  if (rank + clusters > FreeRuns_.FreeCount()) return false;  // too few free clusters follow
  const int64_t cs = Volume_.Geometry().ClusterSize();
  int64_t remaining = static_cast<int64_t>(set.Size);
  for (size_t r = static_cast<size_t>(first); r < FreeRuns_.Size() && remaining > 0; ++r) {
    const TXFreeRuns::TXRun& run = FreeRuns_[r];
    // The first run is used from the file's first cluster, later runs from their start. For 10000
    // bytes, 4096-byte clusters, a start at the last cluster of its run and a next run of 10
    // clusters: 4096 bytes, then min(5904, 40960) = 5904.
    const uint32_t from = r == static_cast<size_t>(first) ? set.FirstCluster : run.Start;
    const int64_t bytes = std::min(remaining, int64_t{run.Start + run.Count - from} * cs);
    extents.Add(Volume_.Geometry().ClusterOffset(from), bytes);
    remaining -= bytes;
  }
  // True only when every byte found a place.
  return remaining == 0;
}

bool TXDRExFATDisk::DeletedExtents(const TXExFatEntrySet& set, TXBlocks& extents) {
  const uint64_t clusters = ClustersFor(set.Size, Volume_.Geometry().ClusterSize());
  // Empty files, and files needing more clusters than are free, get no extents.
  if (clusters == 0 || clusters > FreeRuns_.FreeCount()) return false;
  if (set.NoFatChain) {
    // Contiguous: every cluster must still be free, or another file took some of them.
    const int64_t run = FreeRuns_.RunOf(set.FirstCluster);
    if (run < 0) return false;
    const TXFreeRuns::TXRun& r = FreeRuns_[static_cast<size_t>(run)];
    // The start's offset within its run plus the cluster count must fit the run: a run at 100 of
    // 10 clusters admits 5 clusters from 105 (5 + 5 = 10) but not 6.
    if (set.FirstCluster - r.Start + clusters > r.Count) return false;
    extents.Add(Volume_.Geometry().ClusterOffset(set.FirstCluster), static_cast<int64_t>(set.Size));
    return true;
  }
  if (ChainExtents(set, clusters, extents)) return true;
  // The chain is gone (drivers clear it on delete): the file is taken to run
  // through the next free clusters.
  extents.Clear();
  return NextFreeExtents(set, clusters, extents);
}

void TXDRExFATDisk::RecoverDeleted(TXExFatFoundEntry& entry, IXWorker* worker, TXEntryAnnouncer& announcer) {
  // Entries AdmitDeleted marked get no notification at all.
  if (entry.OverBudget) return;
  auto notification = NewNotification<TXDRFoundFileAspect>();
  TXBlocks& extents = notification->GetAspect()->Item->Extents;
  if (!DeletedExtents(entry.Set, extents)) return;
  TXBlockStream blocks(Stream(), extents);
  TXSearch search(&blocks, worker);
  const int64_t n = std::min<int64_t>(4096, extents.Total());
  // Only the first 4096 bytes (or fewer for a smaller file) are looked at; all 0x00 or all 0xFF
  // counts as wiped.
  if (search.AllEqualAt(0x00, n, 0) || search.AllEqualAt(0xFF, n, 0)) return;  // wiped
  Announce(std::move(notification), entry, worker, announcer);
}

void TXDRExFATDisk::IndexFreeClusters() {
  // Free means not allocated and not held by a live chain, so this must run after the live files
  // are recovered; cluster numbers run from 2 to ClusterCount + 1.
  FreeRuns_.Index(2, uint64_t{Volume_.ClusterCount()} + 2,
                  [this](uint32_t c) { return !Volume_.IsAllocated(c) && !Held_[c]; });
}

void TXDRExFATDisk::AdmitDeleted(size_t from) {
  // Deleted files may overlap one another, but what all of them claim stays
  // within a few times the free space; the smallest claims go first, so a
  // flood of huge entries cannot crowd out an ordinary file.
  constexpr int64_t kOverlap = 4;
  // The budget is fixed once, from the free count at the first call, and what is left carries over
  // to the lost-entry pass. With 1000 free clusters of 4096 bytes it is 4 × 1000 × 4096 =
  // 16,384,000 bytes.
  if (!BudgetSet_) {
    BudgetSet_ = true;
    BudgetBytes_ = kOverlap * static_cast<int64_t>(FreeRuns_.FreeCount()) * Volume_.Geometry().ClusterSize();
  }
  std::vector<std::pair<uint64_t, size_t>> claims;
  for (size_t i = from; i < Entries_.size(); ++i)
    if (Entries_[i].Deleted) claims.emplace_back(Entries_[i].Set.Size, i);
  // Pairs sort by size and then index, so equal sizes keep walk order.
  std::sort(claims.begin(), claims.end());
  for (const auto& [bytes, index] : claims) {
    // A claim larger than what remains is marked and takes nothing; smaller claims after it can
    // still fit.
    if (bytes <= static_cast<uint64_t>(BudgetBytes_))
      BudgetBytes_ -= static_cast<int64_t>(bytes);
    else
      Entries_[index].OverBudget = true;
  }
}

void TXDRExFATDisk::RecoverEntries(TXBlocks& known, IXWorker* worker, int jobs) {
  if (!Valid_) return;
  TXEntryAnnouncer announcer(Stream(), worker, jobs);
  // Run announces what was added even when the walk throws.
  announcer.Run([&] { ListEntries(known, worker, announcer); });
}

void TXDRExFATDisk::ListEntries(TXBlocks& known, IXWorker* worker, TXEntryAnnouncer& announcer) {
  {
    // The walk's section has a max of 1 and no steps.
    TXStepper walk(worker, 10, 1);
    Walk({TXPendingDir{Volume_.Geometry().RootCluster, 0, false, 0}}, false, worker);
  }
  if (ShouldStop(worker)) return;
  // Each entry steps once in each of the two loops below, hence twice the count; the extra one
  // keeps the max above 0.
  TXStepper steps(worker, 90, 2 * Entries_.size() + 1);
  for (TXExFatFoundEntry& entry : Entries_) {
    if (ShouldStop(worker)) return;
    if (!entry.Deleted) RecoverLive(entry, known, worker, announcer);
    steps.Step();
  }
  // Held_ is complete only once every live file has been tried.
  IndexFreeClusters();
  AdmitDeleted(0);
  for (TXExFatFoundEntry& entry : Entries_) {
    if (ShouldStop(worker)) return;
    if (entry.Deleted) RecoverDeleted(entry, worker, announcer);
    steps.Step();
  }
}

void TXDRExFATDisk::RecoverLostEntries(IXWorker* worker, int jobs) {
  if (!Valid_) return;
  TXEntryAnnouncer announcer(Stream(), worker, jobs);
  announcer.Run([&] { ListLostEntries(worker, announcer); });
}

void TXDRExFATDisk::ListLostEntries(IXWorker* worker, TXEntryAnnouncer& announcer) {
  // Entries from here on come from the deleted folders; earlier ones were handled by
  // RecoverEntries.
  const size_t from = Entries_.size();
  {
    TXStepper walk(worker, 20, 1);
    // DeletedDirs_ is cleared after the move so it is empty whatever the moved-from state.
    Walk(std::move(DeletedDirs_), true, worker);
    DeletedDirs_.clear();
  }
  if (ShouldStop(worker)) return;
  // When RecoverEntries stopped before indexing, the free runs are built here; otherwise the
  // earlier index and budget are reused.
  if (!BudgetSet_) IndexFreeClusters();
  AdmitDeleted(from);
  TXStepper steps(worker, 80, Entries_.size() - from + 1);
  for (size_t i = from; i < Entries_.size(); ++i) {
    if (ShouldStop(worker)) return;
    RecoverDeleted(Entries_[i], worker, announcer);
    steps.Step();
  }
}
