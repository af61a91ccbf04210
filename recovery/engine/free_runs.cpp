/*
 * Looks up the runs that Index built by binary search, over their sorted starts and over their
 * free-cluster counts before each.
 */
#include "recovery/engine/free_runs.h"

#include <algorithm>

void TXFreeRuns::Clear() {
  std::vector<TXRun>().swap(Runs_);
  Free_ = 0;
}

int64_t TXFreeRuns::RunOf(uint32_t cluster) const {
  auto it = std::upper_bound(Runs_.begin(), Runs_.end(), cluster,
                             [](uint32_t v, const TXRun& r) { return v < r.Start; });
  if (it == Runs_.begin()) return -1;
  --it;
  // The difference is unsigned, so a cluster in the gap after this run gives Count or more and so
  // -1.
  if (cluster - it->Start >= it->Count) return -1;
  return it - Runs_.begin();
}

int64_t TXFreeRuns::RunOfRank(uint64_t rank) const {
  auto it = std::upper_bound(Runs_.begin(), Runs_.end(), rank, [](uint64_t v, const TXRun& r) { return v < r.Before; });
  return (it - Runs_.begin()) - 1;
}
