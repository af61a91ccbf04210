/*
 * Decodes exFAT directory bytes into entry sets: ExFatEntrySetsOf walks 32-byte entries and hands
 * each file entry to DecodeSet, which accepts it only when the stream extension and name entries
 * sit in place and ExFatSetChecksum matches the stored value. Deleted sets are matched by type
 * bytes with bit 7 cleared.
 */
#include "recovery/disk/exfat_entries.h"

#include "core/streams/byte_order.h"

namespace {

constexpr uint8_t kInUse = 0x80;
constexpr int kNameUnitsPerEntry = 15;
constexpr size_t kMaxSecondaries = 18;  // a stream extension and 17 name entries (255 units)

bool IsType(uint8_t stored, uint8_t type, bool deleted) {
  return deleted ? stored == (type & ~kInUse) : stored == type;
}

// Decodes the set whose file entry is at `e`, `available` entries long at most.
bool DecodeSet(const uint8_t* e, size_t available, bool deleted, TXExFatEntrySet& set) {
  const size_t secondaries = e[1];
  if (secondaries < 2 || secondaries > kMaxSecondaries || secondaries + 1 > available) return false;
  const uint8_t* stream = e + kExFatEntrySize;
  if (!IsType(stream[0], etStreamExtension, deleted)) return false;
  const size_t nameLength = stream[3];
  // Each name entry holds 15 UTF-16 units: a 20-unit name needs 2 name entries, so the set needs
  // at least 3 secondaries.
  const size_t nameEntries = (nameLength + kNameUnitsPerEntry - 1) / kNameUnitsPerEntry;
  if (nameLength == 0 || nameEntries > secondaries - 1) return false;
  for (size_t i = 0; i < nameEntries; ++i)
    if (!IsType(e[(2 + i) * kExFatEntrySize], etFileName, deleted)) return false;
  if (ExFatSetChecksum(e, secondaries + 1, deleted) != Le16(e + 2)) return false;

  uint16_t units[255];
  for (size_t i = 0; i < nameLength; ++i) {
    // Unit i sits in name entry i / 15 at byte 2 + 2 * (i % 15); unit 16 is bytes 4 and 5 of the
    // third secondary.
    units[i] = Le16(e + (2 + i / kNameUnitsPerEntry) * kExFatEntrySize + 2 + 2 * (i % kNameUnitsPerEntry));
    // exFAT names never hold these; a damaged one must not name a path.
    if (units[i] == 0 || units[i] == '/') units[i] = '_';
  }
  set.Name = Utf8OfUtf16(units, nameLength);
  if (set.Name == "." || set.Name == "..") set.Name.assign(set.Name.size(), '_');
  set.Attributes = Le16(e + 4);
  set.Created = ExFatDateTime(Le32(e + 8), e[20]);
  set.Modified = ExFatDateTime(Le32(e + 12), e[21]);
  set.Accessed = ExFatDateTime(Le32(e + 16), 0);
  set.NoFatChain = stream[1] & 0x02;
  set.ValidSize = GetLE<uint64_t>({stream, kExFatEntrySize}, 8);
  set.FirstCluster = Le32(stream + 20);
  set.Size = GetLE<uint64_t>({stream, kExFatEntrySize}, 24);
  set.Deleted = deleted;
  return true;
}

}  // namespace

uint16_t ExFatSetChecksum(const uint8_t* entries, size_t count, bool inUse) {
  uint16_t sum = 0;
  for (size_t i = 0; i < count * kExFatEntrySize; ++i) {
    if (i == 2 || i == 3) continue;
    uint8_t b = entries[i];
    // For a deleted set bit 7 is put back on each entry's type byte, so the sum equals the one
    // written while the set was live.
    if (inUse && i % kExFatEntrySize == 0) b |= kInUse;
    sum = static_cast<uint16_t>(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + b);
  }
  return sum;
}

std::vector<TXExFatEntrySet> ExFatEntrySetsOf(const uint8_t* data, size_t size, bool withDeleted) {
  std::vector<TXExFatEntrySet> sets;
  const size_t count = size / kExFatEntrySize;
  for (size_t i = 0; i < count;) {
    const uint8_t type = data[i * kExFatEntrySize];
    if (type == etEndOfDirectory) break;
    // Type 0x05 is a file entry with its in-use bit cleared; without withDeleted it is passed over
    // one entry at a time.
    const bool deleted = type == (etFile & ~kInUse);
    TXExFatEntrySet set;
    if ((type == etFile || (deleted && withDeleted)) &&
        DecodeSet(data + i * kExFatEntrySize, count - i, deleted, set)) {
      set.Index = i;
      const size_t length = size_t{data[i * kExFatEntrySize + 1]} + 1;
      sets.push_back(std::move(set));
      // A decoded set is skipped whole; after a failure only one entry is passed, so a set
      // starting inside damaged data is still found.
      i += length;
    } else {
      ++i;
    }
  }
  return sets;
}

TXDateTime ExFatDateTime(uint32_t timestamp, uint8_t increment10ms) {
  std::optional<TXDateTime> t = TXDateTime::FromFat(static_cast<uint16_t>(timestamp >> 16),
                                                    static_cast<uint16_t>(timestamp & 0xFFFF));
  if (!t) return {};
  // Increments above 199 are ignored; 150 adds 1.5 s, stored as 1.5 / 86400 of a day.
  if (increment10ms <= 199) t->Days += increment10ms / 100.0 / 86400.0;
  return *t;
}
