// The engine's first-in, first-out queue of (sender, message) pairs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/object/notification.h"
#include "core/object/object.h"

class TXObservable;

// A queued pair; the message is counted, the sender is not (it removes its own pairs).
struct TXQueuedMessage {
  // Where the message is delivered: Notify for notifications, ExecuteCommand for commands.
  TXObservable* Sender = nullptr;
  // The notification or command.
  TXRef<IXMessage> Message;
};

class TXMessageQueue {
 public:
  // Appends a pair; any thread.
  void Push(TXObservable* sender, TXRef<IXMessage> message);
  // Takes the first pair and marks its sender as being delivered to by this thread.
  std::optional<TXQueuedMessage> Pop();
  // Ends the delivery Pop began.
  void Delivered(const TXObservable* sender);
  // Drops every pair of `sender`, keeping the others' order, then waits while another
  // thread is still delivering to it, so the sender can be freed safely afterwards.
  void RemoveFrom(const TXObservable* sender);
  // Drops every pair.
  void Clear();
  // Number of queued pairs.
  std::size_t Size() const;

 private:
  struct TXInFlight {
    const TXObservable* Sender;
    std::thread::id Thread;
  };

  mutable std::mutex Lock_;
  std::condition_variable Done_;
  std::deque<TXQueuedMessage> Pairs_;
  std::vector<TXInFlight> InFlight_;
};
