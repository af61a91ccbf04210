// What the exFAT file system still knows: live files with their folders, deleted files and
// the files of deleted folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/engine/worker_intf.h"
#include "core/object/notification.h"
#include "recovery/disk/blocks.h"
#include "recovery/disk/exfat.h"
#include "recovery/disk/exfat_entries.h"
#include "recovery/disk/stream_io.h"
#include "recovery/engine/entry_announcer.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/engine/free_runs.h"

// A file an entry set names, with where it was found.
struct TXExFatFoundEntry {
  TXExFatEntrySet Set;
  uint32_t Folder = 0;   // index into the disk's folders; 0 is the root
  bool Deleted = false;  // its own set is deleted, or one of its folders is
  bool OverBudget = false;
};

class TXDRExFATDisk {
 public:
  // Reads the boot region, FAT and bitmap of an exFAT volume. Fills in the
  // source's sector and cluster size when it had none.
  bool Open(TXCustomDiskIO& source);
  // Walks the live tree, announces its live files (adding their clusters to
  // `known`) and then the deleted files of live folders, through `worker`'s Notify.
  void RecoverEntries(TXBlocks& known, IXWorker* worker, int jobs = 1);
  // Walks the deleted folders found by RecoverEntries and announces their files.
  void RecoverLostEntries(IXWorker* worker, int jobs = 1);
  void Clear();

  bool Valid() const { return Valid_; }
  const TXExFAT& Volume() const { return Volume_; }
  // Every file entry met so far, in walk order.
  const std::vector<TXExFatFoundEntry>& Entries() const { return Entries_; }
  // A folder's path from the root with "/" between names; empty for the root.
  std::string FolderPath(uint32_t folder) const;

 private:
  struct TXFolder {
    uint32_t Parent = 0;
    std::string Name;
    uint32_t PathLength = 0;
  };
  struct TXPendingDir {
    uint32_t First = 0;
    uint64_t Size = 0;  // 0: unknown (the root)
    bool NoFatChain = false;
    uint32_t Folder = 0;
  };

  // Reads the folders of `pending` and everything below them; files go to
  // Entries_, deleted folders met in a live tree to DeletedDirs_.
  void Walk(std::vector<TXPendingDir> pending, bool deletedTree, IXWorker* worker);
  uint32_t AddFolder(uint32_t parent, const std::string& name);
  void ListEntries(TXBlocks& known, IXWorker* worker, TXEntryAnnouncer& announcer);
  void ListLostEntries(IXWorker* worker, TXEntryAnnouncer& announcer);
  void RecoverLive(TXExFatFoundEntry& entry, TXBlocks& known, IXWorker* worker, TXEntryAnnouncer& announcer);
  void RecoverDeleted(TXExFatFoundEntry& entry, IXWorker* worker, TXEntryAnnouncer& announcer);
  // Where a deleted file's bytes lie: its contiguous clusters, its FAT chain
  // while that still runs through free clusters, or else the next free clusters.
  bool DeletedExtents(const TXExFatEntrySet& set, TXBlocks& extents);
  bool ChainExtents(const TXExFatEntrySet& set, uint64_t clusters, TXBlocks& extents);
  bool NextFreeExtents(const TXExFatEntrySet& set, uint64_t clusters, TXBlocks& extents) const;
  void IndexFreeClusters();
  // Marks entries [from, Entries_.size()) that would take the deleted files
  // past the budget; the smallest go first.
  void AdmitDeleted(size_t from);
  // Fills in the found file from its entry, checks its format and notifies.
  void Announce(TXRef<TXNotification<TXDRFoundFileAspect>> notification, const TXExFatFoundEntry& entry,
                IXWorker* worker, TXEntryAnnouncer& announcer);
  TXStream& Stream() const { return *Source_->GetStream(); }

  TXCustomDiskIO* Source_ = nullptr;  // not owned
  TXExFAT Volume_;
  bool Valid_ = false;
  std::vector<TXFolder> Folders_;
  std::vector<TXExFatFoundEntry> Entries_;
  std::vector<TXPendingDir> DeletedDirs_;
  // Directory clusters read so far: each is read once, so folders that point
  // into their own ancestry end there.
  std::vector<bool> Seen_;
  // Clusters live files' chains went through.
  std::vector<bool> Held_;
  // Marks of the chain being followed, by pass number, so loops end.
  std::vector<uint32_t> Visit_;
  uint32_t Pass_ = 0;
  TXFreeRuns FreeRuns_;  // of the clusters neither allocated nor held
  bool BudgetSet_ = false;
  int64_t BudgetBytes_ = 0;
};
