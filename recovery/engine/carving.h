// Carving: start signatures at every sector of some regions of a card, the
// formats' end searches, thumbnails decoded on every core, and the files
// announced in the order a one-by-one scan announces them.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "core/engine/worker_intf.h"
#include "core/streams/stream.h"
#include "recovery/disk/blocks.h"
#include "recovery/engine/file_item.h"
#include "recovery/engine/fragments.h"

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
  // Bytes copied for thumbnail decoders; once they reach the budget, hostile
  // data (a JPEG header in every sector and one end far behind) is decoded
  // from the card, where a decode that fails early reads little.
  int64_t Copied = 0;

  // Whether a file of `family` spanning the physical bytes [first, last] is a
  // file of its own; counts it when it is. A file that starts inside a kept
  // file of its family and ends where it ends is not; one that starts inside
  // it and ends elsewhere is while the budget lasts.
  bool Take(const TXDRScanFormatClass* family, int64_t first, int64_t last);
};

// The number of thumbnail decoders a scan uses when it is not told: one per
// online processor.
int DefaultCarveJobs();

// Finds start signatures at every 512-byte boundary of `regions` (physical
// extents of `stream`), asks the owning format for the end and announces every
// file it can delimit through the worker, unless `files` holds it already or
// `ledger` says it is part of a file kept before. `jobs` threads decode the
// thumbnails that decide and illustrate the files (1: the scan's own thread);
// what is announced, and in which order, does not depend on it. A JPEG that
// does not decode whole is looked for in pieces, on the clusters of `geometry`.
void CarveRegions(TXStream& stream, const TXBlocks& regions, const TXDRFileCollection& files,
                  IXWorker* worker, TXCarveLedger& ledger, int jobs = 1, TXCarveGeometry geometry = {});
