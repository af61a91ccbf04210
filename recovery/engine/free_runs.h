// A volume's free clusters as runs, with the free clusters before each run:
// where a deleted file is taken to run through the next free clusters, its
// clusters are found in steps of whole runs rather than cluster by cluster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TXFreeRuns {
 public:
  struct TXRun {
    uint32_t Start = 0, Count = 0;
    uint64_t Before = 0;  // free clusters in the runs before it
  };

  // Indexes the clusters in [first, end) for which `isFree(cluster)` holds.
  template <class IsFree>
  void Index(uint64_t first, uint64_t end, IsFree isFree) {
    Clear();
    for (uint64_t c = first; c < end;) {
      if (!isFree(static_cast<uint32_t>(c))) {
        ++c;
        continue;
      }
      TXRun run{static_cast<uint32_t>(c), 0, Free_};
      for (; c < end && isFree(static_cast<uint32_t>(c)); ++c) ++run.Count;
      Free_ += run.Count;
      Runs_.push_back(run);
    }
  }
  // Forgets every run and gives their memory back.
  void Clear();

  uint64_t FreeCount() const { return Free_; }
  size_t Size() const { return Runs_.size(); }
  const TXRun& operator[](size_t index) const { return Runs_[index]; }
  // The index of the run holding free `cluster`, or -1 when it is not free.
  int64_t RunOf(uint32_t cluster) const;
  // The free clusters before free `cluster` (which RunOf found in run `index`).
  uint64_t RankOf(uint32_t cluster, int64_t index) const {
    const TXRun& run = Runs_[static_cast<size_t>(index)];
    return run.Before + (cluster - run.Start);
  }
  // The index of the run holding the free cluster with `rank` free clusters before it.
  int64_t RunOfRank(uint64_t rank) const;

 private:
  std::vector<TXRun> Runs_;
  uint64_t Free_ = 0;
};
