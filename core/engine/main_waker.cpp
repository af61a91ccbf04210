// The plain main loop.
#include "core/engine/main_waker.h"

#include "core/engine/engine.h"

void TXPlainMainLoop::PostWakeup(TXCustomEngine& engine) {
  {
    std::lock_guard guard(Lock_);
    // Each call adds its own entry, so repeated wake-ups for one engine are not merged; a non-null
    // Engine marks the entry as a wake-up.
    Messages_.push_back({&engine, 0});
  }
  // The notify comes after the guard is released, so the woken thread does not at once block on
  // the lock.
  Posted_.notify_one();
}

void TXPlainMainLoop::PostQuit(int exitCode) {
  {
    std::lock_guard guard(Lock_);
    Messages_.push_back({nullptr, exitCode});
  }
  Posted_.notify_one();
}

void TXPlainMainLoop::RemoveWakeups(TXCustomEngine& engine) {
  std::lock_guard guard(Lock_);
  // The scan ends at the first quit request, so wake-ups queued after it stay pending as well.
  for (auto it = Messages_.begin(); it != Messages_.end();) {
    if (it->Engine == nullptr) break;  // the quit request stays where it is
    it = it->Engine == &engine ? Messages_.erase(it) : std::next(it);
  }
}

void TXPlainMainLoop::Forget(TXCustomEngine& engine) {
  std::lock_guard guard(Lock_);
  // Unlike RemoveWakeups, this reaches wake-ups on both sides of a quit request; quit requests
  // have a null Engine and stay.
  std::erase_if(Messages_, [&](const TXLoopMessage& m) { return m.Engine == &engine; });
}

bool TXPlainMainLoop::Next(TXLoopMessage& message, bool wait) {
  std::unique_lock guard(Lock_);
  if (wait) Posted_.wait(guard, [this] { return !Messages_.empty(); });
  if (Messages_.empty()) return false;
  message = Messages_.front();
  // Without waiting, a quit request is left at the front, so each later ProcessPending stops on it
  // again until Run pops it.
  if (message.Engine != nullptr || wait) Messages_.pop_front();
  return true;
}

int TXPlainMainLoop::Run() {
  for (;;) {
    TXLoopMessage m;
    // With wait set, Next returns only once the queue is non-empty, so m is always filled here.
    Next(m, true);
    if (m.Engine == nullptr) return m.ExitCode;
    m.Engine->WindowProc(wmWakeup);
  }
}

bool TXPlainMainLoop::ProcessPending() {
  TXLoopMessage m;
  while (Next(m, false)) {
    if (m.Engine == nullptr) return false;
    m.Engine->WindowProc(wmWakeup);
  }
  return true;
}

std::size_t TXPlainMainLoop::PendingCount() const {
  std::lock_guard guard(Lock_);
  return Messages_.size();
}
