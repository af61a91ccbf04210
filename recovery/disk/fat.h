// The FAT reader: boot sector, allocation table and entries of a FAT volume.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/streams/stream.h"
#include "recovery/disk/disk_info.h"
#include "recovery/disk/fat_boot_sector.h"
#include "recovery/disk/fat_entries.h"

enum TXClusterState : uint8_t {
  clAvailable = 0,
  clStart = 1,  // entries 0 and 1
  clBad = 2,
  clNext = 3,
  clLast = 4,
  clAvailableFolder = 5,  // free, but holds a lost directory
};

#pragma pack(push, 1)
struct TXClusterRecord {
  uint32_t Next = 0;
  TXClusterState State = clAvailable;
};
#pragma pack(pop)
static_assert(sizeof(TXClusterRecord) == 5);

using TXClusterArray = std::vector<TXClusterRecord>;

class IXFileSystem {
 public:
  virtual ~IXFileSystem() = default;
  // Reads what the file system needs from `stream`; raises when it cannot.
  virtual void Load(TXStream* stream, const TXDiskInfoRecord& info) = 0;
};

class TXFileSystem : public IXFileSystem {
 public:
  void Load(TXStream* stream, const TXDiskInfoRecord& info) override;

  TXStream* Stream() const { return Stream_; }
  const TXDiskInfoRecord& DiskInfo() const { return DiskInfo_; }
  uint8_t FatType() const { return FatType_; }
  TXFileSystemEntryList& Entries() { return Entries_; }

 protected:
  TXStream* Stream_ = nullptr;  // not owned
  TXDiskInfoRecord DiskInfo_;
  uint8_t FatType_ = ftNone;
  TXFileSystemEntryList Entries_;
};

class TXUnknownFileSystem : public TXFileSystem {};

class TXFAT : public TXFileSystem {
 public:
  std::array<uint8_t, kBootSectorSize> BootSector{};

  void Clear();
  // With BootSector filled in: sets the type and builds the cluster table from
  // FAT 0. Unreadable parts of the FAT read as free clusters.
  void Load(TXStream* stream, const TXDiskInfoRecord& info) override;

  const TXFatGeometry& Geometry() const { return Geometry_; }
  uint32_t ClusterCount() const { return static_cast<uint32_t>(Clusters_.size()); }

  TXClusterRecord GetCluster(uint32_t index) const;
  // clAvailable beyond the table.
  TXClusterState GetClusterState(uint32_t index) const;
  void SetClusterState(uint32_t index, TXClusterState state);
  // The next cluster of a clNext record inside the table; 0 otherwise.
  uint32_t GetNextCluster(uint32_t index) const;
  // The first clAvailable cluster above `index`; 0 when there is none.
  uint32_t GetNextAvailableCluster(uint32_t index) const;

 private:
  void BuildClusterTable(uint32_t count);

  TXFatGeometry Geometry_;
  TXClusterArray Clusters_;
};
