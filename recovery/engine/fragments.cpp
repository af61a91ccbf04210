#include "recovery/engine/fragments.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "core/streams/error_record.h"
#include "recovery/disk/block_stream.h"
#include "recovery/engine/file_item.h"
#include "recovery/formats/jpeg_reach.h"

namespace {

// The caps that keep a card full of noise from making the scan quadratic.
// A rejoined file has at most this many pieces.
constexpr int kMaxPieces = 4;
// Where a piece may end: at most this many cluster starts around the place
// its clean data stops (see Splits).
constexpr int kMaxSplits = 8;
// A gap is at most this long and this many clusters (a byte test each, no
// decoding), and one file looks at no more clusters than kMaxProbes.
constexpr int64_t kMaxGap = int64_t{16} << 20;
constexpr int kMaxGapProbes = 4096;
constexpr int kMaxProbes = 8192;
// Trial decodes of the joins of one file, all pieces together, and of one
// place where a piece may end.
constexpr int kMaxTrials = 160;
constexpr int kMaxSplitTrials = 12;
// Places tried for the end of a piece once one gave a middle piece, and
// trials at each from then on.
constexpr int kSplitsAfterMiddle = 2;
constexpr int kTrialsAfterMiddle = 3;
// Middle pieces followed from one piece.
constexpr size_t kMaxBranches = 3;
// A rejoined file is at most this large (what carving copies for decoding).
constexpr int64_t kMaxFile = int64_t{64} << 20;
// Bytes the joins of a whole scan may read and decode beyond half the bytes
// the scan searches and the bytes its own decoders went through (photos that
// decoded whole, and failed ones up to their fault): the joins at most about
// double the work of a scan, plus this much on any card.
constexpr int64_t kFreeDecoding = int64_t{128} << 20;
// The bytes behind a join decoded before the rest of a continuation is read.
constexpr int64_t kTrialWindow = int64_t{256} << 10;
// The first look at a failed candidate.
constexpr int64_t kFirstLook = int64_t{1} << 20;
// The photos' alignment stands for the cluster size once this many agree.
constexpr size_t kAlignmentPhotos = 4;
constexpr int64_t kMinCluster = 512, kMaxCluster = int64_t{64} << 10;
constexpr size_t kChunk = 65536;
// The most an MCU takes, well above what encoders write.
constexpr int64_t kFaultLag = 2048;

}  // namespace

bool CouldBeEntropyData(const uint8_t* bytes, size_t count) {
  if (count == 0) return false;
  bool varied = false;
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] != bytes[0]) varied = true;
    if (bytes[i] != 0xFF || i + 1 == count) continue;
    const uint8_t next = bytes[i + 1];
    if (next == 0xD9) return true;  // the end of the image; slack follows
    if (next != 0x00 && (next < 0xD0 || next > 0xD7)) return false;
    ++i;
  }
  return varied;
}

bool HasBlankSector(std::span<const uint8_t> file, int64_t start) {
  constexpr size_t kSector = 512;
  // The segments up to the first scan: padding in them is no damage.
  size_t at = 2;
  for (;;) {
    if (at + 4 > file.size() || file[at] != 0xFF) return false;
    const uint8_t marker = file[at + 1];
    at += 2 + static_cast<size_t>(file[at + 2] << 8 | file[at + 3]);
    if (marker == 0xDA) break;
  }
  const auto misalign = static_cast<size_t>((start + static_cast<int64_t>(at)) % static_cast<int64_t>(kSector));
  if (misalign != 0) at += kSector - misalign;
  for (; at + kSector <= file.size(); at += kSector) {
    const uint8_t* p = file.data() + at;
    // Entropy data hardly ever repeats its first byte: one compare a sector.
    if (p[0] == p[1] && std::memcmp(p, p + 1, kSector - 1) == 0) return true;
  }
  return false;
}

void TXClaims::Add(int64_t start, int64_t end) {
  if (end <= start) return;
  auto it = Ranges_.upper_bound(start);
  if (it != Ranges_.begin() && std::prev(it)->second >= start) --it;
  while (it != Ranges_.end() && it->first <= end) {
    start = std::min(start, it->first);
    end = std::max(end, it->second);
    it = Ranges_.erase(it);
  }
  Ranges_[start] = end;
}

void TXClaims::Add(const TXBlocks& extents) {
  for (const TXBlock& b : extents) Add(b.Start, b.End());
}

bool TXClaims::Overlaps(int64_t start, int64_t end) const {
  auto it = Ranges_.upper_bound(start);
  if (it != Ranges_.begin() && std::prev(it)->second > start) return true;
  return it != Ranges_.end() && it->first < end;
}

TXFragmentJoiner::TXFragmentJoiner(TXStream& stream, const TXBlocks& regions, const TXDRFileCollection& files,
                                   TXCarveGeometry geometry, IXWorker* worker)
    : Stream_(stream), Regions_(regions), Geometry_(geometry), Worker_(worker) {
  // Photos rejoined by an earlier pass are not found again as their first piece.
  for (; FilesSeen_ < files.Count(); ++FilesSeen_) {
    Claims_.Add(files[FilesSeen_].Extents);
    if (files[FilesSeen_].Status.IsReassembled()) Rejoined_.Add(files[FilesSeen_].Extents);
  }
  int64_t logical = 0;
  for (const TXBlock& b : regions) {
    LogicalStarts_.push_back(logical);
    logical += b.Length;
  }
  // Reading and searching the regions is the scan's work too.
  Earned_ = logical / 2;
  if (Geometry_.Taken != nullptr) Claims_.Add(*Geometry_.Taken);
  if (Geometry_.ClusterSize < kMinCluster || !std::has_single_bit(static_cast<uint64_t>(Geometry_.ClusterSize)))
    Geometry_.ClusterSize = 0;
}

void TXFragmentJoiner::NotePhoto(int64_t start) {
  if (Photos_.size() < kAlignmentPhotos) Photos_.push_back(start);
}

int64_t TXFragmentJoiner::ClusterSize() const {
  if (Geometry_.ClusterSize > 0) return Geometry_.ClusterSize;
  if (Photos_.size() < kAlignmentPhotos) return kMinCluster;
  int64_t align = kMaxCluster;
  for (int64_t p : Photos_) align = std::min(align, int64_t{1} << std::countr_zero(static_cast<uint64_t>(p - Photos_[0]) | static_cast<uint64_t>(kMaxCluster)));
  return std::max(align, kMinCluster);
}

int64_t TXFragmentJoiner::Origin() const {
  if (Geometry_.ClusterSize > 0) return Geometry_.Origin;
  return Photos_.size() < kAlignmentPhotos ? 0 : Photos_[0];
}

int64_t TXFragmentJoiner::Physical(int64_t logical) const {
  if (logical < 0 || LogicalStarts_.empty()) return -1;
  const auto it = std::upper_bound(LogicalStarts_.begin(), LogicalStarts_.end(), logical);
  const auto index = static_cast<size_t>(it - LogicalStarts_.begin() - 1);
  const TXBlock& b = Regions_[index];
  const int64_t within = logical - LogicalStarts_[index];
  return within < b.Length ? b.Start + within : -1;
}

bool TXFragmentJoiner::IsBoundary(int64_t position) const {
  const int64_t p = Physical(position);
  if (p < 0) return false;
  const int64_t size = ClusterSize();
  return ((p - Origin()) % size + size) % size == 0;
}

int64_t TXFragmentJoiner::NextBoundary(int64_t position) const {
  const int64_t size = ClusterSize();
  // Regions start at cluster starts, or the next region puts it right.
  for (int step = 0; step < 4; ++step) {
    const int64_t p = Physical(position);
    if (p < 0) return -1;
    const int64_t off = ((p - Origin()) % size + size) % size;
    if (off == 0) return position;
    position += size - off;
  }
  return -1;
}

bool TXFragmentJoiner::Read(int64_t from, int64_t to, std::vector<uint8_t>& out) {
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(to - from));
  try {
    TXBlockStream blocks(Stream_, Regions_);
    if (blocks.Seek(from, TXSeekOrigin::Beginning) != from) return false;
    int64_t done = 0;
    while (done < to - from) {
      const int64_t got = blocks.Read(out.data() + at + done, to - from - done);
      if (got <= 0) return false;
      done += got;
    }
  } catch (const EXError&) {
    CheckError();
    return false;
  }
  return true;
}

int64_t TXFragmentJoiner::FindEnd(int64_t from, int64_t limit) {
  std::vector<uint8_t> chunk;
  const int64_t total = Regions_.Total();
  bool lastWasFF = false;
  for (int64_t at = from; at < total && at - from < limit; at += static_cast<int64_t>(kChunk)) {
    const int64_t to = std::min({total, at + static_cast<int64_t>(kChunk), from + limit});
    chunk.clear();
    if (!Spend(to - at) || !Read(at, to, chunk)) return -1;
    if (lastWasFF && chunk[0] == 0xD9) return at + 1;
    for (size_t i = 0; i + 1 < chunk.size(); ++i) {
      const void* ff = std::memchr(chunk.data() + i, 0xFF, chunk.size() - i - 1);
      if (ff == nullptr) break;
      i = static_cast<size_t>(static_cast<const uint8_t*>(ff) - chunk.data());
      if (chunk[i + 1] == 0xD9) return at + static_cast<int64_t>(i) + 2;
    }
    lastWasFF = chunk.back() == 0xFF;
  }
  return -1;
}

bool TXFragmentJoiner::Claimed(int64_t from, int64_t to) const {
  // A logical range may cross regions: each physical run is tested.
  while (from < to) {
    const int64_t p = Physical(from);
    if (p < 0) return true;
    const auto index = static_cast<size_t>(
        std::upper_bound(LogicalStarts_.begin(), LogicalStarts_.end(), from) - LogicalStarts_.begin() - 1);
    const int64_t run = std::min(to - from, Regions_[index].End() - p);
    if (Claims_.Overlaps(p, p + run) || Rejoined_.Overlaps(p, p + run)) return true;
    from += run;
  }
  return false;
}

bool TXFragmentJoiner::Spend(int64_t bytes) {
  if (Spent_ + bytes > Earned_ + kFreeDecoding) return false;
  Spent_ += bytes;
  return true;
}

int64_t TXFragmentJoiner::CleanEnd(const std::vector<uint8_t>& bytes, const TXJpegReach& reach, int64_t start,
                                   int64_t offset, int64_t low, bool* foreign) const {
  const int64_t end = start + static_cast<int64_t>(bytes.size()) - offset;
  // libjpeg saves its position once an MCU is decoded: the fault may lie an
  // MCU's bytes behind where it is reported.
  int64_t stop = std::min(end, start + std::max<int64_t>(0, reach.Failed + kFaultLag - offset));
  // A cluster that cannot be entropy data stops the clean data too, however
  // long libjpeg took to notice (zeros decode without complaint).
  const int64_t cluster = ClusterSize();
  for (int64_t b = NextBoundary(low); b >= 0 && b < stop; b = NextBoundary(b + 1)) {
    const int64_t n = std::min(cluster, end - b);
    if (!CouldBeEntropyData(bytes.data() + offset + (b - start), static_cast<size_t>(n))) {
      if (foreign != nullptr) *foreign = true;
      return b;
    }
  }
  return stop;
}

std::vector<int64_t> TXFragmentJoiner::Splits(int64_t fault, int64_t low, int64_t stop) const {
  // The fault is reported at the start of the MCU where it showed: the piece
  // most likely ends in the cluster it lies in, else in the few clusters up
  // to `stop`, else a few before, the garbage having decoded for a while.
  const int64_t size = ClusterSize();
  const auto down = [&](int64_t position) {
    const int64_t off = ((Physical(position) - Origin()) % size + size) % size;
    return position - off;
  };
  std::vector<int64_t> splits;
  const int64_t home = down(fault);
  for (int64_t b = home; b <= stop && static_cast<int>(splits.size()) < kMaxSplits; b += size)
    if (b > low && IsBoundary(b)) splits.push_back(b);
  for (int64_t b = home - size; b > low && static_cast<int>(splits.size()) < kMaxSplits; b = down(b - 1))
    if (IsBoundary(b)) splits.push_back(b);
  return splits;
}

bool TXFragmentJoiner::Rejoin(int64_t hit, int64_t last, const TXDRFileCollection& files, TXRejoinedJpeg& joined) {
  if (last <= hit || last + 1 - hit > kMaxFile) return false;
  for (; FilesSeen_ < files.Count(); ++FilesSeen_) Claims_.Add(files[FilesSeen_].Extents);
  // Most candidates that fail do so early: the rest is read only when the
  // first look decodes cleanly to its end.
  std::vector<uint8_t> bytes;
  const int64_t look = std::min(last + 1 - hit, kFirstLook);
  if (!Spend(look) || !Read(hit, hit + look, bytes)) return false;
  TXJpegReach reach = MeasureJpegReach(bytes, 0);
  if (look < last + 1 - hit && reach.Failed + kFaultLag >= look) {
    bytes.clear();
    if (!Spend(last + 1 - hit) || !Read(hit, last + 1, bytes)) return false;
    reach = MeasureJpegReach(bytes, 0);
  }
  // The scan's own decoder got as far before it failed.
  Earned_ += std::min<int64_t>(reach.Failed, static_cast<int64_t>(bytes.size()));
  const TXPiece first{hit, hit + static_cast<int64_t>(bytes.size())};
  if (reach.ScanStart <= 0) return false;
  if (Claimed(hit, hit + reach.ScanStart)) return false;

  TXSearchState state{{first}, std::move(bytes), std::move(reach)};
  TXBudget budget;
  if (!Extend(state, hit, budget, joined)) return false;
  Rejoined_.Add(joined.Extents);
  return true;
}

bool TXFragmentJoiner::Extend(const TXSearchState& state, int64_t hit, TXBudget& budget, TXRejoinedJpeg& joined) {
  if (static_cast<int>(state.Pieces.size()) >= kMaxPieces) return false;
  const int64_t cluster = ClusterSize();
  const TXPiece piece = state.Pieces.back();
  const int64_t offset = static_cast<int64_t>(state.Bytes.size()) - (piece.End - piece.Start);  // in the file
  // The bytes hold every piece whole: anything else would index outside them.
  if (offset < 0 || piece.End <= piece.Start) return false;
  // The piece keeps at least its header, or a cluster behind its join.
  const int64_t low = state.Pieces.size() == 1 ? hit + state.Reach.ScanStart : piece.Start + 1;
  const int64_t stop = CleanEnd(state.Bytes, state.Reach, piece.Start, offset, low);
  if (stop <= low || stop >= piece.End) return false;

  // Middle pieces are followed once no place gives a last piece, the most
  // promising first: clean furthest, then the smoothest seam.
  struct TXPartial {
    TXSearchState State;
    int64_t Clean = 0;
    double Seam = 0;
  };
  std::vector<TXPartial> partials;
  const int64_t fault = std::clamp(piece.Start + state.Reach.Failed - offset, low, stop);
  int splitsLeft = kMaxSplits, splitTrials = kMaxSplitTrials;
  for (const int64_t split : Splits(fault, low, stop)) {
    if (--splitsLeft < 0) break;
    if (Claimed(piece.Start, split)) continue;
    int trialsHere = 0;
    const size_t kept = static_cast<size_t>(offset + (split - piece.Start));
    int probesLeft = kMaxGapProbes;
    int64_t run = -1;  // the end of a middle piece found: its clusters are that piece's
    for (int64_t next = NextBoundary(split + 1); next >= 0 && next - split <= kMaxGap && probesLeft > 0;
         next = NextBoundary(next + 1), --probesLeft) {
      if (Stopped() || ++budget.Probes > kMaxProbes) return false;
      const int64_t n = std::min(cluster, Regions_.Total() - next);
      if (n <= 0) break;
      if (next < run || Claimed(next, next + n)) continue;
      std::vector<uint8_t> head;
      if (!Spend(n) || !Read(next, next + n, head)) return false;
      if (!CouldBeEntropyData(head.data(), head.size())) continue;
      const int64_t end = FindEnd(next, kMaxFile - static_cast<int64_t>(kept));
      if (end < 0 || Claimed(next, end)) continue;
      if (++budget.Trials > kMaxTrials) return false;
      if (++trialsHere > splitTrials) break;
      // A window behind the join first: most wrong continuations fault or
      // show their band there, before the rest is read.
      std::vector<uint8_t> trial(state.Bytes.begin(), state.Bytes.begin() + static_cast<std::ptrdiff_t>(kept));
      const int64_t window = std::min(end - next, kTrialWindow);
      if (!Spend(window) || !Read(next, next + window, trial)) return false;
      TXJpegReach r = MeasureJpegReach(trial, static_cast<int64_t>(kept));
      if (!Spend(r.Clean ? static_cast<int64_t>(trial.size()) : r.Failed)) return false;
      if (window < end - next && r.Failed + kFaultLag >= static_cast<int64_t>(trial.size()) &&
          (!r.SeamJudged || r.SeamSmooth)) {
        if (!Spend(end - next - window) || !Read(next + window, end, trial)) return false;
        r = MeasureJpegReach(trial, static_cast<int64_t>(kept));
        if (!Spend(r.Clean ? static_cast<int64_t>(trial.size()) : r.Failed)) return false;
      }
      // Faulting well before the join: the piece itself ends before the split.
      if (!r.Clean && r.Failed + kFaultLag < static_cast<int64_t>(kept)) break;
      // Where the seam cannot be judged (the join inside the first block
      // row) the clean decode to the end marker must do.
      const bool smooth = r.SeamJudged ? r.SeamSmooth : r.Clean;
      if (!smooth) continue;
      std::vector<TXPiece> pieces = state.Pieces;
      pieces.back().End = split;
      // As far as read: a trial that showed its fault early read no further.
      pieces.push_back({next, next + static_cast<int64_t>(trial.size() - kept)});
      if (r.Clean) {
        joined.Bytes = std::move(trial);
        joined.Pieces = static_cast<int>(pieces.size());
        joined.Extents.Clear();
        for (const TXPiece& p : pieces) {
          TXBlocks part;
          part.SubRange(Regions_, Physical(p.Start), Physical(p.End - 1));
          for (const TXBlock& b : part) joined.Extents.Add(b.Start, b.Length);
        }
        return true;
      }
      // A middle piece: its clean data runs on for a cluster at least, and
      // stops before its end marker (a piece that ends at its own marker
      // without decoding clean is a wrong last piece, not a middle one).
      if (static_cast<int>(pieces.size()) >= kMaxPieces) continue;
      bool foreign = false;
      const int64_t clean = CleanEnd(trial, r, next, static_cast<int64_t>(kept), next, &foreign);
      const bool atMarker = r.Failed + kFaultLag >= static_cast<int64_t>(trial.size());
      if (clean < next + cluster || (atMarker && !foreign)) continue;
      run = clean;
      splitsLeft = std::min(splitsLeft, kSplitsAfterMiddle);
      splitTrials = std::min(splitTrials, trialsHere + kTrialsAfterMiddle);
      const double seam = r.Seam;
      partials.push_back({{std::move(pieces), std::move(trial), std::move(r)}, clean - next, seam});
    }
  }
  std::stable_sort(partials.begin(), partials.end(), [](const TXPartial& a, const TXPartial& b) {
    return a.Clean != b.Clean ? a.Clean > b.Clean : a.Seam < b.Seam;
  });
  if (partials.size() > kMaxBranches) partials.resize(kMaxBranches);
  for (const TXPartial& p : partials)
    if (Extend(p.State, hit, budget, joined)) return true;
  return false;
}
