// The partition table of a whole card or of an image of one, through libblkid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TXPartition {
  int Number = 0;               // as the table numbers it, from 1
  int64_t Start = 0;            // bytes from the start of the device
  int64_t Size = 0;             // bytes
  std::string FileSystemType;   // libblkid's ("vfat", "exfat", ...); empty when none was found
  std::string FileSystemVersion;
  std::string Label;
};

struct TXPartitionTable {
  std::string Scheme;  // "dos", "gpt", ...; empty when the device has no table
  // Data partitions in table order; extended-partition containers are left out.
  std::vector<TXPartition> Partitions;
  // Why the table is not to be trusted; empty when it is.
  std::string Problem;

  bool Found() const { return !Scheme.empty(); }
  bool Trusted() const { return Found() && Problem.empty(); }
  const TXPartition* Find(int number) const {
    for (const TXPartition& p : Partitions)
      if (p.Number == number) return &p;
    return nullptr;
  }
};

// Reads the table from the first `size` bytes of the device or image file
// `path` (an image may carry more behind them). A device without a table, or
// one that cannot be read, gives an empty table; the file systems of the
// partitions are probed only when the table is trusted.
TXPartitionTable ReadPartitionTable(const std::string& path, int64_t size);

// Why partitions that leave the device, overlap one another or are empty make
// a table untrustworthy; empty when they are sound. Sorted by start on return.
std::string CheckPartitionLayout(std::vector<TXPartition>& partitions, int64_t deviceSize);
