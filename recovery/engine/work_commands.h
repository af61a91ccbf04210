// Work commands: each starts one recovery thread for a drive or an image file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/engine/command.h"
#include "recovery/engine/dr_thread.h"
#include "recovery/engine/restore_report.h"

class TXDRWorkerGear;

class TXDRWorkCommand : public TXCommand {
 public:
  TXDRWorkerGear* Gear = nullptr;
  std::string SourceName;

  // Starts the thread unless one is running (main thread).
  void Execute() override;

 protected:
  // A new thread, not started yet.
  virtual std::unique_ptr<TXCustomDRThread> CreateThread() = 0;
};

class TXDRDiskWorkCommand : public TXDRWorkCommand {
 public:
  int64_t Size = 0;  // the size the user gave the drive; 0 for its own
};

// Base of the scan and restore commands on an image file.
class TXDRDiskImageWorkCommand : public TXDRWorkCommand {};

class TXDRDiskDeepScanWorkCommand : public TXDRDiskWorkCommand {
 protected:
  std::unique_ptr<TXCustomDRThread> CreateThread() override;
};

class TXDRDiskImageDeepScanWorkCommand : public TXDRDiskImageWorkCommand {
 protected:
  std::unique_ptr<TXCustomDRThread> CreateThread() override;
};

class TXDRDiskRestoreFilesWorkCommand : public TXDRDiskWorkCommand {
 public:
  std::string RestoreFolder;
  TXRestoreLayout Layout = TXRestoreLayout::rlFolders;

 protected:
  std::unique_ptr<TXCustomDRThread> CreateThread() override;
};

// Restores from the source the preceding scan left open: it names no source.
class TXDRDiskImageRestoreFilesWorkCommand : public TXDRDiskImageWorkCommand {
 public:
  std::string RestoreFolder;
  TXRestoreLayout Layout = TXRestoreLayout::rlFolders;

 protected:
  std::unique_ptr<TXCustomDRThread> CreateThread() override;
};

// The image-creating command: copies the drive into SourceName, the image file
// to create. Without a drive name it copies the source as it is.
class TXDRCreateDiskImageWorkCommand : public TXDRWorkCommand {
 public:
  std::string DriveName;
  int64_t Size = 0;         // the size the user gave the drive; 0 for its own
  std::string MapFileName;  // empty: no map of the copy

 protected:
  std::unique_ptr<TXCustomDRThread> CreateThread() override;
};
