// Engines.
#include "core/engine/engine.h"

#include <chrono>
#include <mutex>

// Link_ and Queue_ are shared pointers, so holders of the link keep them after the engine goes.
// Shutdown clears Link_->Engine, which tells those holders the engine is gone.
TXCustomEngine::TXCustomEngine(std::string name, IXMainWaker* waker)
    : TXCustomGear(std::move(name)),
      Waker_(waker),
      Queue_(std::make_shared<TXMessageQueue>()),
      Link_(std::make_shared<TXOwnerLink>()) {
  Link_->Engine = this;
  Link_->Queue = Queue_;
  // Its own owner: what it posts goes through its own queue.
  SetOwner(this);
}

TXCustomEngine::~TXCustomEngine() { Shutdown(); }

void TXCustomEngine::BeginDestruction() {
  TXCustomGear::BeginDestruction();
  Shutdown();
}

// Runs once, from BeginDestruction or the destructor. Subscriptions are cut both ways before the
// gears are freed, so no gear is notified while others are being destroyed.
void TXCustomEngine::Shutdown() {
  if (ShutDown_) return;
  ShutDown_ = true;
  for (const auto& gear : Gears_) {
    UnsubscribeObject(gear.get());
    gear->UnsubscribeObject(this);
  }
  while (!Gears_.empty()) Gears_.pop_back();
  {
    // Cleared under the link's lock, so another thread reading the link sees either the engine or
    // null.
    std::lock_guard link(Link_->Lock);
    Link_->Engine = nullptr;
  }
  if (Waker_ != nullptr) Waker_->Forget(*this);
  Queue_->Clear();
}

void TXCustomEngine::AssembleGears() {
  if (Assembled_) return;
  Assembled_ = true;
  auto n = NewNotification<TXAssembleAspect>(TXCountMode::cmCounted, this);
  Notify(*n);
}

void TXCustomEngine::RemoveMessagesFrom(const TXObservable* sender) { Queue_->RemoveFrom(sender); }

void TXCustomEngine::Send(TXObservable* sender, TXRef<IXMessage> message) {
  // Send drains in the caller's thread, so pairs posted earlier are delivered before this one.
  Queue_->Push(sender, std::move(message));
  DrainQueue();
}

void TXCustomEngine::Post(TXObservable* sender, TXRef<IXMessage> message) {
  Queue_->Push(sender, std::move(message));
  if (Waker_ != nullptr) Waker_->PostWakeup(*this);
}

void TXCustomEngine::DrainQueue() { DrainQueueFor(0); }

bool TXCustomEngine::DrainQueueFor(int milliseconds) {
  // The deadline is only checked when milliseconds > 0; 0 drains until the queue is empty.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (auto pair = Queue_->Pop()) {
    // Delivered runs even when Deliver throws, so a sender waiting in RemoveMessagesFrom is
    // released.
    struct Done {
      TXMessageQueue& Queue;
      const TXObservable* Sender;
      ~Done() { Queue.Delivered(Sender); }
    } done{*Queue_, pair->Sender};
    Deliver(*pair);
    // For example, with 10 ms and a first pair taking 12 ms, it returns false if pairs remain.
    if (milliseconds > 0 && std::chrono::steady_clock::now() >= until) return Queue_->Size() == 0;
  }
  return true;
}

void TXCustomEngine::Deliver(TXQueuedMessage& pair) {
  TXObservable* sender = pair.Sender;
  // A sender whose destruction has begun waits in RemoveMessagesFrom; it gets nothing more.
  if (sender == nullptr || !pair.Message || sender->State() == TXObjectState::osDestroying)
    return;
  // A command runs only when the sender is gearable; otherwise it is dropped.
  if (IXNotification* n = pair.Message->AsNotification()) {
    sender->Notify(*n);
  } else if (IXCommand* c = pair.Message->AsCommand()) {
    if (auto* gear = dynamic_cast<IXGearable*>(sender)) gear->ExecuteCommand(*c);
  }
}

bool TXCustomEngine::WindowProc(uint32_t message) {
  if (message != wmWakeup) return false;
  // Pending wake-ups are removed first, so one posted after draining is the only one left.
  if (Waker_ != nullptr) Waker_->RemoveWakeups(*this);
  try {
    // What is left waits behind the events that came meanwhile.
    if (!DrainQueueFor(Waker_ != nullptr ? Waker_->DrainMilliseconds() : 0) && Waker_ != nullptr)
      Waker_->PostWakeup(*this);
  } catch (...) {
    // The other wake-ups were just removed: without a new one the pairs left behind
    // would wait for an unrelated post.
    if (Waker_ != nullptr && Queue_->Size() > 0) Waker_->PostWakeup(*this);
    throw;
  }
  return true;
}
