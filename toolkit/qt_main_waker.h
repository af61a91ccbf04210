// The main-thread waker of the Qt programs: wake-ups travel through Qt's event loop.
#pragma once

#include <QObject>
#include <deque>
#include <mutex>

#include "core/engine/main_waker.h"

// Create it in the main thread; it must outlive the engines that use it.
class TXQtMainWaker : public QObject, public IXMainWaker {
 public:
  TXQtMainWaker();
  ~TXQtMainWaker() override;

  void PostWakeup(TXCustomEngine& engine) override;
  void RemoveWakeups(TXCustomEngine& engine) override;
  void Forget(TXCustomEngine& engine) override;
  // A frame's worth of deliveries per wake-up.
  int DrainMilliseconds() const override { return 16; }
  // Number of pending wake-ups.
  std::size_t PendingCount() const;

 protected:
  bool event(QEvent* event) override;

 private:
  // Drains every engine with a pending wake-up, in posting order.
  void Dispatch();

  mutable std::mutex Lock_;
  // The engines to wake; Qt's queue only carries a single "look here" event at a time, so
  // an engine that goes away is simply taken out of this list.
  std::deque<TXCustomEngine*> Pending_;
  bool EventPosted_ = false;
};
