/*
 * Work commands start recovery threads on the worker gear. Execute does nothing while a thread
 * exists; otherwise it fills the shared extension list, resets the progress and the worker, and
 * then starts whatever CreateThread built. Each CreateThread copies the command's fields onto a
 * new scan, restore or imaging thread that is bound to the gear, its worker and the shared data.
 * Scan commands also take a new scan number, which clears the found files.
 */
#include "recovery/engine/work_commands.h"

#include "core/engine/progress_intf.h"
#include "recovery/engine/deep_scan.h"
#include "recovery/engine/disk_image.h"
#include "recovery/engine/dr_engine.h"
#include "recovery/engine/restore.h"
#include "recovery/engine/worker_gear.h"

namespace {

template <class T>
std::unique_ptr<T> NewThread(TXDRWorkerGear& gear) {
  // Every thread gets the gear, a reference to the gear's worker and the shared data.
  return std::make_unique<T>(&gear, TXRef<IXWorker>(gear.Worker.get()), *gear.Data);
}

}  // namespace

void TXDRWorkCommand::Execute() {
  if (Gear == nullptr || Gear->Thread() != nullptr) return;
  // Without an engine the extension set is emptied, so no list from an earlier run is left behind.
  Gear->Data->FileExtensions =
      Gear->Engine != nullptr ? Gear->Engine->DataGear().BuildExtensionList() : std::set<std::string>{};
  // Reset here rather than in the thread, so that a cancel right after the
  // start cannot be wiped out by the thread's own reset.
  if (IXProgress* progress = Gear->Worker->GetProgress()) progress->Reset();
  Gear->Worker->Reset();
  // StartThread takes ownership, and the gear keeps the thread until its end is handled.
  Gear->StartThread(CreateThread());
}

std::unique_ptr<TXCustomDRThread> TXDRDiskDeepScanWorkCommand::CreateThread() {
  auto thread = NewThread<TXDRDeepScanThread>(*Gear);
  // BeginScan clears the collection and raises the number, so the gear's relay drops found-file
  // notifications from an older scan.
  thread->ScanNumber = Gear->BeginScan();
  thread->DriveName = SourceName;
  thread->SizeOverride = Size;
  // An empty name gives the thread no source.
  thread->HasSource = !SourceName.empty();
  return thread;
}

std::unique_ptr<TXCustomDRThread> TXDRDiskImageDeepScanWorkCommand::CreateThread() {
  auto thread = NewThread<TXDRDeepScanThread>(*Gear);
  thread->ScanNumber = Gear->BeginScan();
  // Image scans set no size override.
  thread->ImageFileName = SourceName;
  thread->HasSource = !SourceName.empty();
  return thread;
}

std::unique_ptr<TXCustomDRThread> TXDRDiskRestoreFilesWorkCommand::CreateThread() {
  auto thread = NewThread<TXDRRestoreFilesThread>(*Gear);
  thread->RestoreFolder = RestoreFolder;
  thread->Layout = Layout;
  thread->DriveName = SourceName;
  thread->SizeOverride = Size;
  thread->HasSource = !SourceName.empty();
  return thread;
}

std::unique_ptr<TXCustomDRThread> TXDRDiskImageRestoreFilesWorkCommand::CreateThread() {
  auto thread = NewThread<TXDRRestoreFilesThread>(*Gear);
  thread->RestoreFolder = RestoreFolder;
  thread->Layout = Layout;
  thread->ImageFileName = SourceName;
  thread->HasSource = !SourceName.empty();
  return thread;
}

std::unique_ptr<TXCustomDRThread> TXDRCreateDiskImageWorkCommand::CreateThread() {
  auto thread = NewThread<TXDRDiskImageThread>(*Gear);
  thread->OutputFileName = SourceName;
  thread->MapFileName = MapFileName;
  thread->DriveName = DriveName;
  thread->SizeOverride = Size;
  // HasSource follows the drive name, not SourceName, which here is the image file to write.
  thread->HasSource = !DriveName.empty();
  return thread;
}
