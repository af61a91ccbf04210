// Interfaces of gears, commands and engines.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "core/object/notification.h"
#include "core/object/observable_intf.h"

class TXObservable;
class IXEngine;
class TXMessageQueue;

// Something a gear executes; runs once and is released.
class IXCommand : public virtual IXMessage {
 public:
  // Whether Execute may run now.
  virtual bool CanExecute() = 0;
  // A state the command reports to whoever shows it; 0 by default.
  virtual int32_t QueryState() = 0;
  // Does the work.
  virtual void Execute() = 0;
  // Called by whoever runs the command once it is done with it.
  virtual void Completed() = 0;
};

// An observable that executes commands sent to it.
class IXGearable : public virtual IXObservable {
 public:
  // Runs `command` if it can execute.
  virtual void ExecuteCommand(IXCommand& command) = 0;
};

// A named part of an engine.
class IXGear : public virtual IXGearable {
 public:
  // Queues `message` in the owner engine with this gear as sender.
  virtual void PostThroughOwner(TXRef<IXMessage> message) = 0;
  // Delivers `message` through the owner engine at once.
  virtual void SendThroughOwner(TXRef<IXMessage> message) = 0;
  // The gear becomes active; the base does nothing.
  virtual void Activate() = 0;
  // The gear becomes inactive; the base does nothing.
  virtual void Deactivate() = 0;
  // A service the gear offers; the base offers none.
  virtual TXRef<IXUnknown> QueryService() = 0;
  // The gear's name.
  virtual std::string GetName() const = 0;
  // Whether the gear is enabled.
  virtual bool GetEnabled() const = 0;
  // Enables or disables the gear.
  virtual void SetEnabled(bool enabled) = 0;
};

// How observables reach their owner engine without outliving it: the engine clears
// `Engine` under `Lock` when it goes, so a late post from a background thread is dropped
// instead of touching a freed engine. The queue is shared so that an observable can still
// take its messages out of it while the engine goes away.
struct TXOwnerLink {
  std::mutex Lock;
  IXEngine* Engine = nullptr;
  std::shared_ptr<TXMessageQueue> Queue;
};

// The gear that owns the queue drained by the main thread.
class IXEngine : public virtual IXGear {
 public:
  using IXObservable::Post;
  using IXObservable::Send;
  // Drops every queued message whose sender is `sender`, keeping the others' order;
  // waits while another thread is delivering to `sender`.
  virtual void RemoveMessagesFrom(const TXObservable* sender) = 0;
  // Queues the pair and drains the queue at once in the calling thread.
  virtual void Send(TXObservable* sender, TXRef<IXMessage> message) = 0;
  // Queues the pair and wakes the main thread.
  virtual void Post(TXObservable* sender, TXRef<IXMessage> message) = 0;
  // The link observables hold to this engine.
  virtual std::shared_ptr<TXOwnerLink> OwnerLink() = 0;
};
