/*
 * Keeps extent lists with a running total and derives new lists from them. Add appends an extent
 * and merges it with the last one, Normalise sorts and merges the whole list, Complement builds
 * the gaps of a list, SubRange cuts a physical span out of one, and LogicalToPhysical maps a
 * position in the concatenation back to the stream. CopyTo and SaveToFile copy a source's extents,
 * in list order, into another stream or a new file. Add and Clear keep Total_ in step, and Recount
 * recomputes it after bulk changes.
 */
#include "recovery/disk/blocks.h"

#include <algorithm>

#include "core/streams/error_record.h"
#include "core/streams/file_stream.h"
#include "core/streams/output_file.h"

int CompareBlocks(const TXBlock& a, const TXBlock& b) {
  if (a.Start != b.Start) return a.Start < b.Start ? -1 : 1;
  if (a.Length != b.Length) return a.Length < b.Length ? -1 : 1;
  return 0;
}

int CompareBlockLists(const TXBlocks& a, const TXBlocks& b) {
  // A shorter list orders first, whatever its extents.
  if (a.Count() != b.Count()) return a.Count() < b.Count() ? -1 : 1;
  for (size_t i = 0; i < a.Count(); ++i)
    if (const int c = CompareBlocks(a[i], b[i]); c != 0) return c;
  return 0;
}

// The blocks are kept as given, neither sorted nor merged; only the total is computed.
TXBlocks::TXBlocks(std::initializer_list<TXBlock> blocks) : Items_(blocks) { Recount(); }

void TXBlocks::Clear() {
  Items_.clear();
  Total_ = 0;
}

void TXBlocks::Add(int64_t start, int64_t length) {
  if (length <= 0) return;
  if (!Items_.empty()) {
    TXBlock& last = Items_.back();
    // For a last extent {100, 50}, which ends at 150, any start from 99 through 150 merges. Adding
    // {99, 10} gives {99, 51} and raises Total_ by 1; adding {150, 20} gives {100, 70} and raises
    // it by 20.
    if (start >= last.Start - 1 && start <= last.End()) {
      const int64_t from = std::min(last.Start, start);
      const int64_t to = std::max(last.End(), start + length);
      // Overlapping parts count once.
      Total_ += (to - from) - last.Length;
      last = {from, to - from};
      return;
    }
  }
  Items_.push_back({start, length});
  Total_ += length;
}

void TXBlocks::Recount() {
  Total_ = 0;
  for (const TXBlock& b : Items_) Total_ += b.Length;
}

void TXBlocks::Normalise() {
  std::sort(Items_.begin(), Items_.end(),
            [](const TXBlock& a, const TXBlock& b) { return CompareBlocks(a, b) < 0; });
  std::vector<TXBlock> merged;
  merged.reserve(Items_.size());
  for (const TXBlock& b : Items_) {
    // Empty and negative extents are dropped, so after Normalise every extent has a positive
    // length.
    if (b.Length <= 0) continue;
    // Touching extents merge as well: {0, 10} and {10, 5} become {0, 15}.
    if (!merged.empty() && b.Start <= merged.back().End()) {
      TXBlock& prev = merged.back();
      prev.Length = std::max(prev.End(), b.End()) - prev.Start;
    } else {
      merged.push_back(b);
    }
  }
  Items_ = std::move(merged);
  Recount();
}

void TXBlocks::Complement(const TXBlocks& list, int64_t limit) {
  Clear();
  // Behind everything covered so far; overlapping or unsorted input leaves no
  // negative gaps.
  int64_t covered = 0;
  for (const TXBlock& b : list) {
    if (covered >= limit) break;
    // For the list {10, 5}, {20, 5} and a limit of 30, the result is {0, 10}, {15, 5}, {25, 5},
    // with the last gap added after the loop.
    if (b.Start > covered) Add(covered, std::min(b.Start, limit) - covered);
    covered = std::max(covered, b.End());
  }
  if (covered < limit) Add(covered, limit - covered);
}

void TXBlocks::SubRange(const TXBlocks& list, int64_t first, int64_t last) {
  Clear();
  if (last < first) return;
  size_t i = 0;
  while (i < list.Count() && !list[i].Contains(first)) ++i;
  for (bool firstPiece = true; i < list.Count(); ++i, firstPiece = false) {
    const TXBlock& b = list[i];
    const int64_t from = firstPiece ? first : b.Start;
    // The extent holding last contributes only its bytes up to last, and the extents in between
    // are taken whole. For {0, 10}, {20, 10}, first 5 and last 24 give {5, 5}, {20, 5}. When no
    // extent holds last, every extent after first is taken whole.
    if (b.Contains(last) && last >= from) {
      Add(from, last - from + 1);
      return;
    }
    Add(from, b.End() - from);
  }
}

int64_t TXBlocks::LogicalToPhysical(int64_t position) const {
  if (position < 0 || Items_.empty()) return -1;
  for (const TXBlock& b : Items_) {
    if (b.Length <= 0) continue;
    // Logical bytes are skipped extent by extent: with {100, 10}, {500, 10}, position 12 maps to
    // 502.
    if (position < b.Length) return b.Start + position;
    position -= b.Length;
  }
  return Items_.back().End();
}

bool TXBlocks::CopyTo(TXStream& source, TXStream& target) const {
  try {
    for (const TXBlock& b : Items_) {
      if (b.Length <= 0) continue;
      // A seek that lands elsewhere fails the copy instead of copying the wrong bytes.
      if (source.Seek(b.Start, TXSeekOrigin::Beginning) != b.Start) return false;
      // A short copy is a lost piece of the file, not a success.
      if (target.CopyFrom(source, b.Length) != b.Length) return false;
    }
  } catch (const EXError&) {
    // The error check runs for the raised read before false is returned.
    CheckError();
    return false;
  }
  return true;
}

bool TXBlocks::SaveToFile(TXStream& source, const std::string& fileName) const {
  try {
    std::unique_ptr<TXOutputFile> file = TXOutputFile::Create(fileName, TXOutputMode::CreateNew);
    // Commit is reached only after a full copy; it is not called when Create gave null or the copy
    // failed.
    return file && CopyTo(source, *file) && file->Commit();
  } catch (...) {
    // Any exception, including one from Create or Commit, becomes false.
    return false;
  }
}

// Compares extent by extent with TXBlock's defaulted equality.
bool TXBlocks::Equals(const TXBlocks& other) const { return Items_ == other.Items_; }
