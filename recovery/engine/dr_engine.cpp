/*
 * Turns the view gear's actions into work on the worker gear. The base engine builds the data,
 * view and worker gears and routes every action the view gear raises to the virtual HandleAction.
 * The product engine picks image copy, deep scan or restore from the action's class. Each start
 * reads its settings from the data gear into a counted work command, names the worker gear on it
 * and hands it to that gear to run.
 */
#include "recovery/engine/dr_engine.h"

#include "core/streams/error_record.h"
#include "recovery/disk/disk_errors.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/engine/work_commands.h"

TXDREngine::TXDREngine(IXMainWaker& waker, TXOwned<TXDRViewGear> viewGear) : TXEngine(waker, "Lyx") {
  // A card that is removed must stop the work, not only read as zeros.
  SetErrorPolicy({errCancelled, errDeviceMissing});
  DataGear_ = &AddGear(Make<TXDRDataGear>());
  ViewGear_ = &AddGear(viewGear ? std::move(viewGear) : Make<TXDRViewGear>());
  // OnAction only forwards to the virtual HandleAction, so a derived engine sees every action
  // without subscribing again.
  ViewGear_->Subscribe(TXDRAction::Class, TXHandler(this, &TXDREngine::OnAction));
  WorkerGear_ = &AddGear(Make<TXDRWorkerGear>());
}

// The first matching class wins; an action of any other class starts nothing.
void TXLyxEngine::HandleAction(IXNotification& n) {
  const TXAspectClass& c = n.GetAspect()->ClassOf();
  if (c.IsA(TXDRActionImageFile::Class)) StartImageFile();
  else if (c.IsA(TXDRActionDeepScan::Class)) StartScan();
  else if (c.IsA(TXDRActionRestoreFiles::Class)) StartRestore();
}

void TXLyxEngine::StartScan() {
  TXDRDataGear& data = DataGear();
  TXRef<TXDRWorkCommand> command;
  // When the chosen source is an image file, the scan reads that file; otherwise it reads the
  // drive with the data gear's size and name.
  if (data.Action == kActionImageFile) {
    command = MakeCounted<TXDRDiskImageDeepScanWorkCommand>(TXCountMode::cmCounted);
    command->SourceName = data.ImageFileName;
  } else {
    auto disk = MakeCounted<TXDRDiskDeepScanWorkCommand>(TXCountMode::cmCounted);
    disk->Size = data.DiskSize();
    disk->SourceName = data.DiskName();
    command = std::move(disk);
  }
  // Every start names the worker gear on its command before running it.
  command->Gear = &WorkerGear();
  WorkerGear().ExecuteCommand(*command);
}

void TXLyxEngine::StartRestore() {
  TXDRDataGear& data = DataGear();
  TXRef<TXDRWorkCommand> command;
  // Unlike the drive branch, the image restore carries no source name or size, only the folder and
  // layout.
  if (data.Action == kActionImageFile) {
    auto image = MakeCounted<TXDRDiskImageRestoreFilesWorkCommand>(TXCountMode::cmCounted);
    image->RestoreFolder = data.RestoreFolder;
    image->Layout = data.RestoreLayout;
    command = std::move(image);
  } else {
    auto disk = MakeCounted<TXDRDiskRestoreFilesWorkCommand>(TXCountMode::cmCounted);
    disk->Size = data.DiskSize();
    disk->SourceName = data.DiskName();
    disk->RestoreFolder = data.RestoreFolder;
    disk->Layout = data.RestoreLayout;
    command = std::move(disk);
  }
  command->Gear = &WorkerGear();
  WorkerGear().ExecuteCommand(*command);
}

// The copy gets both the drive to read and the image file to write, plus the map file, which may
// continue an earlier copy.
void TXLyxEngine::StartImageFile() {
  TXDRDataGear& data = DataGear();
  auto command = MakeCounted<TXDRCreateDiskImageWorkCommand>(TXCountMode::cmCounted);
  command->Size = data.DiskSize();
  command->DriveName = data.DiskName();
  command->SourceName = data.ImageFileName;
  command->MapFileName = data.ImageMapFileName;
  command->Gear = &WorkerGear();
  WorkerGear().ExecuteCommand(*command);
}

// The settings are handed to the data gear before the gears are assembled.
TXOwned<TXLyxEngine> CreateLyxEngine(IXDRIni& ini, IXMainWaker& waker, TXOwned<TXDRViewGear> viewGear) {
  TXOwned<TXLyxEngine> engine = Make<TXLyxEngine>(waker, std::move(viewGear));
  engine->DataGear().Ini = &ini;
  engine->AssembleGears();
  return engine;
}
