// The validation stage of carving: decoding candidates' thumbnails, on worker
// threads or in the calling thread.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "recovery/formats/picture.h"

// One candidate's bytes and what its validation decided. The scan thread fills
// the input, the pool runs Validate once, and the scan thread reads the verdict
// after Wait says it is done; nothing else is shared.
struct TXCarveJob {
  std::vector<uint8_t> Bytes;  // a JPEG: the file, or a raw file's preview and what follows it
  bool ReportSize = false;     // the JPEG's size is the file's picture size
  int64_t Readable = 0;       // Bytes from here on could not be read from the card

  bool Ok = false;
  TXSize Size;
  TXPicture Thumbnail;
  std::exception_ptr Failure;  // anything but a verdict, raised again by the scan thread
  bool Finished = false;       // under the pool's lock

  // Decodes the thumbnail from Bytes into the box; any thread.
  void Validate(TXSize box);
};

class TXCarvePool {
 public:
  // What bounds the memory of whoever feeds the pool, whatever the number of
  // decoders: larger files are decoded from the card by the feeding thread,
  // and copies waiting for a decoder stay under a total and a count per decoder.
  static constexpr int64_t kMaxCopiedFile = int64_t{64} << 20;
  static constexpr int64_t kMaxBytesWaiting = int64_t{128} << 20;
  static constexpr size_t kWaitingPerJob = 3;
  // More decoders than this gain nothing and cost a thread each.
  static constexpr int kMaxJobs = 256;

  // `jobs` decoders; with 1 or less there are no threads and Submit runs every job.
  TXCarvePool(int jobs, TXSize box);
  // Drops the queued jobs and waits for the running ones: no decode outlives the pool.
  ~TXCarvePool();
  TXCarvePool(const TXCarvePool&) = delete;
  TXCarvePool& operator=(const TXCarvePool&) = delete;

  int Threads() const { return static_cast<int>(Threads_.size()); }
  // How many files may wait for decoders at most.
  size_t MaxWaiting() const { return kWaitingPerJob * std::max<size_t>(Threads_.size(), 1); }
  // Queues a job; the pool shares it until it has run or was dropped.
  void Submit(std::shared_ptr<TXCarveJob> job);
  // Blocks until `job` has run.
  void Wait(const TXCarveJob& job);
  bool Done(const TXCarveJob& job);
  // Takes jobs that are still queued off the queue (rolled-back candidates).
  void Drop(const std::vector<const TXCarveJob*>& jobs);

 private:
  void Work();

  TXSize Box_;
  std::mutex Lock_;
  std::condition_variable Queued_;
  std::condition_variable Finished_;
  std::deque<std::shared_ptr<TXCarveJob>> Queue_;
  bool Closing_ = false;
  std::vector<std::thread> Threads_;
};
