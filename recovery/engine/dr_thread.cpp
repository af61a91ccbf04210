#include "recovery/engine/dr_thread.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "core/object/aspects.h"
#include "core/streams/error_record.h"
#include "core/engine/terminating.h"
#include "recovery/disk/disk_errors.h"
#include "recovery/disk/disk_stream.h"
#include "recovery/engine/worker_gear.h"

bool IsSuccessCode(int32_t code) {
  return code == 0 || code == 12 || code == errSeekFailed || code == errReadPastEnd ||
         code == errReadFailed;
}

std::optional<int64_t> DriveSizeOverride(double bytes) {
  if (!std::isfinite(bytes) || bytes < 1.0 || bytes > static_cast<double>(kMaxDriveSizeOverride))
    return std::nullopt;
  return static_cast<int64_t>(bytes);
}

TXCustomDRThread::TXCustomDRThread(TXDRWorkerGear* gear, TXRef<IXWorker> worker, TXDRData& data)
    : Worker(std::move(worker)), Data(data), Gear_(gear) {}

void TXCustomDRThread::Execute() {
  Worker->Subscribe(TXOperationTerminatedAspect::Class, TXHandler(this, &TXCustomDRThread::WorkerFinished));
  Run();
}

TXCustomDRThread::~TXCustomDRThread() {
  Join();
  Worker->UnsubscribeObject(this);
}

void TXCustomDRThread::WorkerFinished(IXNotification&) { Terminate(); }

void TXCustomDRThread::DoTerminate() {
  // Only this handler: a scan's found-file observer stays until its body ends.
  Worker->Unsubscribe(TXOperationTerminatedAspect::Class, TXHandler(this, &TXCustomDRThread::WorkerFinished));
  if (!Worker->IsStopped()) Worker->Finish(Worker->GetResult());
}

bool TXCustomDRThread::OpenSource() {
  ClearError();
  bool result = true;
  if (HasSource) {
    try {
      if (Data.Source != nullptr) Data.Source->Close();
      if (!DriveName.empty()) {
        Data.Source = &Data.DiskSource;
        // A size no drive can have would make every later read and bound wrong.
        if (SizeOverride < 0 || SizeOverride > kMaxDriveSizeOverride) {
          SetError(errOpenFailed, EINVAL, DriveName);
          result = false;
        } else {
          result = Data.DiskSource.Open(DriveName, kModeRead);
        }
        if (result && SizeOverride != 0) {
          Data.Source->DiskInfo.Size = SizeOverride;
          Data.Source->GetStream()->SetSize(SizeOverride);
        }
        if (result && Data.Source->DiskInfo.Size == 0) SetError(errDeviceMissing, 0, DriveName, true);
      } else {
        Data.Source = &Data.ImageSource;
        result = Data.ImageSource.Open(ImageFileName, kModeRead);
      }
      if (result) {
        if (auto* disk = dynamic_cast<TXBufDiskStream*>(Data.Source->GetStream()))
          disk->OnSlowRead = [this](int64_t ms) { SlowRead(ms); };
      }
    } catch (const EXError&) {
      result = false;
    }
    // An open may fail without saying why; it is still a failure.
    if (!result && GetErrorCode() == 0) SetError(errOpenFailed, 0, DriveName.empty() ? ImageFileName : DriveName);
  }
  // Nothing to read from: a restore from an image that no scan opened.
  if (Data.Source == nullptr || Data.Source->GetStream() == nullptr) {
    if (result) SetErrorIfNone(errDeviceMissing, 0, ImageFileName);
    result = false;
  }
  // A source that opened despite a bad sector (in the trailer search, say) is
  // still scanned; only a failed open ends the work here.
  const TXErrorData error = GetError();
  if (error.Code != 0 && !(result && IsSuccessCode(error.Code))) Worker->Finish(error);
  return result;
}

void TXCustomDRThread::SlowRead(int64_t milliseconds) {
  if (IsTerminating()) return;
  auto report = NewNotification<TXTimeElapsedTicks>(TXCountMode::cmThreadSafe);
  report->GetAspect()->Ticks = static_cast<int32_t>(std::min<int64_t>(milliseconds, INT32_MAX));
  Worker->Post(report);
}

void TXCustomDRThread::FinishWithErrorRecord() {
  const TXErrorData error = GetError();
  Worker->Finish(IsSuccessCode(error.Code) ? TXErrorData::Make(0, 0, {}) : error);
}

void TXCustomDRThread::RecordUnexpectedFailure() {
  if (IsSuccessCode(GetErrorCode())) SetError(errNoInformation, 0, OperationName);
}

void TXCustomDRThread::AfterExecute() {
  // The source outlives the thread; its hook must not call into a freed one.
  if (Data.Source != nullptr)
    if (auto* disk = dynamic_cast<TXBufDiskStream*>(Data.Source->GetStream())) disk->OnSlowRead = nullptr;
  if (IsTerminating()) RemoveEndHook();
  if (EndHook_) Gear_->PostThreadEnd();
}
