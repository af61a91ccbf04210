#include "recovery/engine/carving.h"

#include <unistd.h>

#include <algorithm>
#include <deque>

#include "core/engine/terminating.h"
#include "core/object/notification.h"
#include "core/streams/error_record.h"
#include "recovery/disk/block_stream.h"
#include "recovery/disk/buf_stream.h"
#include "recovery/disk/search.h"
#include "recovery/engine/candidate_copy.h"
#include "recovery/engine/carve_pool.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/formats/extension_kinds.h"
#include "recovery/formats/format_registry.h"
#include "recovery/formats/scan_format.h"

namespace {

// The family a signature group starts: the topmost format class above the
// one that owns it (every TIFF-based raw format is a TIFF, MP4 is a MOV).
const TXDRScanFormatClass* FamilyOfGroup(int group) {
  const TXDRScanFormatClass* c = &FormatClass(FormatOfGroup(group));
  while (c->Parent != nullptr && c->Parent != &ScanFormatBaseClass()) c = c->Parent;
  return c;
}

// Everything a JPEG's verdict can change in the find stage, as it stood when
// the one-by-one scan would have decoded it; put back when the decode fails.
struct TXScanState {
  TXCarveLedger Ledger;
  TXErrorData Error;
  TXSearch::TXFoundMemo Memo;
  int64_t Window = -1;  // the start of the window the card had loaded
};

// A file the find stage delimited, waiting for its verdict to be announced.
struct TXCandidate {
  int64_t Hit = 0;
  int64_t Last = -1;     // of its first end marker, for a JPEG
  bool Picture = false;  // a JPEG: a file only if its thumbnail decodes
  bool Blank = false;    // a JPEG with a blank sector in its data: pieces are looked for first
  TXRef<TXNotification<TXDRFoundFileAspect>> Note;
  std::shared_ptr<TXCarveJob> Job;
  int64_t Bytes = 0;                    // in flight
  std::unique_ptr<TXScanState> Before;  // pictures only
};

// One pass of carving over some regions: the find stage runs here, ahead of
// the verdicts as if every pending JPEG were a file; the validation stage runs
// on the pool; the commit stage announces verdicts in find order and, where a
// JPEG turns out not to be one, throws away what was found behind it and goes
// back to its start + 512, as the one-by-one scan does.
class TXCarver {
 public:
  TXCarver(TXStream& stream, const TXBlocks& regions, const TXDRFileCollection& files, IXWorker* worker,
           TXCarveLedger& ledger, int jobs, TXCarveGeometry geometry)
      : Stream_(stream),
        Buffered_(dynamic_cast<TXCustomBufStream*>(&stream)),
        Regions_(regions),
        Files_(files),
        Worker_(worker),
        Ledger_(ledger),
        Blocks_(stream, regions),
        Search_(&Blocks_, worker),
        Joiner_(stream, regions, files, geometry, worker),
        Pool_(jobs, ThumbnailBox()) {}

  void Run(const TXDRPatternSet& patterns) {
    for (;;) {
      if (!Commit()) return;
      if (Stopped()) return;
      if (Ended_ || Pending_.size() >= Pool_.MaxWaiting() || BytesInFlight_ >= TXCarvePool::kMaxBytesWaiting) {
        if (!Pending_.empty()) {
          Pool_.Wait(*Pending_.front().Job);
          continue;
        }
        if (Deferred_) std::rethrow_exception(Deferred_);
        return;
      }
      try {
        Find(patterns);
      } catch (...) {
        // A lost card: what was found before it is still announced, as it
        // would have been one by one, unless a failed JPEG sends the scan back.
        Deferred_ = std::current_exception();
        Ended_ = true;
      }
    }
  }

 private:
  bool Stopped() const { return IsTerminating() || Worker_->IsStopped(); }

  // The find stage: the next candidate from Pos_ on.
  void Find(const TXDRPatternSet& patterns) {
    int index = -1;
    const int64_t hit = Search_.FindAny(patterns.Patterns, patterns.Offsets, index, 512, 0, INT64_MAX, Pos_);
    if (hit < 0 || ShouldStop(Worker_)) {
      Ended_ = true;
      return;
    }
    int64_t next = hit + 512;
    const int group = GroupOfPattern(patterns.GroupMap, index);
    std::unique_ptr<TXDRScanFormat> format = FormatClass(FormatOfGroup(group)).New();
    const TXDRFoundEnd found = format->FindFileEnd(Search_, hit);
    if (found.Last > hit && !Worker_->IsStopped()) {
      auto note = NewNotification<TXDRFoundFileAspect>();
      TXDRFileItem& item = *note->GetAspect()->Item;
      item.PictureSize = found.PictureSize;
      item.Status.SetScanValid();
      item.Extension = std::string(found.Extension);
      item.Extents.SubRange(Regions_, Regions_.LogicalToPhysical(hit), Regions_.LogicalToPhysical(found.Last));
      // Inside a photo put back together from pieces: part of it, as the
      // inside of a whole photo is skipped.
      if (!Joiner_.Rejoined().Empty() && Joiner_.Rejoined().Contains(item.Extents[0].Start)) {
        Pos_ = next;
        return;
      }
      const int same = Files_.IndexOfExtents(item.Extents);
      const bool duplicate =
          same >= 0 && LowerExtension(Files_[static_cast<size_t>(same)].Extension) == item.Extension;
      if (duplicate) {
        if (group == 0) next = found.Last + 1;
      } else if (group == 0) {
        // A JPEG counts only when its picture decodes; the search goes on
        // behind it as if it did.
        Queue(hit, true, std::move(note), *format, found.Thumbnail);
        Pending_.back().Last = found.Last;
        next = found.Last + 1;
      } else {
        // HEIC and AVIF pictures count only when they decode, like JPEG, but
        // in this thread: their decoder needs the format object. Raw and video
        // files are kept either way; their previews are found as files of their own.
        std::shared_ptr<TXCarveJob> decoded;
        if (format->NeedsPicture()) {
          decoded = std::make_shared<TXCarveJob>();
          decoded->Ok = format->MakeThumbnail(decoded->Size, decoded->Thumbnail, item.Extents, Stream_);
        }
        if ((decoded == nullptr || decoded->Ok) &&
            Ledger_.Take(FamilyOfGroup(group), item.Extents[0].Start, item.Extents[item.Extents.Count() - 1].End() - 1))
          Queue(hit, false, std::move(note), *format, found.Thumbnail, std::move(decoded));
      }
    }
    Pos_ = next;
  }

  // `decoded`: the verdict when it was reached already, in this thread.
  void Queue(int64_t hit, bool picture, TXRef<TXNotification<TXDRFoundFileAspect>> note, TXDRScanFormat& format,
             const TXDRThumbnailPlace& place, std::shared_ptr<TXCarveJob> decoded = nullptr) {
    TXCandidate c;
    c.Hit = hit;
    c.Picture = picture;
    c.Note = std::move(note);
    const bool judged = decoded != nullptr;
    c.Job = judged ? std::move(decoded) : std::make_shared<TXCarveJob>();
    const TXBlocks& extents = c.Note->GetAspect()->Item->Extents;
    const int64_t size = extents.Total();
    const int64_t from = place.Kind == TXDRThumbnailKind::Embedded ? place.Offset : 0;
    bool decode = false;
    if (judged) {
      // nothing left to do
    } else if (place.Kind == TXDRThumbnailKind::None) {
      c.Job->Ok = true;  // nothing to decode, nothing wrong
    } else if (place.Kind == TXDRThumbnailKind::Format) {
      c.Job->Ok = format.MakeThumbnail(c.Job->Size, c.Job->Thumbnail, extents, Stream_);
    } else if (place.Kind == TXDRThumbnailKind::Embedded && (from <= 0 || from >= size)) {
      c.Job->Ok = false;
    } else if (size - from > TXCarvePool::kMaxCopiedFile || Ledger_.Copied + (size - from) > Ledger_.Budget) {
      c.Job->Ok = format.MakeThumbnail(c.Job->Size, c.Job->Thumbnail, extents, Stream_);
    } else {
      c.Job->ReportSize = place.Kind == TXDRThumbnailKind::WholeFile;
      Ledger_.Copied += size - from;
      CopyFileBytes(Stream_, extents, from, *c.Job);
      c.Blank = picture && HasBlankSector(std::span(c.Job->Bytes).first(static_cast<size_t>(c.Job->Readable)),
                                          extents[0].Start);
      c.Bytes = size - from;
      decode = true;
    }
    if (picture) {
      c.Before = std::make_unique<TXScanState>(
          TXScanState{Ledger_, GetError(), Search_.Remembered(), Buffered_ ? Buffered_->LoadedStart() : -1});
      Ledger_.Bytes += size;
    }
    if (decode)
      Pool_.Submit(c.Job);
    else
      c.Job->Finished = true;
    BytesInFlight_ += c.Bytes;
    Pending_.push_back(std::move(c));
  }

  // The commit stage: announces the finished candidates at the head of the
  // queue, in find order. False when work is to stop.
  bool Commit() {
    while (!Pending_.empty() && Pool_.Done(*Pending_.front().Job)) {
      if (Stopped()) return false;
      TXCandidate c = std::move(Pending_.front());
      Pending_.pop_front();
      BytesInFlight_ -= c.Bytes;
      TXCarveJob& verdict = *c.Job;
      if (verdict.Failure) std::rethrow_exception(verdict.Failure);
      TXDRFileItem& item = *c.Note->GetAspect()->Item;
      if (c.Picture) {
        const bool overlaps = OverlapsRejoined(item.Extents);
        // A photo that decoded in spite of a blank sector keeps its verdict
        // when no pieces are found for it.
        const int64_t rejoined = !verdict.Ok || overlaps || c.Blank ? Rejoin(c) : 0;
        if (rejoined > 0 || !verdict.Ok || overlaps) {
          GoBack(c);
          Ledger_.Bytes += rejoined;
          if (Stopped()) return false;
          continue;
        }
        Joiner_.Earn(item.Extents.Total());
        Joiner_.NotePhoto(item.Extents[0].Start);
        if (!item.HasPictureSize()) item.PictureSize = verdict.Size;
        item.Status.SetThumbnailValid();
      } else {
        item.Status.SetThumbnailResult(verdict.Ok);
        if (!item.HasPictureSize()) item.PictureSize = verdict.Size;
      }
      item.Thumbnail = std::move(verdict.Thumbnail);
      Worker_->Notify(*c.Note);
      if (Stopped()) return false;
    }
    return true;
  }

  bool OverlapsRejoined(const TXBlocks& extents) const {
    if (Joiner_.Rejoined().Empty()) return false;
    for (const TXBlock& b : extents)
      if (Joiner_.Rejoined().Overlaps(b.Start, b.End())) return true;
    return false;
  }

  // A JPEG that does not decode whole: announced when its pieces are found
  // and decode across their joins. The bytes it takes, or 0.
  int64_t Rejoin(const TXCandidate& failed) {
    TXRejoinedJpeg joined;
    // A photo that keeps its verdict after all keeps the error state too.
    const TXErrorData before = GetError();
    if (failed.Last < 0 || !Joiner_.Rejoin(failed.Hit, failed.Last, Files_, joined)) {
      if (before.Code == 0)
        ClearError();
      else
        SetError(before.Code, before.SystemCode, before.Text);
      return 0;
    }
    TXCarveJob job;
    job.ReportSize = true;
    job.Readable = static_cast<int64_t>(joined.Bytes.size());
    job.Bytes = std::move(joined.Bytes);
    job.Validate(ThumbnailBox());
    if (job.Failure) std::rethrow_exception(job.Failure);
    if (!job.Ok) return 0;
    TXDRFileItem& item = *failed.Note->GetAspect()->Item;
    item.Extents = joined.Extents;
    if (!item.HasPictureSize()) item.PictureSize = job.Size;
    item.Status.SetThumbnailValid();
    item.Status.SetReassembled();
    item.Thumbnail = std::move(job.Thumbnail);
    Worker_->Notify(*failed.Note);
    return item.Extents.Total();
  }

  // A JPEG that is none: everything found behind it goes, and the find stage
  // stands again where the one-by-one scan stood when it decoded it.
  void GoBack(const TXCandidate& failed) {
    std::vector<const TXCarveJob*> later;
    for (const TXCandidate& c : Pending_) later.push_back(c.Job.get());
    Pool_.Drop(later);
    Pending_.clear();
    BytesInFlight_ = 0;
    const TXScanState& s = *failed.Before;
    Ledger_ = s.Ledger;
    Search_.Remember(s.Memo);
    if (Buffered_ != nullptr && s.Window >= 0 && Buffered_->LoadedAt(s.Window).empty()) {
      try {
        Buffered_->WindowAt(s.Window);
      } catch (const EXError&) {
        CheckError();
      }
    }
    if (s.Error.Code == 0)
      ClearError();
    else
      SetError(s.Error.Code, s.Error.SystemCode, s.Error.Text);
    Pos_ = failed.Hit + 512;
    Ended_ = false;
    Deferred_ = nullptr;
  }

  TXStream& Stream_;
  TXCustomBufStream* Buffered_;
  const TXBlocks& Regions_;
  const TXDRFileCollection& Files_;
  IXWorker* Worker_;
  TXCarveLedger& Ledger_;
  TXBlockStream Blocks_;
  TXSearch Search_;
  TXFragmentJoiner Joiner_;
  std::deque<TXCandidate> Pending_;
  TXCarvePool Pool_;  // after Pending_: its threads are gone before the candidates
  int64_t BytesInFlight_ = 0;
  int64_t Pos_ = 0;
  bool Ended_ = false;
  std::exception_ptr Deferred_;  // what ended the find stage, raised once the queue is announced
};

}  // namespace

int DefaultCarveJobs() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(std::min<long>(online, TXCarvePool::kMaxJobs)) : 1;
}

bool TXCarveLedger::Take(const TXDRScanFormatClass* family, int64_t first, int64_t last) {
  const int64_t length = last - first + 1;
  auto reach = Reach.find(family);
  if (reach != Reach.end() && first >= reach->second.first && first <= reach->second.second) {
    // Inside a file of its own kind and ending with it: its tail, not a file
    // of its own (headers that claim to run past the card all end there).
    if (last == reach->second.second) return false;
    // Inside it with an end of its own, or running on behind it: a real file
    // in a stale file's claimed space looks like this, so it is kept while the
    // carved bytes stay in proportion to the card.
    if (Bytes + length > Budget) return false;
  }
  Bytes += length;
  if (reach == Reach.end() || last > reach->second.second) Reach[family] = {first, last};
  return true;
}

void CarveRegions(TXStream& stream, const TXBlocks& regions, const TXDRFileCollection& files,
                  IXWorker* worker, TXCarveLedger& ledger, int jobs, TXCarveGeometry geometry) {
  if (regions.Empty()) return;
  static const TXDRPatternSet patterns = BuildPatternSet(AllFormats());
  if (patterns.Patterns.empty()) return;
  if (ledger.Budget == 0) ledger.Budget = TXCarveLedger::kBudgetFactor * std::max<int64_t>(stream.GetSize(), 1);
  TXCarver carver(stream, regions, files, worker, ledger, jobs, geometry);
  carver.Run(patterns);
}
