// Entries of a FAT directory as the recovery scan sees them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/object/date_time.h"

class TXFileSystemEntry;
// An owning list of entries.
using TXFileSystemEntryList = std::vector<std::unique_ptr<TXFileSystemEntry>>;

class TXFileSystemEntry {
 public:
  // efCrossLinked: a live entry whose chain runs into clusters an earlier live
  // entry already holds; efOverBudget: a deleted entry left out because the
  // deleted files before it already claim more than the free space can hold.
  enum Flag : uint8_t { efTaken = 1, efDeleted = 2, efFolder = 4, efCrossLinked = 8, efOverBudget = 16 };

  virtual ~TXFileSystemEntry() = default;

  std::string Name;      // the short name as the record forms it
  std::string LongName;  // UTF-8; empty without a valid long name
  int64_t Size = 0;
  TXDateTime Created, Modified, Accessed;
  uint32_t FirstCluster = 0;
  uint8_t Flags = 0;

  bool IsTaken() const { return Flags & efTaken; }
  bool IsDeleted() const { return Flags & efDeleted; }
  bool IsFolder() const { return Flags & efFolder; }
  bool IsCrossLinked() const { return Flags & efCrossLinked; }
  // A folder's children; a plain entry has none.
  virtual const TXFileSystemEntryList& Children() const;
};

class TXFileSystemFolderEntry : public TXFileSystemEntry {
 public:
  TXFileSystemFolderEntry() { Flags |= efFolder; }
  const TXFileSystemEntryList& Children() const override { return Children_; }
  TXFileSystemEntryList& MutableChildren() { return Children_; }

 private:
  TXFileSystemEntryList Children_;
};
