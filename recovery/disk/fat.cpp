/*
 * Builds an in-memory cluster table from a FAT12, FAT16 or FAT32 allocation table: Load takes type
 * and geometry from BootSector, which the caller fills beforehand, then reads FAT 0 in chunks and
 * turns each entry into a state and link. The accessors answer indexes beyond the table with free
 * or zero instead of failing.
 */
#include "recovery/disk/fat.h"

#include <algorithm>

#include "recovery/disk/byte_access.h"
#include "core/streams/byte_order.h"

const TXFileSystemEntryList& TXFileSystemEntry::Children() const {
  // Base entries have no children; one shared empty list keeps the returned reference valid.
  static const TXFileSystemEntryList none;
  return none;
}

void TXFileSystem::Load(TXStream* stream, const TXDiskInfoRecord& info) {
  Stream_ = stream;
  DiskInfo_ = info;
}

void TXFAT::Clear() {
  FatType_ = ftNone;
  DiskInfo_.Clear();
  BootSector.fill(0);
  Geometry_ = TXFatGeometry{};
  Clusters_.clear();
  Clusters_.shrink_to_fit();
  Entries_.clear();
}

void TXFAT::Load(TXStream* stream, const TXDiskInfoRecord& info) {
  TXFileSystem::Load(stream, info);
  FatType_ = FatTypeOfBootSector(BootSector.data());
  Geometry_ = FatGeometryOf(BootSector.data(), FatType_);
  Clusters_.clear();
  // With no recognised type or no stream the table stays empty, so every lookup reads as free.
  if (FatType_ == ftNone || stream == nullptr) return;
  BuildClusterTable(BoundedClusterCount(Geometry_, FatType_, stream->GetSize()));
}

namespace {

// The FAT value of entry i of a chunk that starts at an even entry.
uint32_t EntryValue(const uint8_t* chunk, uint32_t i, uint8_t fatType) {
  switch (fatType) {
    case ftFAT12: {
      const uint8_t* t = chunk + (i / 2) * 3;
      // FAT12 packs two entries into three bytes: from 34 12 AB the even entry is 0x234 and the
      // odd one 0xAB1.
      return i % 2 == 0 ? t[0] | (t[1] & 0x0F) << 8 : (t[1] >> 4) | t[2] << 4;
    }
    case ftFAT16: return Le16(chunk + i * 2);
    default: return Le32(chunk + i * 4);
  }
}

TXClusterRecord RecordOf(uint32_t value, uint8_t fatType) {
  const uint32_t bad = fatType == ftFAT12 ? 0xFF7 : fatType == ftFAT16 ? 0xFFF7 : 0x0FFFFFF7;
  if (value == 0) return {0, clAvailable};
  if (value == bad) return {0, clBad};
  // The eight values above the bad marker, such as 0xFF8 to 0xFFF for FAT12, end a chain.
  if (value > bad && value <= bad + 8) return {0, clLast};
  return {value, clNext};
}

}  // namespace

void TXFAT::BuildClusterTable(uint32_t count) {
  Clusters_.assign(count, TXClusterRecord{});
  // Decoded a piece at a time so that memory stays near the table itself.
  constexpr uint32_t kEntriesPerChunk = 1 << 18;  // even, so FAT12 pairs never split
  const int64_t bitsPerEntry = FatType_ == ftFAT12 ? 12 : FatType_ == ftFAT16 ? 16 : 32;
  std::vector<uint8_t> chunk;
  for (uint32_t first = 0; first < count; first += kEntriesPerChunk) {
    const uint32_t n = std::min(kEntriesPerChunk, count - first);
    // Chunks start at multiples of 2^18 entries, so for FAT12 first * 12 / 8 is a whole byte
    // offset.
    const int64_t from = Geometry_.FatOffset(0) + int64_t{first} * bitsPerEntry / 8;
    chunk.assign(static_cast<size_t>((int64_t{n} * bitsPerEntry + 7) / 8 + 1), 0);
    ReadBytesAt(*Stream_, from, chunk.data(), static_cast<int64_t>(chunk.size()));
    for (uint32_t i = 0; i < n; ++i)
      Clusters_[first + i] = RecordOf(EntryValue(chunk.data(), i, FatType_), FatType_);
  }
  // Entries 0 and 1 hold reserved values, not links, so they are marked clStart after decoding.
  for (uint32_t i = 0; i < std::min<uint32_t>(count, 2); ++i) Clusters_[i] = {0, clStart};
}

TXClusterRecord TXFAT::GetCluster(uint32_t index) const {
  return index < Clusters_.size() ? Clusters_[index] : TXClusterRecord{};
}

TXClusterState TXFAT::GetClusterState(uint32_t index) const {
  return index < Clusters_.size() ? Clusters_[index].State : clAvailable;
}

void TXFAT::SetClusterState(uint32_t index, TXClusterState state) {
  if (index < Clusters_.size()) Clusters_[index].State = state;
}

uint32_t TXFAT::GetNextCluster(uint32_t index) const {
  if (index >= Clusters_.size() || Clusters_[index].State != clNext) return 0;
  return Clusters_[index].Next;
}

uint32_t TXFAT::GetNextAvailableCluster(uint32_t index) const {
  // The 64-bit counter keeps index + 1 from wrapping; the search starts above index, so 0 is never
  // a found cluster.
  for (uint64_t i = uint64_t{index} + 1; i < Clusters_.size(); ++i)
    if (Clusters_[i].State == clAvailable) return static_cast<uint32_t>(i);
  return 0;
}
