// Extent lists: where a file's (or a region set's) bytes lie in a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/streams/stream.h"

// One byte range of an underlying stream.
struct TXBlock {
  int64_t Start = 0;
  int64_t Length = 0;

  // One past the last byte.
  int64_t End() const { return Start + Length; }
  // The last byte (Start - 1 when empty).
  int64_t Last() const { return Start + Length - 1; }
  bool Contains(int64_t position) const { return position >= Start && position < End(); }
  friend bool operator==(const TXBlock&, const TXBlock&) = default;
};

// Orders by start, then by length: negative, 0 or positive.
int CompareBlocks(const TXBlock& a, const TXBlock& b);

// An ordered list of extents with the sum of their lengths. Positions in the
// concatenation are logical, offsets in the underlying stream physical.
class TXBlocks {
 public:
  TXBlocks() = default;
  TXBlocks(std::initializer_list<TXBlock> blocks);

  // Appends [start, start + length), merging with the last extent when it begins
  // from one byte before it to directly behind it; nothing for length <= 0.
  void Add(int64_t start, int64_t length);
  // Total := sum of the lengths.
  void Recount();
  // Sorts and merges touching or overlapping neighbours.
  void Normalise();
  // This list := the gaps of `list` within [0, limit).
  void Complement(const TXBlocks& list, int64_t limit);
  // This list := the parts of `list` between the physical positions first and
  // last (both inclusive), from the extent holding first to the one holding last.
  void SubRange(const TXBlocks& list, int64_t first, int64_t last);
  // The physical offset of a logical position; -1 for a negative position or an
  // empty list; at or beyond the total, the end of the last extent.
  int64_t LogicalToPhysical(int64_t position) const;
  // Copies every extent of `source` into `target`; false when a read raised or
  // an extent could not be copied whole.
  bool CopyTo(TXStream& source, TXStream& target) const;
  // Creates the file, which must not exist yet (nor a link by its name), and
  // copies the extents into it; a file that cannot be finished is removed.
  bool SaveToFile(TXStream& source, const std::string& fileName) const;
  // Same extents in the same order.
  bool Equals(const TXBlocks& other) const;

  int64_t Total() const { return Total_; }
  size_t Count() const { return Items_.size(); }
  bool Empty() const { return Items_.empty(); }
  const TXBlock& operator[](size_t index) const { return Items_[index]; }
  const std::vector<TXBlock>& Items() const { return Items_; }
  std::vector<TXBlock>::const_iterator begin() const { return Items_.begin(); }
  std::vector<TXBlock>::const_iterator end() const { return Items_.end(); }
  void Clear();

 private:
  std::vector<TXBlock> Items_;
  int64_t Total_ = 0;
};

// Orders by number of extents, then extent by extent: negative, 0 or positive.
int CompareBlockLists(const TXBlocks& a, const TXBlocks& b);
