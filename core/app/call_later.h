// Running functions on the main thread: now through the engine's queue, or after a delay.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "core/engine/engine.h"
#include "core/object/aspect.h"
#include "core/object/observable.h"

// Carries a function to the main thread.
class TXMainCallAspect : public TXCustomAspect {
  XASPECT_CLASS(TXMainCallAspect, TXCustomAspect)
  std::function<void()> Call;
};

// An observable owned by an engine whose posted calls run where the engine drains.
class TXMainCaller : public TXObservable {
 public:
  // Queues `call` on the owner engine; any thread. Dropped once the owner is gone.
  void PostCall(std::function<void()> call);

 protected:
  void Initialize() override;

 private:
  void Run(IXNotification& notification);
};

// One timer thread for all deferred calls of an application.
class TXLaterCalls {
 public:
  explicit TXLaterCalls(TXCustomEngine& engine);
  // Stops the timer; calls not yet due or not yet delivered are dropped.
  ~TXLaterCalls();
  TXLaterCalls(const TXLaterCalls&) = delete;
  TXLaterCalls& operator=(const TXLaterCalls&) = delete;

  // Schedules `method` on the main thread after `milliseconds`.
  void Add(uint32_t milliseconds, std::function<void()> method);
  // Calls not yet handed to the engine.
  std::size_t PendingCount() const;

 private:
  void Loop();

  TXRef<TXMainCaller> Caller_;
  mutable std::mutex Lock_;
  std::condition_variable Changed_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> Due_;
  bool Stop_ = false;
  std::thread Thread_;
};
