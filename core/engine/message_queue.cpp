// The engine's queue.
#include "core/engine/message_queue.h"

#include <algorithm>
#include <utility>

void TXMessageQueue::Push(TXObservable* sender, TXRef<IXMessage> message) {
  std::lock_guard guard(Lock_);
  Pairs_.push_back({sender, std::move(message)});
}

std::optional<TXQueuedMessage> TXMessageQueue::Pop() {
  std::lock_guard guard(Lock_);
  if (Pairs_.empty()) return std::nullopt;
  TXQueuedMessage pair = std::move(Pairs_.front());
  Pairs_.pop_front();
  // The in-flight record is what RemoveFrom waits on; each Pop must be matched by one Delivered
  // from the same thread.
  InFlight_.push_back({pair.Sender, std::this_thread::get_id()});
  return pair;
}

void TXMessageQueue::Delivered(const TXObservable* sender) {
  {
    std::lock_guard guard(Lock_);
    const auto self = std::this_thread::get_id();
    // Searching from the back ends the innermost of nested deliveries to one sender on one thread
    // first; a call with no matching record erases nothing but still wakes waiters.
    auto it = std::find_if(InFlight_.rbegin(), InFlight_.rend(), [&](const TXInFlight& f) {
      return f.Sender == sender && f.Thread == self;
    });
    if (it != InFlight_.rend()) InFlight_.erase(std::next(it).base());
  }
  Done_.notify_all();
}

void TXMessageQueue::RemoveFrom(const TXObservable* sender) {
  std::deque<TXQueuedMessage> removed;  // released outside the lock
  std::unique_lock guard(Lock_);
  std::deque<TXQueuedMessage> kept;
  for (TXQueuedMessage& pair : Pairs_)
    (pair.Sender == sender ? removed : kept).push_back(std::move(pair));
  Pairs_.swap(kept);
  // Waiting on our own thread's delivery would never end: that case is the sender being
  // freed from inside its own handler, which its Notify guards against.
  const auto self = std::this_thread::get_id();
  // Each Delivered notifies Done_, and the predicate is rechecked against every in-flight record
  // of `sender` from other threads.
  Done_.wait(guard, [&] {
    return std::none_of(InFlight_.begin(), InFlight_.end(), [&](const TXInFlight& f) {
      return f.Sender == sender && f.Thread != self;
    });
  });
  guard.unlock();
}

void TXMessageQueue::Clear() {
  // Declared before the guard, so the dropped messages are released after the lock is; Clear does
  // not wait on deliveries in flight.
  std::deque<TXQueuedMessage> removed;
  std::lock_guard guard(Lock_);
  removed.swap(Pairs_);
}

std::size_t TXMessageQueue::Size() const {
  std::lock_guard guard(Lock_);
  return Pairs_.size();
}
