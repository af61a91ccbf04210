/*
 * Reads an exFAT volume for recovery: Load checks the boot region, caps the cluster count to what
 * the source holds, copies the in-use FAT into Fat_ and scans the root directory for the
 * allocation bitmap, the up-case table and the label. Later calls follow chains and read cluster
 * data through the stream given to Load, which is kept only by pointer and must outlive this
 * object.
 */
#include "recovery/disk/exfat.h"

#include <algorithm>
#include <bit>

#include "core/streams/byte_order.h"
#include "recovery/disk/byte_access.h"
#include "recovery/disk/exfat_entries.h"

void TXExFAT::Clear() { *this = TXExFAT{}; }

bool TXExFAT::Load(TXStream& stream) {
  Clear();
  Stream_ = &stream;
  if (!ReadExFatBootRegion(stream, Geometry_)) return false;
  const int64_t size = stream.GetSize();
  const int64_t cs = Geometry_.ClusterSize();
  if (Geometry_.HeapOffset() >= size) return false;
  // A declared count beyond the source would only cost memory for clusters that cannot be read.
  const int64_t inSource = (size - Geometry_.HeapOffset()) / cs;
  // Example: a 1 GiB source with the heap at 1 MiB and 32 KiB clusters holds (1073741824 -
  // 1048576) / 32768 = 32736 clusters, so a declared 40000 becomes 32736; Fat_, the bitmap and
  // every seen vector are sized from this capped count.
  ClusterCount_ = static_cast<uint32_t>(std::min<int64_t>(Geometry_.ClusterCount, inSource));
  if (ClusterCount_ == 0 || !InHeap(Geometry_.RootCluster)) return false;
  LoadFat();
  ReadRootEntries();
  return true;
}

void TXExFAT::LoadFat() {
  // Two extra entries stand for FAT entries 0 and 1, so Fat_ is indexed by cluster number
  // directly.
  const uint64_t entries = uint64_t{ClusterCount_} + 2;
  Fat_.assign(entries, 0);
  constexpr uint64_t kChunk = 1 << 16;  // entries per read
  std::vector<uint8_t> chunk;
  for (uint64_t first = 0; first < entries; first += kChunk) {
    const uint64_t n = std::min(kChunk, entries - first);
    chunk.assign(n * 4, 0);
    ReadBytesAt(*Stream_, Geometry_.ActiveFatOffset() + static_cast<int64_t>(first * 4), chunk.data(),
                static_cast<int64_t>(chunk.size()));
    for (uint64_t i = 0; i < n; ++i) Fat_[first + i] = Le32(chunk.data() + i * 4);
  }
}

uint32_t TXExFAT::NextCluster(uint32_t cluster) const {
  if (!InHeap(cluster)) return 0;
  // InHeap above keeps the index below Fat_.size(); the end, bad and free values all fall outside
  // the heap and so read as 0.
  const uint32_t next = Fat_[cluster];
  return InHeap(next) ? next : 0;
}

bool TXExFAT::IsAllocated(uint32_t cluster) const {
  if (!InHeap(cluster)) return true;
  const uint64_t bit = cluster - 2;
  if (bit >= BitmapClusters_) return true;
  return Bitmap_[bit / 8] >> (bit % 8) & 1;
}

std::vector<uint32_t> TXExFAT::ClustersOf(uint32_t first, uint64_t count, bool noFatChain,
                                          std::vector<bool>* seen) const {
  std::vector<uint32_t> clusters;
  count = std::min<uint64_t>(count, ClusterCount_);
  uint32_t c = first;
  while (clusters.size() < count && InHeap(c)) {
    if (seen) {
      if ((*seen)[c]) break;
      (*seen)[c] = true;
    }
    clusters.push_back(c);
    c = noFatChain ? c + 1 : NextCluster(c);
  }
  return clusters;
}

std::vector<uint8_t> TXExFAT::ReadClusters(const std::vector<uint32_t>& clusters, uint64_t limit) const {
  const uint64_t cs = static_cast<uint64_t>(Geometry_.ClusterSize());
  // Example: limit 100 with two 4096-byte clusters gives 100 bytes, read from the first cluster
  // only, since the loop stops once i * cs reaches bytes.
  const uint64_t bytes = std::min<uint64_t>(limit, clusters.size() * cs);
  std::vector<uint8_t> data(bytes, 0);
  for (size_t i = 0; i * cs < bytes; ++i) {
    const uint64_t n = std::min(cs, bytes - i * cs);
    ReadBytesAt(*Stream_, Geometry_.ClusterOffset(clusters[i]), data.data() + i * cs, static_cast<int64_t>(n));
  }
  return data;
}

void TXExFAT::ReadRootEntries() {
  const uint64_t cs = static_cast<uint64_t>(Geometry_.ClusterSize());
  std::vector<bool> seen(uint64_t{ClusterCount_} + 2, false);
  const std::vector<uint32_t> clusters =
      ClustersOf(Geometry_.RootCluster, std::max<uint64_t>(kExFatMaxDirectoryBytes / cs, 1), false, &seen);
  const std::vector<uint8_t> root = ReadClusters(clusters, kExFatMaxDirectoryBytes);
  bool bitmapRead = false;
  for (size_t at = 0; at + kExFatEntrySize <= root.size(); at += kExFatEntrySize) {
    const uint8_t* e = root.data() + at;
    if (e[0] == etEndOfDirectory) break;
    if (e[0] == etAllocationBitmap && !bitmapRead) {
      // With two FATs there are two bitmaps; the one of the FAT in use counts.
      const unsigned which = Geometry_.NumberOfFats == 2 ? (Geometry_.VolumeFlags & 1) : 0;
      // Bit 0 of the entry's flags names the FAT the bitmap belongs to; a bitmap of the other FAT
      // is skipped and the scan goes on.
      if ((e[1] & 1) != which) continue;
      BitmapCluster_ = Le32(e + 20);
      LoadBitmap(BitmapCluster_, GetLE<uint64_t>({e, kExFatEntrySize}, 24));
      bitmapRead = true;
    } else if (e[0] == etUpcaseTable && UpcaseCluster_ == 0) {
      UpcaseCluster_ = Le32(e + 20);
    } else if (e[0] == etVolumeLabel && Label_.empty()) {
      uint16_t units[11];
      const size_t n = std::min<size_t>(e[1], 11);
      for (size_t i = 0; i < n; ++i) units[i] = Le16(e + 2 + 2 * i);
      Label_ = Utf8OfUtf16(units, n);
    }
  }
}

void TXExFAT::LoadBitmap(uint32_t first, uint64_t length) {
  const uint64_t cs = static_cast<uint64_t>(Geometry_.ClusterSize());
  // One bit per cluster: 10 clusters need (10 + 7) / 8 = 2 bytes, so a longer declared length is
  // cut to that.
  length = std::min<uint64_t>(length, (uint64_t{ClusterCount_} + 7) / 8);
  // The bitmap's own clusters may not loop back on themselves.
  std::vector<bool> seen(uint64_t{ClusterCount_} + 2, false);
  const std::vector<uint32_t> clusters = ClustersOf(first, (length + cs - 1) / cs, false, &seen);
  Bitmap_ = ReadClusters(clusters, length);
  // A chain that ends early leaves the rest uncovered: those clusters count as allocated.
  BitmapClusters_ = std::min<uint64_t>(uint64_t{Bitmap_.size()} * 8, ClusterCount_);
  FreeClusters_ = 0;
  for (size_t i = 0; i < Bitmap_.size(); ++i) {
    uint8_t byte = Bitmap_[i];
    // Bits past the last covered cluster in the final byte are forced to 1 so they never count as
    // free: with BitmapClusters_ 10, byte 1 is ORed with 0xFC, leaving bits 0 and 1 (clusters 10
    // and 11) to be counted.
    if ((i + 1) * 8 > BitmapClusters_) byte |= static_cast<uint8_t>(0xFF << (BitmapClusters_ - i * 8));
    FreeClusters_ += 8 - std::popcount(byte);
  }
}
