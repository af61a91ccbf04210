// The deep scan: FAT phases, then carving files out of the raw data.
#pragma once

#include "recovery/disk/search.h"
#include "recovery/engine/dr_thread.h"

class TXCustomDRScanThread : public TXCustomDRThread {
 public:
  TXCustomDRScanThread(TXDRWorkerGear* gear, TXRef<IXWorker> worker, TXDRData& data);

  TXSearch Search;
  int32_t FileCounter = 0;
  // The worker gear's number for this scan, carried by what it posts.
  uint32_t ScanNumber = 0;

  // Accepts a found file into Data.Accepted, names it and posts it to the main
  // thread, which adds it to the found-file collection.
  void FoundFile(IXNotification& notification);

 protected:
  void Run() override;
  virtual void Scan() = 0;
};

class TXDRDeepScanThread : public TXCustomDRScanThread {
 public:
  using TXCustomDRScanThread::TXCustomDRScanThread;

  // The bytes 100 % of the current carving section stands for.
  int64_t ProgressTotal = 0;

 protected:
  void Scan() override;

 private:
  void Carve(int64_t total);
  void SetProgressTotal(int64_t total);
  void FillProgress(int64_t offset);
  bool Stopping() const;
};

// Finds start signatures at every 512-byte boundary of `regions` (physical
// extents of `stream`), asks the owning format for the end and announces every
// file it can delimit through the worker.
void CarveRegions(TXSearch& search, TXStream& stream, const TXBlocks& regions,
                  const TXDRFileCollection& files, IXWorker* worker);
