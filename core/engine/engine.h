// Engines: the gear that owns the main thread's message queue and the other gears.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/object/aspects.h"
#include "core/engine/gear.h"
#include "core/engine/main_waker.h"
#include "core/engine/message_queue.h"

class TXCustomEngine : public TXCustomGear, public virtual IXEngine {
 public:
  // Without a waker, posted pairs wait until the next drain.
  explicit TXCustomEngine(std::string name = {}, IXMainWaker* waker = nullptr);
  ~TXCustomEngine() override;

  void RemoveMessagesFrom(const TXObservable* sender) override;
  void Send(TXObservable* sender, TXRef<IXMessage> message) override;
  void Post(TXObservable* sender, TXRef<IXMessage> message) override;
  std::shared_ptr<TXOwnerLink> OwnerLink() override { return Link_; }
  // The observable's own Send and Post stay reachable beside the engine's.
  using TXObservable::Post;
  using TXObservable::Send;

  // Delivers queued pairs in the calling thread until the queue is empty, pairs queued
  // meanwhile included. A throwing handler leaves the rest queued for the next drain.
  void DrainQueue();
  // Delivers for at most `milliseconds` (0: until the queue is empty); true when it is.
  bool DrainQueueFor(int milliseconds);
  // Handles a window message; true for the wake-up, which drops the other pending
  // wake-ups and drains for as long as the waker allows, posting a new wake-up for
  // what is left.
  virtual bool WindowProc(uint32_t message);
  // The waker behind this engine's wake-ups, or null.
  IXMainWaker* GetWaker() const { return Waker_; }
  // Number of queued pairs.
  std::size_t QueuedCount() const { return Queue_->Size(); }

  // Takes ownership of `gear`, becomes its owner and subscribes its assembly handler.
  template <class G>
  G& AddGear(TXOwned<G> gear) {
    G& g = *gear;
    g.SetOwner(this);
    Subscribe(TXAssembleAspect::Class, TXHandler(static_cast<TXCustomGear*>(&g),
                                                 &TXCustomGear::Assemble));
    Gears_.push_back(TXOwned<TXCustomGear>(gear.release()));
    return g;
  }
  // Raises TXAssembleAspect once so that the gears wire themselves to each other.
  void AssembleGears();

 protected:
  void BeginDestruction() override;

 private:
  // Unwires and frees the gears (last first) and closes the queue; runs once.
  void Shutdown();
  void Deliver(TXQueuedMessage& pair);

  IXMainWaker* Waker_;
  std::shared_ptr<TXMessageQueue> Queue_;
  std::shared_ptr<TXOwnerLink> Link_;
  std::vector<TXOwned<TXCustomGear>> Gears_;
  bool Assembled_ = false;
  bool ShutDown_ = false;
};

// The engine of a program with a main loop.
class TXEngine : public TXCustomEngine {
 public:
  // `waker` must outlive the engine.
  explicit TXEngine(IXMainWaker& waker, std::string name = {})
      : TXCustomEngine(std::move(name), &waker) {}
};
