// Workers.
#include "core/engine/worker.h"

#include "core/object/aspects.h"
#include "core/engine/progress.h"

TXCustomWorker::TXCustomWorker() : Progress_(&EmptyProgress()) {}

TXCustomWorker::~TXCustomWorker() { UnsubscribeRelay(); }

void TXCustomWorker::Initialize() {
  TXObservable::Initialize();
  Progress_ = TXRef<IXProgress>(&EmptyProgress());
}

void TXCustomWorker::AfterConstruction() {
  TXObservable::AfterConstruction();
  // The empty progress never announces; subscribing every worker to it would only make
  // the one shared list grow.
  if (Progress_.get() != &EmptyProgress())
    Progress_->SubscribeAll(TXHandler(this, &TXCustomWorker::Relay));
}

void TXCustomWorker::BeginDestruction() {
  UnsubscribeRelay();
  TXObservable::BeginDestruction();
}

void TXCustomWorker::UnsubscribeRelay() {
  if (Progress_ && Progress_.get() != &EmptyProgress()) Progress_->UnsubscribeObject(this);
}

void TXCustomWorker::Relay(IXNotification& notification) {
  Post(TXRef<IXNotification>(&notification));
}

std::string TXCustomWorker::GetName() const {
  std::lock_guard guard(StateLock_);
  return Name_;
}

void TXCustomWorker::SetName(const std::string& name) {
  std::lock_guard guard(StateLock_);
  Name_ = name;
}

bool TXCustomWorker::IsCancelled() const {
  std::lock_guard guard(StateLock_);
  return Stopped_.load(std::memory_order_relaxed) && Result_.Code == errCancelled;
}

TXErrorData TXCustomWorker::GetResult() const {
  std::lock_guard guard(StateLock_);
  return Result_;
}

void TXCustomWorker::Reset() {
  std::lock_guard guard(StateLock_);
  Stopped_.store(false, std::memory_order_release);
  Result_.Clear();
}

void TXCustomWorker::Finish(const TXErrorData& result) {
  std::string name;
  {
    std::lock_guard guard(StateLock_);
    if (Stopped_.load(std::memory_order_relaxed)) return;
    Result_ = result;
    Stopped_.store(true, std::memory_order_release);
    AfterStop();
    name = Name_;
  }
  // Handlers run without the lock: they may ask the worker anything.
  AnnounceFinished(name, result);
  AnnounceStopped();
}

void TXCustomWorker::Cancel() {
  {
    std::lock_guard guard(StateLock_);
    Result_ = TXErrorData::Make(errCancelled, 0, {});
    Stopped_.store(true, std::memory_order_release);
    AfterStop();
  }
  AnnounceStopped();
}

// Thread-safe counting: an observer may pass these on to the main thread.
void TXCustomWorker::AnnounceFinished(const std::string& name, const TXErrorData& result) {
  auto n = NewNotification<TXOperationTerminatedAspect>(TXCountMode::cmThreadSafe, this);
  n->GetAspect()->Name = name;
  n->GetAspect()->Result = result;
  Notify(*n);
}

void TXCustomWorker::AnnounceStopped() {
  auto n = NewNotification<TXTaskTerminatedAspect>(TXCountMode::cmThreadSafe, this);
  Notify(*n);
}

void TXWorker::Initialize() {
  TXCustomWorker::Initialize();
  // Thread-safe: the background thread steps it while the main thread may hold the worker.
  SetProgress(MakeCounted<TXWorkerProgress>(TXCountMode::cmThreadSafe));
}
