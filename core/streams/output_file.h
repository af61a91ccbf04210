// Creating output files one way: never through a link, never over a file that
// is not meant to be replaced, and nothing half-written left behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/streams/file_stream.h"

// An output file could not be created, written or closed; the record carries
// the errno and the path.
inline constexpr int32_t errCreateFile = 82;

enum class TXOutputMode {
  // The name must be free: a file, folder or link there fails with EEXIST.
  CreateNew,
  // Written to a temporary file beside the target and renamed over it by
  // Commit, so the old file stays whole until the new one is. A link at the
  // target is replaced, not followed. An existing pipe or character device
  // (standard output, /dev/null) is written as it is; a block device or a
  // folder is refused.
  Replace,
};

class TXOutputFile : public TXFileStream {
 public:
  // The opened file, or null with errCreateFile, the errno and the path in the
  // calling thread's error record.
  static std::unique_ptr<TXOutputFile> Create(const std::string& path, TXOutputMode mode);
  // Without a successful Commit the file is removed.
  ~TXOutputFile() override;

  // Checks that every write succeeded, closes the file (checked) and, for
  // Replace, renames it into place. False with the error recorded and the file
  // removed.
  bool Commit();

  // The path the caller asked for.
  const std::string& Target() const { return Target_; }
  // errno of the first failure; 0 while there is none.
  int Error() const { return Error_; }

 private:
  TXOutputFile(int fd, std::string openedPath, std::string target, bool sequential, bool rename);
  // Records the failure, removes what was created and closes.
  bool Fail(int error);
  void Discard();

  std::string Target_;
  bool Rename_;      // opened under a temporary name
  bool Created_;     // this object made the file, so it may remove it
  bool Committed_ = false;
  int Error_ = 0;
};

// Writes `text` to `path` through an output file; false with the error recorded.
bool WriteOutputFile(const std::string& path, TXOutputMode mode, const std::string& text);
