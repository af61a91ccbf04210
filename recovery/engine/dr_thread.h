// The recovery threads' common base: the worker, the data, the source to open.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "core/object/notification.h"
#include "core/engine/thread.h"
#include "core/engine/worker_intf.h"
#include "recovery/engine/dr_data.h"

class TXDRWorkerGear;

class TXCustomDRThread : public TXThread {
 public:
  TXCustomDRThread(TXDRWorkerGear* gear, TXRef<IXWorker> worker, TXDRData& data);
  ~TXCustomDRThread() override;

  TXRef<IXWorker> Worker;
  TXDRData& Data;
  std::string OperationName;
  bool HasSource = false;       // false: use Data.Source as it is
  std::string ImageFileName;    // the image file to open
  std::string DriveName;        // the drive to open; empty for an image file
  int64_t SizeOverride = 0;     // replaces the drive's reported size when not 0; refused when negative or absurd

  // Opens the drive or image file into Data.Source; false with the worker finished.
  bool OpenSource();
  // A window read took more than a second: tell the main thread.
  void SlowRead(int64_t milliseconds);
  // No end-of-thread notification: the program is closing.
  void RemoveEndHook() { EndHook_.store(false); }

 protected:
  // Subscribes to the worker's end, so that a finished worker ends the thread,
  // then runs the body. Subscribing here rather than at construction keeps the
  // worker's lock out of whatever delivery started the thread.
  void Execute() final;
  // The thread's work.
  virtual void Run() = 0;
  // Hands the end of the thread to the main thread unless the program closes.
  void AfterExecute() override;
  void DoTerminate() override;
  // Finishes the worker with the error record, counting read problems as success.
  void FinishWithErrorRecord();
  // Something other than a recorded failure left the body (out of memory, say):
  // it must not end as a success.
  void RecordUnexpectedFailure();
  // The gear that started the thread.
  TXDRWorkerGear* Gear() const { return Gear_; }

 private:
  void WorkerFinished(IXNotification&);

  TXDRWorkerGear* Gear_;
  std::atomic<bool> EndHook_{true};
};

// The largest size a drive may be given by hand (128 TiB): beyond any card.
inline constexpr int64_t kMaxDriveSizeOverride = int64_t{1} << 47;

// A size the user typed for a drive, in bytes; none when it is not a number,
// not positive or beyond kMaxDriveSizeOverride.
std::optional<int64_t> DriveSizeOverride(double bytes);

// Codes that a run may meet and still count as successful.
bool IsSuccessCode(int32_t code);
