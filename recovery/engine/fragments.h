// Joining the pieces of a JPEG that a card holds apart: after a reformat, or
// when a deleted file's clusters were not consecutive, nothing says where the
// rest of a photo went, and carving stops at the first foreign cluster.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "core/engine/worker_intf.h"
#include "core/streams/stream.h"
#include "recovery/disk/blocks.h"
#include "recovery/formats/jpeg_reach.h"

class TXDRFileCollection;

// Where a file system found on the card puts its clusters: ClusterSize 0 when
// none was found (the photos' own alignment is used then, else 512 bytes).
struct TXCarveGeometry {
  int64_t ClusterSize = 0;
  int64_t Origin = 0;  // physical offset of a cluster's start
  // Physical extents no piece may take beside the found files' (live files
  // of types not looked for); borrowed for the carving.
  const TXBlocks* Taken = nullptr;
};

// Physical byte ranges taken by files.
class TXClaims {
 public:
  void Add(int64_t start, int64_t end);
  void Add(const TXBlocks& extents);
  bool Overlaps(int64_t start, int64_t end) const;
  bool Contains(int64_t position) const { return Overlaps(position, position + 1); }
  bool Empty() const { return Ranges_.empty(); }

 private:
  std::map<int64_t, int64_t> Ranges_;  // start -> end, disjoint
};

// A JPEG put back together: its physical extents and its bytes.
struct TXRejoinedJpeg {
  TXBlocks Extents;
  std::vector<uint8_t> Bytes;
  int Pieces = 0;
};

// Searches the clusters behind a JPEG whose decode failed for the rest of it.
// A piece ends at a cluster start next to where its clean data stops (or a
// few clusters before, when the fault showed late); the next piece starts at a
// cluster that no file claims, runs to the next end marker, and is taken only
// when the decode across the join runs on without a fault and without a band
// at the seam, to the end marker (the last piece) or at least a cluster on
// (a middle piece). Work is bounded per file and per scan: see the caps in
// fragments.cpp.
class TXFragmentJoiner {
 public:
  // `regions`: the physical extents the carving's logical positions run over;
  // `files`: those found before this carving.
  TXFragmentJoiner(TXStream& stream, const TXBlocks& regions, const TXDRFileCollection& files,
                   TXCarveGeometry geometry, IXWorker* worker);

  // The scan's own decoding of `bytes` of JPEG candidates: what extra decoding
  // the joins may spend grows with it.
  void Earn(int64_t bytes) { Earned_ += bytes; }
  // A photo the scan announced starting at physical `start`, for the
  // alignment of photos when no file system gives the cluster size.
  void NotePhoto(int64_t start);

  // The JPEG at logical `hit` whose first end marker ends at logical `last`
  // did not decode whole: its pieces when they can be found. `files` are the
  // files found so far, whose clusters are never used.
  bool Rejoin(int64_t hit, int64_t last, const TXDRFileCollection& files, TXRejoinedJpeg& joined);

  // Clusters of the files rejoined in this pass or found so before: nothing
  // found inside them is a file of its own.
  const TXClaims& Rejoined() const { return Rejoined_; }
  int64_t ClusterSize() const;

 private:
  struct TXPiece {
    int64_t Start = 0, End = 0;  // logical
  };
  // Pieces chosen so far, their bytes, and how far these decode.
  struct TXSearchState {
    std::vector<TXPiece> Pieces;
    std::vector<uint8_t> Bytes;
    TXJpegReach Reach;
  };
  struct TXBudget {
    int Trials = 0, Probes = 0;  // of one file
  };
  // Looks for the piece behind the last one of `state`, and on from there.
  bool Extend(const TXSearchState& state, int64_t hit, TXBudget& budget, TXRejoinedJpeg& joined);
  int64_t Physical(int64_t logical) const;
  int64_t Origin() const;
  // The first cluster start at or after logical `position` (-1 past the end).
  int64_t NextBoundary(int64_t position) const;
  bool IsBoundary(int64_t position) const;
  bool Read(int64_t from, int64_t to, std::vector<uint8_t>& out);
  // Logical end (exclusive) of the first end marker from `from` on, -1 when none
  // comes within `limit` bytes.
  int64_t FindEnd(int64_t from, int64_t limit);
  bool Claimed(int64_t from, int64_t to) const;
  // Cluster starts where a piece whose decode faulted at `fault` may end, in
  // the order to try them: above `low`, at most `stop`.
  std::vector<int64_t> Splits(int64_t fault, int64_t low, int64_t stop) const;
  // Logical end of the clean data of the piece at logical `start` that begins
  // at `offset` in `bytes`: where the decode faulted, or the first cluster
  // from `low` on that cannot be entropy data (`foreign` set then).
  int64_t CleanEnd(const std::vector<uint8_t>& bytes, const TXJpegReach& reach, int64_t start, int64_t offset,
                   int64_t low, bool* foreign = nullptr) const;
  bool Spend(int64_t bytes);
  bool Stopped() const { return ShouldStop(Worker_); }

  TXStream& Stream_;
  const TXBlocks& Regions_;
  std::vector<int64_t> LogicalStarts_;  // of each region
  TXCarveGeometry Geometry_;
  IXWorker* Worker_;
  TXClaims Claims_;
  TXClaims Rejoined_;
  size_t FilesSeen_ = 0;
  int64_t Earned_ = 0, Spent_ = 0;
  std::vector<int64_t> Photos_;  // starts of the first photos, for their alignment
};

// Whether a cluster's bytes could lie inside a JPEG's entropy-coded data: not
// one byte repeated, and no marker in it but restarts and the end of the image.
bool CouldBeEntropyData(const uint8_t* bytes, size_t count);

// Whether the entropy-coded data of the JPEG `file`, which starts at physical
// `start`, holds a whole sector of one repeated byte: no encoder writes that,
// so a piece of the photo is missing there (zeros decode without a warning).
bool HasBlankSector(std::span<const uint8_t> file, int64_t start);
