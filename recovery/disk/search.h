// Byte and pattern search over a source stream, with a stop check before reads.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/streams/stream.h"
#include "core/engine/worker_intf.h"

class TXCustomBufStream;
class TXBlockStream;

using TXPattern = std::vector<uint8_t>;
using TXPatternList = std::vector<TXPattern>;

class TXSearch {
 public:
  // Borrows both; a null worker never stops (only the terminating flag does).
  explicit TXSearch(TXStream* source = nullptr, IXWorker* worker = nullptr);

  TXStream* Source() const { return Source_; }
  void SetSource(TXStream* source);
  IXWorker* Worker() const { return Worker_; }
  void SetWorker(IXWorker* worker) { Worker_ = worker; }

  // False when work is to stop (checked as a read leaves the bytes at hand of
  // the last check) or at or past the end; an unreadable byte reads as 0.
  bool ReadByteAt(int64_t offset, uint8_t& value);
  // True when bytes offset .. offset + highIndex exist and equal pattern[0 .. highIndex];
  // true for highIndex < 0. No stop check.
  bool MatchAt(std::span<const uint8_t> pattern, int64_t highIndex, int64_t offset);
  // True when `count` bytes from `offset` exist and all equal `value`; true for 0.
  bool AllEqualAt(uint8_t value, int64_t count, int64_t offset);
  // First offset >= start at which `pattern` lies entirely within [start, limit]; -1 if none.
  int64_t FindForward(std::span<const uint8_t> pattern, int64_t limit, int64_t start);
  // FindForward for bytes[0 .. highIndex] with no limit. Remembers its last
  // answer: a later start between that search's start and its hit (or anywhere
  // behind it when there was none) is answered without reading again, so
  // candidates at every sector of a region cost one pass, not one each.
  int64_t FindForwardRaw(const uint8_t* bytes, int64_t highIndex, int64_t start);
  // First offset base + k * step in [from, end] at which a pattern lies
  // entirely, up to `end` and the source's end; `index` receives its position
  // in the list (-1 when none). Where several do, the lowest-numbered wins.
  // Checks for a stop once per window, not per candidate.
  int64_t FindAny(const TXPatternList& patterns, int& index, int64_t step, int64_t base,
                  int64_t end, int64_t from);
  // FindAny where pattern k must lie `offsets[k]` bytes behind the candidate
  // (a type behind a length of any value, a sync byte behind a time stamp);
  // offsets shorter than the list count as 0 for the rest.
  int64_t FindAny(const TXPatternList& patterns, std::span<const uint8_t> offsets, int& index,
                  int64_t step, int64_t base, int64_t end, int64_t from);
  // The first position start + k * stride (k >= 0) whose byte is not `value`
  // or cannot be read: where a run of fixed-size records with a marker byte
  // ends. Remembers its last answer, so that every record start inside one
  // run costs one pass over it, not one each. -1 when work is to stop.
  int64_t FindStrideEnd(uint8_t value, int64_t stride, int64_t start);

  // The record starts of the last run of chained records (boxes, atoms) a
  // format walked in this source, so that a later candidate at one of them is
  // known as that run's tail without walking it again. Cleared with the source.
  struct TXRunMemo {
    uint32_t Tag = 0;             // which walker left it; 0 for none
    std::vector<int64_t> Starts;  // ascending
  };
  TXRunMemo& RunMemo() { return RunMemo_; }

  // FindForwardRaw's last completed search of this source.
  struct TXFoundMemo {
    TXPattern Pattern;
    int64_t From = -1;
    int64_t Hit = -1;
  };
  // What FindForwardRaw remembers, to put back when a scan that looked ahead
  // goes back to where it was, so it reads exactly what it read before.
  const TXFoundMemo& Remembered() const { return Memo_; }
  void Remember(TXFoundMemo memo) { Memo_ = std::move(memo); }

 private:
  // The bytes from `offset` to the end of its window (a single byte for streams
  // without a window); empty at or past the end. No stop check.
  std::span<const uint8_t> BytesAt(int64_t offset);
  // Compares `pattern` at `offset` across windows; `withStop` checks before each window.
  bool Equal(std::span<const uint8_t> pattern, int64_t offset, bool withStop);
  // The column-by-column comparison at one candidate: the pattern index,
  // kNoMatch to move on, or kAbort when reading failed or ran past `end`.
  int ColumnsAt(const TXPatternList& patterns, std::span<const uint8_t> offsets, int64_t candidate,
                int64_t end);
  bool Stopping() const { return ShouldStop(Worker_); }

  static constexpr int kNoMatch = -1;
  static constexpr int kAbort = -2;

  TXStream* Source_ = nullptr;
  TXCustomBufStream* Buffered_ = nullptr;  // Source_ when it has a window
  TXBlockStream* Blocks_ = nullptr;        // Source_ when it is a block stream
  IXWorker* Worker_ = nullptr;
  uint8_t Scratch_ = 0;
  // The bytes ReadByteAt last found at hand after a stop check.
  int64_t CheckedFrom_ = 0;
  int64_t CheckedTo_ = 0;
  std::vector<uint8_t> Alive_;  // per pattern, reused across candidates

  TXFoundMemo Memo_;

  // FindStrideEnd's last completed runs: sector starts fall on a few record
  // grids in turn (three for 192-byte records), and each keeps its own run.
  struct TXStrideMemo {
    uint8_t Value = 0;
    int64_t Stride = 0;
    int64_t From = -1;
    int64_t End = -1;
  };
  std::array<TXStrideMemo, 4> StrideMemo_{};
  size_t StrideNext_ = 0;
  TXRunMemo RunMemo_;
};
