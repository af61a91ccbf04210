// The exFAT reader: boot region, FAT, allocation bitmap and directory data of a volume.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/streams/stream.h"
#include "recovery/disk/exfat_boot.h"

// The largest directory exFAT allows.
inline constexpr uint64_t kExFatMaxDirectoryBytes = 256ull << 20;

class TXExFAT {
 public:
  // Reads the boot region, the FAT in use and, from the root directory, the
  // allocation bitmap and the label. False when the source holds no usable
  // exFAT volume. Clusters beyond the source are left out.
  bool Load(TXStream& stream);
  void Clear();

  const TXExFatGeometry& Geometry() const { return Geometry_; }
  // Clusters 2 .. ClusterCount() + 1 are in the heap and inside the source.
  uint32_t ClusterCount() const { return ClusterCount_; }
  bool InHeap(uint32_t cluster) const { return cluster >= 2 && cluster - 2 < ClusterCount_; }
  // The cluster the FAT links `cluster` to; 0 for the end, a free or bad entry
  // or a link out of the heap.
  uint32_t NextCluster(uint32_t cluster) const;
  // Set in the allocation bitmap; clusters the bitmap does not cover count as allocated.
  bool IsAllocated(uint32_t cluster) const;
  // Whether the bitmap was found and read.
  bool HasBitmap() const { return BitmapClusters_ > 0; }
  uint64_t FreeClusters() const { return FreeClusters_; }
  const std::string& Label() const { return Label_; }
  // Where the allocation bitmap and the up-case table begin (0 when absent).
  uint32_t BitmapCluster() const { return BitmapCluster_; }
  uint32_t UpcaseCluster() const { return UpcaseCluster_; }

  // The clusters of a directory or file: `count` contiguous ones from `first`
  // when `noFatChain`, else the FAT chain, at most `count` long. Ends early at
  // a cluster outside the heap or one `seen` already holds, marking those it
  // takes in `seen` (sized ClusterCount() + 2) when given.
  std::vector<uint32_t> ClustersOf(uint32_t first, uint64_t count, bool noFatChain,
                                   std::vector<bool>* seen = nullptr) const;
  // The bytes of those clusters, at most `limit` of them.
  std::vector<uint8_t> ReadClusters(const std::vector<uint32_t>& clusters, uint64_t limit) const;

 private:
  void LoadFat();
  void ReadRootEntries();
  void LoadBitmap(uint32_t first, uint64_t length);

  TXStream* Stream_ = nullptr;  // not owned
  TXExFatGeometry Geometry_;
  uint32_t ClusterCount_ = 0;
  std::vector<uint32_t> Fat_;       // entries 0 .. ClusterCount_ + 1
  std::vector<uint8_t> Bitmap_;     // bit n: cluster n + 2
  uint64_t BitmapClusters_ = 0;     // clusters the bitmap read covers
  uint64_t FreeClusters_ = 0;
  uint32_t BitmapCluster_ = 0, UpcaseCluster_ = 0;
  std::string Label_;
};
