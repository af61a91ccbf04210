/*
 * Announces found files in the order they were found while their thumbnails are made beside the
 * scan. Each file waits in a queue with a carve job; the job either runs in the pool on copied
 * bytes or is done at once on the scan thread. Only the front entry may be announced, once its job
 * is done, so order never changes. The queue is held to a count and a byte limit by blocking on
 * its front; a stopped scan drops what waits, and Finish drains the rest.
 */
#include "recovery/engine/entry_announcer.h"

#include <algorithm>

#include "recovery/engine/candidate_copy.h"
#include "recovery/formats/scan_format.h"

TXEntryAnnouncer::TXEntryAnnouncer(TXStream& stream, IXWorker* worker, int jobs)
    : Stream_(stream),
      Worker_(worker),
      Pool_(jobs, ThumbnailBox()) {}

// Without a format there is no thumbnail: the job is marked done so it is announced when it
// reaches the front.
void TXEntryAnnouncer::Add(TXRef<TXNotification<TXDRFoundFileAspect>> note, TXDRScanFormat* format) {
  TXWaiting w;
  w.Note = std::move(note);
  w.Job = std::make_shared<TXCarveJob>();
  w.Picture = format != nullptr;
  const bool pooled = format != nullptr && Start(w, *format);
  if (pooled)
    Pool_.Submit(w.Job);
  else
    w.Job->Finished = true;
  BytesWaiting_ += w.Bytes;
  Waiting_.push_back(std::move(w));
  AnnounceReady(false);
  while (Waiting_.size() >= Pool_.MaxWaiting() || BytesWaiting_ >= TXCarvePool::kMaxBytesWaiting) AnnounceReady(true);
}

// False means no pool job. Example: an embedded thumbnail at offset 100 in a 1000-byte file copies
// 900 bytes from 100; offset 0 or past the end is made inline.
bool TXEntryAnnouncer::Start(TXWaiting& w, TXDRScanFormat& format) {
  TXCarveJob& job = *w.Job;
  const TXBlocks& extents = w.Note->GetAspect()->Item->Extents;
  const TXDRThumbnailPlace place = format.HasThumbnail() ? format.ThumbnailPlace() : TXDRThumbnailPlace{};
  const int64_t size = extents.Total();
  const int64_t from = place.Kind == TXDRThumbnailKind::Embedded ? place.Offset : 0;
  const bool copyable = place.Kind == TXDRThumbnailKind::WholeFile ||
                        (place.Kind == TXDRThumbnailKind::Embedded && from > 0 && from < size);
  if (Pool_.Threads() == 0 || !copyable || size - from > TXCarvePool::kMaxCopiedFile) {
    job.Ok = format.MakeThumbnail(job.Size, job.Thumbnail, extents, Stream_);
    return false;
  }
  job.ReportSize = place.Kind == TXDRThumbnailKind::WholeFile;
  CopyFileBytes(Stream_, extents, from, job);
  w.Bytes = size - from;
  return true;
}

// A failure inside a pool job is rethrown here, on the scan thread.
void TXEntryAnnouncer::Announce(TXWaiting& w) {
  TXCarveJob& job = *w.Job;
  if (job.Failure) std::rethrow_exception(job.Failure);
  TXDRFileItem& item = *w.Note->GetAspect()->Item;
  if (w.Picture) {
    item.Status.SetThumbnailResult(job.Ok);
    item.Thumbnail = std::move(job.Thumbnail);
  }
  if (!item.HasPictureSize()) item.PictureSize = job.Size;
  if (Worker_ != nullptr) Worker_->Notify(*w.Note);
}

void TXEntryAnnouncer::AnnounceReady(bool wait) {
  while (!Waiting_.empty()) {
    // A scan that stops announces nothing behind the file it stopped at, as
    // one that made each thumbnail before the next file did not.
    if (ShouldStop(Worker_)) {
      Drop();
      return;
    }
    if (!Pool_.Done(*Waiting_.front().Job)) {
      if (!wait) return;
      Pool_.Wait(*Waiting_.front().Job);
    }
    // Only the front entry is waited for; after it, only entries already done follow.
    wait = false;
    TXWaiting w = std::move(Waiting_.front());
    Waiting_.pop_front();
    BytesWaiting_ -= w.Bytes;
    Announce(w);
  }
}

void TXEntryAnnouncer::Drop() {
  std::vector<const TXCarveJob*> jobs;
  for (const TXWaiting& w : Waiting_) jobs.push_back(w.Job.get());
  Pool_.Drop(jobs);
  Waiting_.clear();
  BytesWaiting_ = 0;
}

void TXEntryAnnouncer::Finish() {
  while (!Waiting_.empty()) AnnounceReady(true);
}
