// Announcing the files a file system lists, in the order they are listed,
// while their thumbnails decode on several threads.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "core/engine/worker_intf.h"
#include "core/object/notification.h"
#include "core/streams/stream.h"
#include "recovery/engine/carve_pool.h"
#include "recovery/engine/found_file_aspects.h"

class TXDRScanFormat;

class TXEntryAnnouncer {
 public:
  // `jobs` decoders (1 or less: every thumbnail is made in Add, as it always was).
  TXEntryAnnouncer(TXStream& stream, IXWorker* worker, int jobs);
  TXEntryAnnouncer(const TXEntryAnnouncer&) = delete;
  TXEntryAnnouncer& operator=(const TXEntryAnnouncer&) = delete;

  // Makes the thumbnail of the file `note` holds, as `format` (null for a file
  // no format knows) checked it, and announces the file through the worker
  // after every file added before it.
  void Add(TXRef<TXNotification<TXDRFoundFileAspect>> note, TXDRScanFormat* format);
  // Announces what is still waiting for its thumbnail; nothing once the
  // scan is stopping.
  void Finish();
  // Runs `walk`, which adds files, then announces every file it added, also
  // when a lost card ends the walk: a walk one file at a time had announced
  // them before it failed.
  template <class Walk>
  void Run(Walk&& walk) {
    try {
      walk();
    } catch (...) {
      Finish();
      throw;
    }
    Finish();
  }

 private:
  struct TXWaiting {
    TXRef<TXNotification<TXDRFoundFileAspect>> Note;
    std::shared_ptr<TXCarveJob> Job;
    bool Picture = false;  // a format made or makes its thumbnail
    int64_t Bytes = 0;     // copied for the pool
  };

  // Decides where the thumbnail is made; true when the pool makes it.
  bool Start(TXWaiting& w, TXDRScanFormat& format);
  void Announce(TXWaiting& w);
  // Announces the finished files at the head of the queue; with `wait`, the
  // head itself first finishes.
  void AnnounceReady(bool wait);
  // Forgets every waiting file.
  void Drop();

  TXStream& Stream_;
  IXWorker* Worker_;
  std::deque<TXWaiting> Waiting_;
  TXCarvePool Pool_;  // after Waiting_: its threads are gone before the jobs
  int64_t BytesWaiting_ = 0;
};
