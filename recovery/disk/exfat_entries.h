// exFAT directory entries: entry sets of files and folders decoded from a directory's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/object/date_time.h"
#include "recovery/disk/utf16.h"

inline constexpr int kExFatEntrySize = 32;

// Entry types as stored (bit 7 set while in use).
enum TXExFatEntryType : uint8_t {
  etEndOfDirectory = 0x00,
  etAllocationBitmap = 0x81,
  etUpcaseTable = 0x82,
  etVolumeLabel = 0x83,
  etFile = 0x85,
  etStreamExtension = 0xC0,
  etFileName = 0xC1,
};

// A file or folder as its entry set describes it.
struct TXExFatEntrySet {
  std::string Name;  // UTF-8; never "." or "..", nor with "/" or NUL
  uint16_t Attributes = 0;
  uint64_t Size = 0;       // DataLength
  uint64_t ValidSize = 0;  // ValidDataLength
  uint32_t FirstCluster = 0;
  bool NoFatChain = false;  // the clusters are contiguous and the FAT is not used
  bool Deleted = false;     // the set's type bytes have bit 7 cleared
  TXDateTime Created, Modified, Accessed;
  size_t Index = 0;  // of its file entry in the directory

  bool IsFolder() const { return Attributes & 0x10; }
};

// The set checksum over `count` entries, leaving out the checksum field itself;
// `inUse` counts every type byte with bit 7 set, as it was when the set was
// written, so that a deleted set checks against its stored value too.
uint16_t ExFatSetChecksum(const uint8_t* entries, size_t count, bool inUse);

// The entry sets among `size` bytes of directory data, in order, up to the end
// marker. Live sets only, or deleted ones as well; a set is taken only when its
// checksum holds, its stream and name entries are where they belong and its
// name fits in it.
std::vector<TXExFatEntrySet> ExFatEntrySetsOf(const uint8_t* data, size_t size, bool withDeleted);

// An exFAT timestamp with its 10 ms increment; zero when it is not a valid date.
TXDateTime ExFatDateTime(uint32_t timestamp, uint8_t increment10ms);
