/*
 * Decodes candidates' thumbnails on a fixed set of worker threads fed from a shared queue, or
 * inline when the pool has none. Submit queues a job; a worker takes the front job, decodes
 * without the lock, then sets Finished under the lock and wakes Wait. Done reads the same flag
 * without blocking, and Drop removes queued jobs that no longer matter.
 */
#include "recovery/engine/carve_pool.h"

#include <algorithm>

#include "recovery/disk/span_stream.h"
#include "recovery/formats/jpeg_decode.h"

void TXCarveJob::Validate(TXSize box) {
  try {
    TXSpanStream stream(Bytes, Readable);
    // A decode that ran into the unreadable tail counts as a failure even when the decoder
    // returned true.
    Ok = DecodeJpegThumbnail(stream, box, ReportSize, Size, Thumbnail) && !stream.Failed();
    if (!Ok) {
      Size = {0, 0};
      Thumbnail.Clear();
    }
  } catch (...) {
    // The exception is kept for the scan thread instead of escaping a worker thread.
    Ok = false;
    Failure = std::current_exception();
  }
  // The bytes are not needed any more; a queue of finished jobs stays small.
  std::vector<uint8_t>().swap(Bytes);
}

TXCarvePool::TXCarvePool(int jobs, TXSize box) : Box_(box) {
  // One job or fewer means no threads at all; 300 jobs give 256 threads.
  const int threads = jobs > 1 ? std::min(jobs, kMaxJobs) : 0;
  for (int i = 0; i < threads; ++i) Threads_.emplace_back([this] { Work(); });
}

TXCarvePool::~TXCarvePool() {
  {
    std::lock_guard<std::mutex> hold(Lock_);
    Closing_ = true;
    // Queued jobs are discarded. A worker still decoding finishes that job, then sees Closing_ and
    // returns.
    Queue_.clear();
  }
  Queued_.notify_all();
  for (std::thread& t : Threads_) t.join();
}

void TXCarvePool::Submit(std::shared_ptr<TXCarveJob> job) {
  if (Threads_.empty()) {
    job->Validate(Box_);
    // Without threads only the calling thread touches the job, so Finished is set without the
    // lock.
    job->Finished = true;
    return;
  }
  {
    std::lock_guard<std::mutex> hold(Lock_);
    Queue_.push_back(std::move(job));
  }
  Queued_.notify_one();
}

void TXCarvePool::Wait(const TXCarveJob& job) {
  std::unique_lock<std::mutex> hold(Lock_);
  Finished_.wait(hold, [&] { return job.Finished; });
}

bool TXCarvePool::Done(const TXCarveJob& job) {
  std::lock_guard<std::mutex> hold(Lock_);
  return job.Finished;
}

void TXCarvePool::Drop(const std::vector<const TXCarveJob*>& jobs) {
  std::lock_guard<std::mutex> hold(Lock_);
  std::erase_if(Queue_, [&](const std::shared_ptr<TXCarveJob>& queued) {
    return std::find(jobs.begin(), jobs.end(), queued.get()) != jobs.end();
  });
}

void TXCarvePool::Work() {
  std::unique_lock<std::mutex> hold(Lock_);
  for (;;) {
    Queued_.wait(hold, [this] { return Closing_ || !Queue_.empty(); });
    if (Closing_) return;
    std::shared_ptr<TXCarveJob> job = std::move(Queue_.front());
    Queue_.pop_front();
    hold.unlock();
    job->Validate(Box_);
    hold.lock();
    // Finished is written under the lock that Wait and Done take, so both see it once set.
    job->Finished = true;
    Finished_.notify_all();
  }
}
