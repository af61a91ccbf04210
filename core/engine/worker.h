// Workers: the handle through which background work is named, stopped, observed and ended.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "core/streams/error_record.h"
#include "core/object/observable.h"
#include "core/engine/worker_intf.h"

class TXCustomWorker : public TXObservable, public virtual IXWorker {
 public:
  TXCustomWorker();
  ~TXCustomWorker() override;

  std::string GetName() const override;
  void SetName(const std::string& name) override;
  bool IsStopped() const override { return Stopped_.load(std::memory_order_acquire); }
  bool IsCancelled() const override;
  TXErrorData GetResult() const override;
  IXProgress* GetProgress() override { return Progress_.get(); }
  void Reset() override;
  // The first of Finish and Cancel wins; announces TXOperationTerminatedAspect and
  // TXTaskTerminatedAspect synchronously.
  void Finish(const TXErrorData& result) override;
  // Stops with code 1 whatever the state; announces TXTaskTerminatedAspect.
  void Cancel() override;

 protected:
  // Runs after a stop has stored the result, before the announcements, under the lock.
  virtual void AfterStop() {}
  // Replaces the progress object (from Initialize, before the relay is subscribed).
  void SetProgress(TXRef<IXProgress> progress) { Progress_ = std::move(progress); }
  void Initialize() override;
  void AfterConstruction() override;
  void BeginDestruction() override;

 private:
  // Passes the progress object's notifications to this worker's own Post.
  void Relay(IXNotification& notification);
  void UnsubscribeRelay();
  void AnnounceFinished(const std::string& name, const TXErrorData& result);
  void AnnounceStopped();

  // Makes Finish, Cancel and Reset exclusive and guards the name and result.
  mutable std::mutex StateLock_;
  std::string Name_;
  // Read without the lock at every stop check of the background thread.
  std::atomic<bool> Stopped_{false};
  TXErrorData Result_;
  TXRef<IXProgress> Progress_;
};

// A worker with its own progress object.
class TXWorker : public TXCustomWorker {
 protected:
  void Initialize() override;
};
