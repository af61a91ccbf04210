// Restoring found files into a folder, byte for byte from their extents.
#pragma once

#include <string>

#include "recovery/engine/dr_thread.h"

class TXDRRestoreFilesThread : public TXCustomDRThread {
 public:
  using TXCustomDRThread::TXCustomDRThread;

  // The target folder, ending with a path delimiter.
  std::string RestoreFolder;

 protected:
  void Run() override;
};

// Writes every selected file into `folder` under a free name; a file that
// cannot be written is skipped.
void RestoreFiles(const std::string& folder, const TXDRFileCollection& files, TXStream& stream,
                  IXWorker* worker);

// `path`, or the first of path-with-1, -2, ... inserted before the extension
// at which nothing exists; empty when none is free.
std::string UniqueFileName(const std::string& path);

enum class TXSaveResult { srSaved, srTaken, srFailed };

// Creates `fileName`, which must not exist yet (a link there counts as taken),
// and copies the extents into it; nothing is left behind when that fails.
TXSaveResult SaveExtentsToNewFile(const TXBlocks& extents, TXStream& source, const std::string& fileName);
