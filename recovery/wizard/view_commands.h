// The wizard's small commands: file and folder questions and the restore-target checks.
// Each shows its own dialogs and messages and never throws to its caller.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>

class TXDRViewCommand {
 public:
  virtual ~TXDRViewCommand() = default;
  virtual void Execute() = 0;
  // The window the dialogs belong to; may be null.
  QWidget* Parent = nullptr;
};

class TXDRSaveImageFileCommand : public TXDRViewCommand {
 public:
  explicit TXDRSaveImageFileCommand(std::string fileName) : FileName(std::move(fileName)) {}
  void Execute() override;
  bool Accepted = false;
  std::string FileName;
};

class TXDROpenImageFileCommand : public TXDRViewCommand {
 public:
  explicit TXDROpenImageFileCommand(std::string fileName) : FileName(std::move(fileName)) {}
  void Execute() override;
  bool Accepted = false;
  std::string FileName;
};

class TXDRSelectRestoreFolderCommand : public TXDRViewCommand {
 public:
  void Execute() override;
  // With a trailing "/"; empty when none was chosen.
  std::string Folder;
};

class TXDRCheckRestoreFolderCommand : public TXDRViewCommand {
 public:
  TXDRCheckRestoreFolderCommand(std::string folder, int64_t size) : Folder(std::move(folder)), Size(size) {}
  void Execute() override;
  bool Accepted = false;
  std::string Folder;
  int64_t Size;
};

// Refuses a folder on the medium being scanned (the device, its partitions or its disk),
// then checks the folder as the base does.
class TXDRCheckDiskAndRestoreFolderCommand : public TXDRCheckRestoreFolderCommand {
 public:
  TXDRCheckDiskAndRestoreFolderCommand(std::string sourceDrive, int64_t size, std::string folder)
      : TXDRCheckRestoreFolderCommand(std::move(folder), size), SourceDrive(std::move(sourceDrive)) {}
  void Execute() override;
  std::string SourceDrive;
};

class TXDRDiskDisconnectedCommand : public TXDRViewCommand {
 public:
  void Execute() override;
};

// Bytes available to this user where `folder` lives; -1 when it cannot be told.
int64_t FreeSpaceAt(const std::string& folder);
