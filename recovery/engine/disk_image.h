// Card images: the drive copied cluster by cluster into a file, zeros where it
// cannot be read, and the disk-information trailer at the end.
#pragma once

#include <cstdint>
#include <string>

#include "recovery/engine/cluster_error.h"
#include "recovery/engine/dr_thread.h"

// The user chose to finish reading at an unreadable cluster.
inline constexpr int32_t errFinishReading = 14;
// The map of an earlier run cannot be used (unreadable, of another drive, or
// its image is missing or shorter than it says).
inline constexpr int32_t errImageMap = 84;

class TXDRDiskImageThread : public TXCustomDRThread {
 public:
  TXDRDiskImageThread(TXDRWorkerGear* gear, TXRef<IXWorker> worker, TXDRData& data);

  // Asks what to do about an unreadable cluster; keeps the answer between questions.
  TXDRClusterErrorDialog ErrorDialog;
  // The line being built for the next log notification.
  std::string LogLine;
  // The image file to create.
  std::string OutputFileName;
  // Keeps a map of the copy here when not empty; an existing map continues the
  // copy it describes instead of starting a new file.
  std::string MapFileName;

 protected:
  void Run() override;

 private:
  class TXCopy;
  friend class TXCopy;

  // Posts LogLine and empties it.
  void PostLog();
  // Logs the pending run of unreadable clusters and forgets it.
  void LogBadRun();
  // Asks the main thread's asker and waits for the answer; false when the
  // work stopped while waiting.
  bool AskUser();
  void Log(const std::string& line) {
    LogLine = line;
    PostLog();
  }

  int64_t RunFirst_ = -1, RunLast_ = -1;
  int64_t LastHandled_ = -1;
};
