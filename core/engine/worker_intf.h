// The worker interface: what code that only needs to know whether to stop may hold.
#pragma once

#include <string>

#include "core/streams/error_record.h"
#include "core/object/observable_intf.h"
#include "core/engine/progress_intf.h"
#include "core/engine/terminating.h"

class IXWorker : public virtual IXObservable {
 public:
  // Name of the current operation.
  virtual std::string GetName() const = 0;
  // Names the current operation.
  virtual void SetName(const std::string& name) = 0;
  // True once the worker finished or was cancelled.
  virtual bool IsStopped() const = 0;
  // Stopped with result code 1.
  virtual bool IsCancelled() const = 0;
  // A copy of the result.
  virtual TXErrorData GetResult() const = 0;
  // The worker's progress object.
  virtual IXProgress* GetProgress() = 0;
  // Not stopped, result cleared; name and progress untouched.
  virtual void Reset() = 0;
  // Stops with this result, once only.
  virtual void Finish(const TXErrorData& result) = 0;
  // Stops with result code 1.
  virtual void Cancel() = 0;
};

// The stop check of every background loop; a null worker never stops.
inline bool ShouldStop(const IXWorker* worker) {
  return IsTerminating() || (worker != nullptr && worker->IsStopped());
}
