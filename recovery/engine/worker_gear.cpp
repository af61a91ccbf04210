#include "recovery/engine/worker_gear.h"

#include "core/object/aspects.h"
#include "recovery/engine/dr_engine.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/engine/work_commands.h"

TXDRWorkerGear::TXDRWorkerGear() : TXGear("Worker") {
  Worker->SubscribeAll(TXHandler(this, &TXDRWorkerGear::Relay));
}

TXDRWorkerGear::~TXDRWorkerGear() {
  if (Thread_) {
    // Nothing may reach this gear once it is gone: wait for the thread instead.
    Thread_->RemoveEndHook();
    Worker->Cancel();
    Thread_->Terminate();
    Thread_->Join();
    Thread_.reset();
  }
  Worker->UnsubscribeObject(this);
}

uint32_t TXDRWorkerGear::BeginScan() {
  if (Data->Files != nullptr) Data->Files->Clear();
  return ++ScanNumber_;
}

void TXDRWorkerGear::Relay(IXNotification& n) {
  // Found files join the collection here, in the main thread, so that readers
  // of the collection never race the scan.
  if (auto* added = dynamic_cast<TXDRAddFileAspect*>(n.GetAspect())) {
    if (added->Scan != ScanNumber_ || !added->Item) return;
    if (Data->Files != nullptr) Data->Files->Append(added->Item);
  }
  Notify(n);
}

void TXDRWorkerGear::Assemble(IXNotification&) {
  Worker->SetOwner(GetOwner());
  Engine = dynamic_cast<TXDREngine*>(GetOwner());
  if (Engine != nullptr) {
    Engine->ViewGear().Subscribe(TXActionCancelAspect::Class, TXHandler(this, &TXDRWorkerGear::CancelWork));
    Data->Files = &Engine->DataGear().Files;
  }
  Subscribe(TXTimeElapsedTicks::Class, TXHandler(this, &TXDRWorkerGear::SlowReadReport));
  Subscribe(TXOperationTerminatedAspect::Class, TXHandler(this, &TXDRWorkerGear::OperationTerminated));
}

void TXDRWorkerGear::ExecuteCommand(IXCommand& command) {
  auto* work = dynamic_cast<TXDRWorkCommand*>(&command);
  if (work == nullptr) {
    TXGear::ExecuteCommand(command);
    return;
  }
  work->Execute();
  SlowReadArmed = dynamic_cast<TXDRDiskDeepScanWorkCommand*>(work) != nullptr;
}

void TXDRWorkerGear::CancelWork(IXNotification&) {
  SlowReadArmed = false;
  if (GetOwner() != nullptr)
    PostThroughOwner(MakeCounted<TXCancelWorkCommand>(TXCountMode::cmCounted, this));
  else
    DoCancelWork();
}

void TXDRWorkerGear::DoCancelWork() {
  Worker->Cancel();
  if (Thread_) Thread_->Terminate();
}

void TXDRWorkerGear::SlowReadReport(IXNotification& n) {
  // Nothing here asks the user; the first long read of a drive scan only disarms.
  const auto* ticks = dynamic_cast<const TXTimeElapsedTicks*>(n.GetAspect());
  if (SlowReadArmed && ticks != nullptr && ticks->Ticks > 3000 && !Worker->IsStopped())
    SlowReadArmed = false;
}

void TXDRWorkerGear::StartThread(std::unique_ptr<TXCustomDRThread> thread) {
  Thread_ = std::move(thread);
  Thread_->Start();
}

void TXDRWorkerGear::PostThreadEnd() {
  if (GetOwner() == nullptr) return;  // the end is handled when the gear goes
  PostThroughOwner(MakeCounted<TXThreadEndCommand>(TXCountMode::cmThreadSafe, this));
}

void TXDRWorkerGear::ThreadEnded() {
  if (!Thread_) return;
  Thread_->Join();
  Thread_.reset();
  auto ended = NewNotification<TXOperationThreadTerminatedAspect>();
  ended->GetAspect()->Name = Worker->GetName();
  ended->GetAspect()->Result = Worker->GetResult();
  Worker->Notify(*ended);
}
