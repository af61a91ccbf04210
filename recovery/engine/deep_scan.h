// The deep scan: FAT or exFAT phases, then carving files out of the raw data.
#pragma once

#include <map>
#include <utility>

#include "platform/partition_table.h"
#include "recovery/disk/search.h"
#include "recovery/engine/dr_thread.h"

class TXCustomDRScanThread : public TXCustomDRThread {
 public:
  TXCustomDRScanThread(TXDRWorkerGear* gear, TXRef<IXWorker> worker, TXDRData& data);

  TXSearch Search;
  int32_t FileCounter = 0;
  // The worker gear's number for this scan, carried by what it posts.
  uint32_t ScanNumber = 0;
  // Added to the extents of found files: the start of the partition whose
  // file system is being read, so that extents are the whole card's.
  int64_t ExtentShift = 0;

  // Accepts a found file into Data.Accepted, names it and posts it to the main
  // thread, which adds it to the found-file collection.
  void FoundFile(IXNotification& notification);

 protected:
  void Run() override;
  virtual void Scan() = 0;
};

struct TXDRScanFormatClass;

// What the carving of one scan has kept so far, so that hostile data cannot
// make it keep more than the card holds many times over.
struct TXCarveLedger {
  // Carved files may add up to this many times the card's size before
  // overlapping files of one family stop counting as files of their own.
  static constexpr int64_t kBudgetFactor = 4;

  // Per family: the physical span of the kept file that reaches furthest.
  std::map<const TXDRScanFormatClass*, std::pair<int64_t, int64_t>> Reach;
  int64_t Bytes = 0;   // of every carved file kept
  int64_t Budget = 0;  // set from the card's size by the first carving

  // Whether a file of `family` spanning the physical bytes [first, last] is a
  // file of its own; counts it when it is. A file that starts inside a kept
  // file of its family and ends where it ends is not; one that starts inside
  // it and ends elsewhere is while the budget lasts.
  bool Take(const TXDRScanFormatClass* family, int64_t first, int64_t last);
};

class TXDRDeepScanThread : public TXCustomDRScanThread {
 public:
  using TXCustomDRScanThread::TXCustomDRScanThread;

  // The bytes 100 % of the current carving section stands for.
  int64_t ProgressTotal = 0;
  int64_t ProgressFrom = 0;  // the offset that stands for 0 %

 protected:
  void Scan() override;

 private:
  // Carves [from, total), leaving out the known extents.
  void Carve(int64_t total, int64_t from = 0);
  // The file systems of a whole card's FAT and exFAT partitions, then carving of the
  // card (or of the one partition asked for).
  void ScanPartitions(const TXPartitionTable& table);
  // Both file-system phases of one partition's FAT or exFAT volume.
  template <class Disk>
  void RecoverVolume(Disk& disk, TXBlocks& known);
  void SetProgressTotal(int64_t total, int64_t from = 0);
  void FillProgress(int64_t offset);
  bool Stopping() const;

  TXCarveLedger Ledger_;
};

// Finds start signatures at every 512-byte boundary of `regions` (physical
// extents of `stream`), asks the owning format for the end and announces every
// file it can delimit through the worker, unless `files` holds it already or
// `ledger` says it is part of a file kept before.
void CarveRegions(TXSearch& search, TXStream& stream, const TXBlocks& regions,
                  const TXDRFileCollection& files, IXWorker* worker, TXCarveLedger& ledger);
