// Background threads: created idle, started explicitly, joined by their owner.
#pragma once

#include <atomic>
#include <thread>

class TXThread {
 public:
  TXThread() = default;
  TXThread(const TXThread&) = delete;
  TXThread& operator=(const TXThread&) = delete;
  // Waits for the body to end.
  virtual ~TXThread();

  // Runs Execute, then AfterExecute, in a new thread; once only.
  void Start();
  // Waits for the body to end; not from the thread itself.
  void Join();
  // Asks the thread to end; DoTerminate runs once, in the calling thread.
  void Terminate();
  bool Terminated() const { return Terminated_.load(); }
  bool Started() const { return Thread_.joinable(); }

 protected:
  virtual void Execute() = 0;
  // Runs in the thread after Execute, also when Execute threw.
  virtual void AfterExecute() {}
  virtual void DoTerminate() {}

 private:
  std::thread Thread_;
  std::atomic<bool> Terminated_{false};
};
