// The deep scan: FAT or exFAT phases, then carving files out of the raw data.
#pragma once

#include "platform/partition_table.h"
#include "recovery/engine/carving.h"
#include "recovery/engine/dr_thread.h"

class TXCustomDRScanThread : public TXCustomDRThread {
 public:
  TXCustomDRScanThread(TXDRWorkerGear* gear, TXRef<IXWorker> worker, TXDRData& data);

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
  void NoteGeometry(const TXDRFATDisk& fat, int64_t shift);
  void NoteGeometry(const TXDRExFATDisk& exfat, int64_t shift);
  void SetProgressTotal(int64_t total, int64_t from = 0);
  void FillProgress(int64_t offset);
  bool Stopping() const;
  // Thumbnail decoders: as the scan was told, else one per processor.
  int Jobs() const;

  TXCarveLedger Ledger_;
  // The clusters of the first FAT or exFAT volume found, where photos' pieces lie.
  TXCarveGeometry Geometry_;
  TXBlocks LiveExtents_;  // while the allocated space is carved
};
