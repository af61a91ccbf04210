// The worker gear: runs one recovery thread at a time and reports through its worker.
#pragma once

#include <atomic>
#include <memory>

#include "core/engine/command.h"
#include "core/engine/gear.h"
#include "core/engine/worker.h"
#include "recovery/engine/dr_data.h"
#include "recovery/engine/dr_thread.h"

class TXDREngine;

class TXDRWorkerGear : public TXGear {
 public:
  TXDRWorkerGear();
  // Cancels and waits for a running thread.
  ~TXDRWorkerGear() override;

  // Thread-safe counted: the threads hold it.
  TXRef<TXWorker> Worker = MakeCounted<TXWorker>(TXCountMode::cmThreadSafe);
  TXOwned<TXDRData> Data = Make<TXDRData>();
  // Cleared from whichever thread finishes the worker.
  std::atomic<bool> SlowReadArmed{false};
  TXDREngine* Engine = nullptr;

  // Main thread: empties the found-file collection for a new scan; what an
  // earlier scan still has queued is dropped on delivery. Returns the new scan's number.
  uint32_t BeginScan();
  uint32_t ScanNumber() const { return ScanNumber_; }

  // The running thread, or null.
  TXCustomDRThread* Thread() const { return Thread_.get(); }
  // Work commands run at once; others get the usual treatment.
  void ExecuteCommand(IXCommand& command) override;
  void Assemble(IXNotification&) override;
  // The user cancels: stop the worker and the thread.
  void CancelWork(IXNotification&);
  // Main thread, from the queue: the cancel itself.
  void DoCancelWork();

  // Starts `thread` as the running thread (main thread).
  void StartThread(std::unique_ptr<TXCustomDRThread> thread);
  // From the ending thread: queues ThreadEnded for the main thread.
  void PostThreadEnd();
  // Main thread: frees the ended thread and announces its result.
  void ThreadEnded();

 private:
  void Relay(IXNotification& n);
  void SlowReadReport(IXNotification& n);
  void OperationTerminated(IXNotification&) { SlowReadArmed = false; }

  std::unique_ptr<TXCustomDRThread> Thread_;
  uint32_t ScanNumber_ = 0;
};

// Cancels the work from the queue, outside the delivery that asked for it, so
// that the view's observer lock is never held while the worker's is taken.
class TXCancelWorkCommand : public TXCommand {
 public:
  explicit TXCancelWorkCommand(TXDRWorkerGear* gear) : Gear_(gear) {}
  void Execute() override { Gear_->DoCancelWork(); }

 private:
  TXDRWorkerGear* Gear_;
};

// Runs the end of a recovery thread in the main thread.
class TXThreadEndCommand : public TXCommand {
 public:
  explicit TXThreadEndCommand(TXDRWorkerGear* gear) : Gear_(gear) {}
  void Execute() override { Gear_->ThreadEnded(); }

 private:
  TXDRWorkerGear* Gear_;
};
