// Waking the main thread so that it drains an engine's queue.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

class TXCustomEngine;

// The wake-up message an engine's window procedure answers.
inline constexpr uint32_t wmWakeup = 32968;

// How engines reach the main thread: the program's event loop stands behind it.
class IXMainWaker {
 public:
  virtual ~IXMainWaker() = default;
  // Queues a wake-up for `engine`; any thread.
  virtual void PostWakeup(TXCustomEngine& engine) = 0;
  // Drops the pending wake-ups of `engine` that come before a pending quit request;
  // the quit request stays. Main thread.
  virtual void RemoveWakeups(TXCustomEngine& engine) = 0;
  // Drops every pending wake-up of `engine`, which is going away. Main thread.
  virtual void Forget(TXCustomEngine& engine) = 0;
  // How long one wake-up may deliver before the rest waits for another one, so a
  // thread that posts faster than the main thread delivers cannot keep a window
  // from painting; 0 delivers everything queued.
  virtual int DrainMilliseconds() const { return 0; }
};

// The main loop of command-line programs and tests: waits on a condition variable.
class TXPlainMainLoop : public IXMainWaker {
 public:
  void PostWakeup(TXCustomEngine& engine) override;
  void RemoveWakeups(TXCustomEngine& engine) override;
  void Forget(TXCustomEngine& engine) override;

  // Asks Run to return `exitCode` once the messages before it are handled; any thread.
  void PostQuit(int exitCode);
  // Waits for messages and dispatches them until a quit request; returns its exit code.
  int Run();
  // Dispatches what is pending without waiting; false when it stopped at a quit request,
  // which stays pending.
  bool ProcessPending();
  // Number of pending messages.
  std::size_t PendingCount() const;

 private:
  struct TXLoopMessage {
    TXCustomEngine* Engine;  // null for a quit request
    int ExitCode;
  };
  // Takes the next message; waits when `wait`; returns false when there is none.
  bool Next(TXLoopMessage& message, bool wait);

  mutable std::mutex Lock_;
  std::condition_variable Posted_;
  std::deque<TXLoopMessage> Messages_;
};
