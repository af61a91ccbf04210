// Restoring found files into a folder, byte for byte from their extents.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "recovery/engine/dr_thread.h"
#include "recovery/engine/restore_report.h"

// The restore folder lies on the medium being recovered: nothing is written.
inline constexpr int32_t errRestoreOnSource = 83;
// What the wizard shows for that refusal: this text, a line break, and the
// text that asks for another folder.
inline constexpr uint32_t kTextRestoreOnSource = 0x860092E4;
inline constexpr uint32_t kTextChooseAnotherFolder = 0x8600CFB0;

class TXDRRestoreFilesThread : public TXCustomDRThread {
 public:
  using TXCustomDRThread::TXCustomDRThread;

  // The target folder, ending with a path delimiter.
  std::string RestoreFolder;
  TXRestoreLayout Layout = TXRestoreLayout::rlFolders;

 protected:
  void Run() override;
};

// True when files written into `folder` would land on the drive `driveName`
// (the drive itself, a partition of it or its disk). A card image is a copy:
// an empty drive name is never refused.
bool RestoreFolderOnSource(const std::string& folder, const std::string& driveName);

// Writes every selected file into `folder` (or, with rlFolders, into its
// Folder below `folder`) under a free name; names are made safe first, so
// nothing is written outside `folder`. A file that cannot be written is
// skipped, and `report` tells which and why.
void RestoreFiles(const std::string& folder, const TXDRFileCollection& files, TXStream& stream,
                  IXWorker* worker, TXDRRestoreReport& report,
                  TXRestoreLayout layout = TXRestoreLayout::rlFolders);

// The folders a restore writes into below its root, made as needed. A name
// that a file or a link already holds is passed over for the next free one
// ("DCIM1", ...), so no file is written through a link out of the root.
class TXRestoreFolders {
 public:
  // `root` ends with a path delimiter.
  explicit TXRestoreFolders(std::string root) : Root_(std::move(root)) {}
  // The folder for a found file's Folder, ending with a path delimiter; empty
  // with `error` set to the errno when it cannot be made.
  std::string For(const std::string& folder, int& error);

 private:
  std::string Root_;
  std::unordered_map<std::string, std::string> Made_;  // by the safe folder path
};

// Free names for files written into one folder. It remembers the next number
// to try for each name, so thousands of files of one name do not each search
// from 1 again.
class TXFreeNames {
 public:
  // How many numbers one search tries before it gives up.
  static constexpr int32_t kMaxTries = 1 << 20;

  // `path` when nothing exists there, else the first free one of path with 1,
  // 2, ... inserted before the extension. Only a missing name is free: any
  // other failure to look (no permission, say) ends the search. Empty with
  // `error` set to that errno, or EEXIST when the tries ran out.
  std::string Next(const std::string& path, int& error);

 private:
  std::unordered_map<std::string, int32_t> Next_;
};

// One free-name search for `path`, creating its folder first; empty when none
// is free.
std::string UniqueFileName(const std::string& path);

enum class TXSaveResult { srSaved, srTaken, srFailed };

// Creates `fileName`, which must not exist yet (a link there counts as taken),
// and copies the extents into it; nothing is left behind when that fails.
// `outcome` gets the failure, its errno and the bytes written as zeros.
TXSaveResult SaveExtentsToNewFile(const TXBlocks& extents, TXStream& source, const std::string& fileName,
                                  TXDRRestoredFile& outcome);
TXSaveResult SaveExtentsToNewFile(const TXBlocks& extents, TXStream& source, const std::string& fileName);
