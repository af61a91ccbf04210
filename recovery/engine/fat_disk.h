// What the FAT file system still knows: live, deleted and lost entries of a card.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/worker_intf.h"
#include "recovery/disk/blocks.h"
#include "recovery/disk/fat.h"
#include "recovery/disk/fat_long_name.h"
#include "recovery/disk/stream_io.h"
#include "recovery/engine/entry_announcer.h"
#include "recovery/engine/free_runs.h"

// One directory cluster (or the FAT16 root directory) as read.
struct TXDRDirClusterObject {
  enum Flag : uint8_t { dcBeginsDirectory = 1, dcWalked = 2, dcWasFree = 4 };

  uint32_t Cluster = 0;  // 1 for the FAT16 root directory
  uint8_t Flags = 0;
  bool Listed = false;   // gone through by the first phase
  TXFileSystemEntryList Entries;  // files and folders in disk order
  // Where its entries are: names joined by "/", empty for the root. A lost
  // directory has its own name where a deleted entry still names it, else a
  // numbered kLostFolderName.
  std::string Folder;
};

// The name of a lost directory nothing names any more, before its number.
inline constexpr const char* kLostFolderName = "Lost folder ";

using TXDRDirClusterList = std::vector<std::unique_ptr<TXDRDirClusterObject>>;

class TXDRFATDisk {
 public:
  // Reads the boot sector and loads the FAT of a FAT16 or FAT32 volume. Fills in
  // the source's sector and cluster size when it had none.
  bool Open(TXCustomDiskIO& source);
  // Phase A: walks the directory tree, announces live files (adding their
  // clusters to `known`) and then deleted ones, through `worker`'s Notify.
  void RecoverEntries(TXBlocks& known, IXWorker* worker, int jobs = 1);
  // Phase B: finds directories in free clusters and announces their entries.
  void RecoverLostEntries(IXWorker* worker, int jobs = 1);
  void Clear();

  bool Valid() const { return Valid_; }
  TXFAT& Fat() { return Fat_; }
  const TXFAT& Fat() const { return Fat_; }
  const TXDRDirClusterList& DirClusters() const { return DirClusters_; }

 private:
  // `names` carries long names across the clusters of one directory.
  int ReadDirCluster(int blockCount, uint32_t cluster, int64_t offset, TXLongNameReader& names, IXWorker* worker);
  void WalkDirectories(IXWorker* worker);
  void ListEntries(TXBlocks& known, IXWorker* worker, TXEntryAnnouncer& announcer);
  void ListLostEntries(IXWorker* worker, TXEntryAnnouncer& announcer);
  void RecoverEntry(TXFileSystemEntry& entry, const std::string& folder, TXBlocks& known,
                    TXEntryAnnouncer& announcer);
  void RecoverDeletedEntry(TXFileSystemEntry& entry, const std::string& folder, IXWorker* worker,
                           TXEntryAnnouncer& announcer);
  // Gives every lost directory its folder: by the deleted entry that names
  // it, as the cluster before it for a directory's later clusters, or numbered.
  void NameLostFolders();
  // Whether `cluster` is among the first `steps` clusters of the chain from `first`.
  bool InChain(uint32_t first, uint64_t steps, uint32_t cluster) const;
  // Rebuilds the runs of clAvailable clusters from the table.
  void IndexFreeClusters();
  // Marks the deleted entries that cannot all be announced within the budget.
  void AdmitDeletedEntries(const std::vector<TXFileSystemEntry*>& entries);
  // The free runs a deleted entry's clusters span; Fits is false when its first
  // cluster is not free or too few free clusters follow it.
  struct TXDeletedSpan {
    bool Fits = false;
    int64_t FirstRun = -1, LastRun = -1;
  };
  TXDeletedSpan SpanOf(const TXFileSystemEntry& entry) const;
  bool IsLostDirectory(uint32_t cluster, bool& pastEnd);
  bool InTable(uint32_t cluster) const { return cluster >= 2 && cluster < Fat_.ClusterCount(); }
  TXStream& Stream() const { return *Source_->GetStream(); }

  TXCustomDiskIO* Source_ = nullptr;  // not owned
  TXFAT Fat_;
  TXDRDirClusterList DirClusters_;
  bool Valid_ = false;
  // The clusters live entries' chains went through. A later chain that meets a
  // held cluster ends there, so all chains together walk each cluster once.
  std::vector<bool> Held_;

  TXFreeRuns FreeRuns_;  // of the clAvailable clusters
  // What deleted files may still claim in all: bytes and pieces (extents).
  bool BudgetSet_ = false;
  int64_t BudgetBytes_ = 0, BudgetPieces_ = 0;
};
