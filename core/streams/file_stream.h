// A stream over a file on disk.
#pragma once

#include <memory>
#include <string>

#include "core/streams/stream.h"

enum class TXFileAccess {
  Read,             // existing file, read only
  ReadWrite,        // existing file, read and write, held exclusively
  CreateNew,        // create a file that must not exist yet
};
// Output files that replace others are made by TXOutputFile (output_file.h).

class TXFileStream : public TXStream {
 public:
  // The opened stream, or null with `error` set to the errno of the failure.
  // Only regular files and block devices open (ESPIPE for anything else); the
  // open itself never waits, so a pipe without a writer cannot hang it.
  static std::unique_ptr<TXFileStream> Open(const std::string& path, TXFileAccess access,
                                            int& error);
  ~TXFileStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TXSeekOrigin origin) override;
  int64_t GetSize() override;
  void SetSize(int64_t size) override;
  // Waits until the written data is on the disk; false with LastError set.
  bool Sync();

  const std::string& Path() const { return Path_; }
  // errno of the last failed read or write.
  int LastError() const { return LastError_; }

 protected:
  // `sequential`: a pipe or character device, written with write() rather than at offsets.
  TXFileStream(int fd, std::string path, bool sequential = false)
      : Fd_(fd), Path_(std::move(path)), Sequential_(sequential) {}
  // Closes the descriptor; the errno of close, or 0.
  int CloseDescriptor();

  int Fd_;
  std::string Path_;
  bool Sequential_ = false;
  int64_t Position_ = 0;
  int LastError_ = 0;
};
