// Deferred and main-thread calls.
#include "core/app/call_later.h"

#include <utility>

#include "core/object/notification.h"

void TXMainCaller::Initialize() {
  TXObservable::Initialize();
  // Run is subscribed to this object's own call aspect, so each notification from PostCall comes
  // back to Run when the engine delivers it.
  Subscribe(TXMainCallAspect::Class, TXHandler(this, &TXMainCaller::Run));
}

void TXMainCaller::PostCall(std::function<void()> call) {
  // Thread-safe counting, since the timer thread creates the notification and the engine's thread
  // delivers and frees it.
  auto n = NewNotification<TXMainCallAspect>(TXCountMode::cmThreadSafe, this);
  n->GetAspect()->Call = std::move(call);
  Post(TXRef<IXNotification>(n));
}

void TXMainCaller::Run(IXNotification& notification) {
  auto* aspect = static_cast<TXMainCallAspect*>(notification.GetAspect());
  // Taken out first: a call that throws must not run again from a later drain.
  std::function<void()> call = std::move(aspect->Call);
  // A moved-from std::function is left in an unspecified state, so it is cleared explicitly.
  aspect->Call = nullptr;
  if (call) call();
}

TXLaterCalls::TXLaterCalls(TXCustomEngine& engine)
    : Caller_(MakeCounted<TXMainCaller>(TXCountMode::cmThreadSafe)) {
  Caller_->SetOwner(&engine);
}

TXLaterCalls::~TXLaterCalls() {
  {
    std::lock_guard guard(Lock_);
    Stop_ = true;
  }
  Changed_.notify_all();
  // The thread is joined before the owner is cleared, so Loop can no longer call PostCall on a
  // detached caller.
  if (Thread_.joinable()) Thread_.join();
  // Drops what was already queued in the engine.
  Caller_->SetOwner(nullptr);
}

void TXLaterCalls::Add(uint32_t milliseconds, std::function<void()> method) {
  {
    std::lock_guard guard(Lock_);
    // Equal deadlines keep Add order, since a multimap inserts at the end of an equal range.
    Due_.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds),
                 std::move(method));
    // The timer thread starts on the first Add, under the lock, so concurrent first calls start
    // only one thread.
    if (!Thread_.joinable()) Thread_ = std::thread([this] { Loop(); });
  }
  Changed_.notify_all();
}

std::size_t TXLaterCalls::PendingCount() const {
  std::lock_guard guard(Lock_);
  return Due_.size();
}

void TXLaterCalls::Loop() {
  std::unique_lock guard(Lock_);
  while (!Stop_) {
    if (Due_.empty()) {
      // Every wake, spurious or not, goes back to the top to recheck Stop_ and the earliest
      // deadline.
      Changed_.wait(guard);
      continue;
    }
    auto first = Due_.begin();
    if (first->first > std::chrono::steady_clock::now()) {
      Changed_.wait_until(guard, first->first);
      continue;
    }
    std::function<void()> call = std::move(first->second);
    Due_.erase(first);
    // Posted while the lock is held; the entry has already left Due_, so PendingCount no longer
    // counts it.
    Caller_->PostCall(std::move(call));
  }
}
