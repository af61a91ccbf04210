// The data every recovery thread works on: sources, FAT and exFAT state, found files.
#pragma once

#include <set>
#include <string>

#include "core/object/date_time.h"
#include "core/persistence/persistent.h"
#include "recovery/disk/blocks.h"
#include "recovery/disk/stream_io.h"
#include "recovery/engine/exfat_disk.h"
#include "recovery/engine/fat_disk.h"
#include "recovery/engine/file_item.h"
#include "recovery/engine/image_counters.h"
#include "recovery/engine/restore_report.h"

class TXDRData : public TXPersistent {
 public:
  // At scan start the time it began; at scan end how long it took.
  TXDateTime ElapsedTime;
  // Lower-case extensions with their dot that the scan accepts.
  std::set<std::string> FileExtensions;
  // The source opened for the current thread: ImageSource or DiskSource.
  TXCustomDiskIO* Source = nullptr;
  TXFileDiskIO ImageSource;
  TXDiskIO DiskSource;
  TXDRFATDisk FATDisk;
  TXDRExFATDisk ExFATDisk;
  // On a whole card with a partition table, the number of the one partition
  // a scan is limited to; 0 for all of them.
  int OnlyPartition = 0;
  // Threads that decode carved files' thumbnails; 0 for one per processor,
  // 1 for none beside the scan's own.
  int CarveJobs = 0;
  // Extents of the live files the FAT phases listed.
  TXBlocks KnownExtents;
  // The data gear's collection; not owned. Main thread only: a scan adds to it
  // through the notifications it posts.
  TXDRFileCollection* Files = nullptr;
  // The files the running scan accepted, in the scan thread; they are shared
  // with Files once their notifications are delivered.
  TXDRFileCollection Accepted;
  // What the last restore did with each file; read once its thread has ended.
  TXDRRestoreReport RestoreReport;
  // What the running or last card-image copy did.
  TXDRImageCounters ImageCounters;

  // No source, both closed, file-system state cleared.
  void Clear() override;
};
