#include "recovery/disk/search.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/streams/error_record.h"
#include "recovery/disk/block_stream.h"
#include "recovery/disk/buf_stream.h"
#include "recovery/disk/byte_access.h"

TXSearch::TXSearch(TXStream* source, IXWorker* worker) : Worker_(worker) { SetSource(source); }

void TXSearch::SetSource(TXStream* source) {
  Memo_ = {};
  CheckedFrom_ = CheckedTo_ = 0;
  StrideMemo_ = {};
  StrideNext_ = 0;
  RunMemo_.Tag = 0;
  RunMemo_.Starts.clear();
  Source_ = source;
  Buffered_ = dynamic_cast<TXCustomBufStream*>(source);
  Blocks_ = dynamic_cast<TXBlockStream*>(source);
}

std::span<const uint8_t> TXSearch::BytesAt(int64_t offset) {
  if (Buffered_ != nullptr) {
    std::span<const uint8_t> bytes = Buffered_->LoadedAt(offset);
    if (!bytes.empty()) return bytes;
    if (offset < 0 || offset >= Buffered_->GetSize()) return {};
    try {
      return Buffered_->WindowAt(offset);
    } catch (const EXError&) {
      // The window is now loaded as zeros; only a fatal code goes further.
      CheckError();
    }
    bytes = Buffered_->LoadedAt(offset);
    if (!bytes.empty()) return bytes;
    Scratch_ = 0;
    return {&Scratch_, 1};
  }
  if (Blocks_ != nullptr) {
    try {
      return Blocks_->BytesAt(offset);
    } catch (const EXError&) {
      CheckError();
    }
    // The failed window is now loaded as zeros: a second look is served from it.
    try {
      const std::span<const uint8_t> bytes = Blocks_->BytesAt(offset);
      if (!bytes.empty()) return bytes;
    } catch (const EXError&) {
    }
    if (offset < 0 || offset >= Blocks_->GetSize()) return {};
    Scratch_ = 0;
    return {&Scratch_, 1};
  }
  if (Source_ == nullptr || !::ReadByteAt(*Source_, offset, Scratch_)) return {};
  return {&Scratch_, 1};
}

bool TXSearch::ReadByteAt(int64_t offset, uint8_t& value) {
  // Walks read one byte at a time: the stop check comes once per window of
  // bytes at hand, not once per byte.
  const bool checked = offset >= CheckedFrom_ && offset < CheckedTo_;
  if (!checked && Stopping()) return false;
  const std::span<const uint8_t> bytes = BytesAt(offset);
  if (bytes.empty()) return false;
  if (!checked) {
    CheckedFrom_ = offset;
    CheckedTo_ = offset + static_cast<int64_t>(bytes.size());
  }
  value = bytes[0];
  return true;
}

bool TXSearch::Equal(std::span<const uint8_t> pattern, int64_t offset, bool withStop) {
  while (!pattern.empty()) {
    if (withStop && Stopping()) return false;
    const std::span<const uint8_t> bytes = BytesAt(offset);
    if (bytes.empty()) return false;
    const size_t n = std::min(bytes.size(), pattern.size());
    if (std::memcmp(bytes.data(), pattern.data(), n) != 0) return false;
    pattern = pattern.subspan(n);
    offset += static_cast<int64_t>(n);
  }
  return true;
}

bool TXSearch::MatchAt(std::span<const uint8_t> pattern, int64_t highIndex, int64_t offset) {
  if (highIndex < 0) return true;
  if (highIndex >= static_cast<int64_t>(pattern.size())) return false;
  return Equal(pattern.first(static_cast<size_t>(highIndex) + 1), offset, false);
}

bool TXSearch::AllEqualAt(uint8_t value, int64_t count, int64_t offset) {
  while (count > 0) {
    if (Stopping()) return false;
    const std::span<const uint8_t> bytes = BytesAt(offset);
    if (bytes.empty()) return false;
    const size_t n = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(bytes.size())));
    if (std::any_of(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n),
                    [value](uint8_t b) { return b != value; }))
      return false;
    count -= static_cast<int64_t>(n);
    offset += static_cast<int64_t>(n);
  }
  return true;
}

int64_t TXSearch::FindForward(std::span<const uint8_t> pattern, int64_t limit, int64_t start) {
  if (Source_ == nullptr) return -1;
  const int64_t size = Source_->GetSize();
  limit = std::min(limit, size);
  if (start > limit || start < 0) return -1;
  if (pattern.empty()) return Stopping() || start >= size ? -1 : start;
  // The last byte a match may use: within the limit and readable.
  const int64_t last = std::min(limit, size - 1);
  const int64_t length = static_cast<int64_t>(pattern.size());
  int64_t p = start;
  while (p + length - 1 <= last) {
    if (Stopping()) return -1;
    std::span<const uint8_t> bytes = BytesAt(p);
    if (bytes.empty()) return -1;
    bytes = bytes.first(static_cast<size_t>(std::min<int64_t>(
        static_cast<int64_t>(bytes.size()), last - length + 2 - p)));
    const void* hit = std::memchr(bytes.data(), pattern[0], bytes.size());
    if (hit == nullptr) {
      p += static_cast<int64_t>(bytes.size());
      continue;
    }
    p += static_cast<const uint8_t*>(hit) - bytes.data();
    if (Equal(pattern, p, true)) return p;
    if (Stopping()) return -1;
    ++p;
  }
  return -1;
}

int64_t TXSearch::FindForwardRaw(const uint8_t* bytes, int64_t highIndex, int64_t start) {
  if (highIndex < 0) return FindForward({}, INT64_MAX, start);
  const std::span<const uint8_t> pattern(bytes, static_cast<size_t>(highIndex) + 1);
  // Nothing between the remembered start and its hit matched, so the first
  // match from any start in that stretch is the same hit.
  if (Memo_.From >= 0 && start >= Memo_.From && (Memo_.Hit < 0 || start <= Memo_.Hit) &&
      std::equal(pattern.begin(), pattern.end(), Memo_.Pattern.begin(), Memo_.Pattern.end())) {
    if (Stopping()) return -1;
    return Memo_.Hit;
  }
  const int64_t hit = FindForward(pattern, INT64_MAX, start);
  // A stopped search learned nothing; neither did one with no source.
  if (Source_ != nullptr && start >= 0 && !Stopping()) Memo_ = {TXPattern(pattern.begin(), pattern.end()), start, hit};
  return hit;
}

namespace {
uint8_t OffsetOf(std::span<const uint8_t> offsets, size_t k) { return k < offsets.size() ? offsets[k] : 0; }
}  // namespace

int TXSearch::ColumnsAt(const TXPatternList& patterns, std::span<const uint8_t> offsets, int64_t candidate,
                        int64_t end) {
  std::fill(Alive_.begin(), Alive_.end(), 1);
  for (int64_t j = 0, p = candidate;; ++j, ++p) {
    uint8_t b = 0;
    // Past the end or the source no alive pattern fits here, but a shorter
    // one may at a later candidate; only a stop ends the search.
    if (p > end || !ReadByteAt(p, b)) return Stopping() ? kAbort : kNoMatch;
    bool matched = false;
    for (size_t k = 0; k < patterns.size(); ++k) {
      const TXPattern& pk = patterns[k];
      const int64_t at = j - OffsetOf(offsets, k);
      if (!Alive_[k] || static_cast<int64_t>(pk.size()) <= at) continue;
      // Bytes before a pattern's offset may hold anything.
      if (at < 0) {
        matched = true;
        continue;
      }
      if (pk[static_cast<size_t>(at)] != b) {
        Alive_[k] = 0;
        continue;
      }
      matched = true;
      if (at + 1 < static_cast<int64_t>(pk.size())) continue;
      // Complete; a lower-numbered pattern that also matches here, within the
      // end, takes precedence.
      for (size_t q = 0; q < k; ++q) {
        const int64_t from = candidate + OffsetOf(offsets, q);
        if (Alive_[q] && !patterns[q].empty() && static_cast<int64_t>(patterns[q].size()) - 1 <= end - from &&
            Equal(patterns[q], from, true))
          return static_cast<int>(q);
      }
      if (Stopping()) return kAbort;
      return static_cast<int>(k);
    }
    if (!matched) return kNoMatch;
  }
}

int64_t TXSearch::FindAny(const TXPatternList& patterns, int& index, int64_t step, int64_t base,
                          int64_t end, int64_t from) {
  return FindAny(patterns, {}, index, step, base, end, from);
}

int64_t TXSearch::FindAny(const TXPatternList& patterns, std::span<const uint8_t> offsets, int& index,
                          int64_t step, int64_t base, int64_t end, int64_t from) {
  index = -1;
  if (step <= 0 || Source_ == nullptr) return -1;
  int64_t r = (from - base) % step;
  if (r < 0) r += step;
  int64_t c = r == 0 ? from : from + step - r;
  if (end < c) return -1;

  // Candidates whose byte at each pattern offset starts no pattern there are
  // passed over without the column walk; the walk decides exactly as the
  // plain comparison would. Few distinct offsets exist (0 and one more).
  // Up to four offsets get a table each (unused tables say no to every
  // byte), so that a candidate inside a window costs a look-up per offset.
  std::array<std::array<uint8_t, 256>, 4> starts{};
  std::array<uint8_t, 4> keyOffsets{};
  size_t keyCount = 0;
  bool walkAll = false;
  for (size_t k = 0; k < patterns.size(); ++k) {
    if (patterns[k].empty()) continue;
    const uint8_t offset = OffsetOf(offsets, k);
    size_t t = 0;
    while (t < keyCount && keyOffsets[t] != offset) ++t;
    if (t == keyCount) {
      if (keyCount == keyOffsets.size()) {
        // More offsets than the tables hold: every candidate takes the walk.
        walkAll = true;
        continue;
      }
      keyOffsets[keyCount++] = offset;
    }
    starts[t][patterns[k][0]] = 1;
  }
  const size_t lookAhead = *std::max_element(keyOffsets.begin(), keyOffsets.end());
  Alive_.assign(patterns.size(), 1);
  // How far behind a candidate the patterns reach.
  int64_t reach = 0;
  for (size_t k = 0; k < patterns.size(); ++k)
    reach = std::max<int64_t>(reach, OffsetOf(offsets, k) + static_cast<int64_t>(patterns[k].size()));

  const uint8_t* key0 = starts[0].data();
  const uint8_t* key1 = starts[1].data();
  const uint8_t* key2 = starts[2].data();
  const uint8_t* key3 = starts[3].data();
  const size_t at0 = keyOffsets[0], at1 = keyOffsets[1], at2 = keyOffsets[2], at3 = keyOffsets[3];
  while (c <= end) {
    if (Stopping()) return -1;
    std::span<const uint8_t> bytes = BytesAt(c);
    if (bytes.empty()) return -1;
    if (!walkAll && bytes.size() > lookAhead) {
      // Every candidate whose key bytes lie in this window is decided from
      // the window itself, with no look-up or stop check of its own: over
      // noise a sector costs a few table look-ups.
      const uint8_t* b = bytes.data();
      const int64_t last =
          std::min<int64_t>(static_cast<int64_t>(bytes.size() - lookAhead) - 1, end - c);
      int64_t i = 0;
      if (keyCount <= 2) {
        while (i <= last && (key0[b[i + at0]] | key1[b[i + at1]]) == 0) i += step;
      } else {
        while (i <= last && (key0[b[i + at0]] | key1[b[i + at1]] | key2[b[i + at2]] | key3[b[i + at3]]) == 0)
          i += step;
      }
      c += i;
      if (i > last) continue;
      bytes = bytes.subspan(static_cast<size_t>(i));
    } else if (!walkAll) {
      // Across a window's end (or a stream without a window).
      bool candidate = false;
      for (size_t t = 0; t < keyCount && !candidate; ++t) {
        if (keyOffsets[t] == 0) {
          candidate = starts[t][bytes[0]] != 0;
        } else {
          const std::span<const uint8_t> later = BytesAt(c + keyOffsets[t]);
          candidate = !later.empty() && starts[t][later[0]] != 0;
        }
      }
      if (!candidate) {
        c += step;
        continue;
      }
    }
    // Where every pattern lies inside the window, the column walk's answer is
    // the lowest-numbered pattern that matches entirely; compared in place.
    if (static_cast<int64_t>(bytes.size()) >= reach && reach - 1 <= end - c) {
      for (size_t k = 0; k < patterns.size(); ++k) {
        const TXPattern& pk = patterns[k];
        const uint8_t* at = bytes.data() + OffsetOf(offsets, k);
        if (!pk.empty() && at[0] == pk[0] && std::memcmp(at, pk.data(), pk.size()) == 0) {
          index = static_cast<int>(k);
          return c;
        }
      }
      c += step;
      continue;
    }
    const int k = ColumnsAt(patterns, offsets, c, end);
    if (k == kAbort) return -1;
    if (k >= 0) {
      index = k;
      return c;
    }
    c += step;
  }
  return -1;
}

int64_t TXSearch::FindStrideEnd(uint8_t value, int64_t stride, int64_t start) {
  if (stride <= 0 || start < 0 || Source_ == nullptr) return -1;
  // Every record between the remembered start and its end carried the value,
  // so a start on that grid ends at the same place.
  for (const TXStrideMemo& m : StrideMemo_)
    if (m.From >= 0 && m.Value == value && m.Stride == stride && start >= m.From && start <= m.End &&
        (start - m.From) % stride == 0)
      return Stopping() ? -1 : m.End;
  int64_t p = start;
  for (;;) {
    if (Stopping()) return -1;
    const std::span<const uint8_t> bytes = BytesAt(p);
    if (bytes.empty() || bytes[0] != value) break;
    // The records inside this window need no further window look-ups.
    const int64_t inWindow = static_cast<int64_t>(bytes.size());
    int64_t i = stride;
    while (i < inWindow && bytes[static_cast<size_t>(i)] == value) i += stride;
    p += i;
    if (i < inWindow) break;
    if (p < 0) break;  // past int64 after a run the size of the address space
  }
  StrideMemo_[StrideNext_] = {value, stride, start, p};
  StrideNext_ = (StrideNext_ + 1) % StrideMemo_.size();
  return p;
}
