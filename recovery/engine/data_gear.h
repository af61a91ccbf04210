// The data gear: the user's choices, the results of the runs and the found files.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "core/streams/error_record.h"
#include "core/engine/gear.h"
#include "recovery/engine/disk_aspect.h"
#include "recovery/engine/dr_ini.h"
#include "recovery/engine/file_item.h"
#include "recovery/engine/restore_report.h"

class TXDREngine;

// The action page's choice that means "work on an image file".
inline constexpr uint8_t kActionImageFile = 2;

class TXDRDataGear : public TXGear {
 public:
  TXDRDataGear() : TXGear("Data") {}

  TXDREngine* Engine = nullptr;
  IXDRIni* Ini = nullptr;  // not owned
  // Advanced mode scans for the selected types only; typical mode for all.
  bool AdvancedMode = false;
  uint8_t Action = 0;
  std::set<std::string> ExtensionList;
  TXErrorData ImageFileResult;
  TXErrorData ScanResult;
  TXErrorData RestoreResult;
  TXDiskAspect Disk;
  std::string ImageFileName;
  // With an image to create: where a map of the copy is kept; empty for none.
  std::string ImageMapFileName;
  std::string RestoreFolder;  // ends with a path delimiter
  // Restored files keep their folders below RestoreFolder, or all go into it.
  TXRestoreLayout RestoreLayout = TXRestoreLayout::rlFolders;
  TXDRFileCollection Files;

  const std::string& DiskName() const { return Disk.Name; }
  int64_t DiskSize() const { return Disk.Size; }
  // The extensions a scan accepts now.
  const std::set<std::string>& BuildExtensionList();

  void Assemble(IXNotification&) override;
  // Files a run's result under its operation's name.
  void FileResult(IXNotification& n);
  // Keeps the drive the user chose.
  void StoreDisk(IXNotification& n);
};
