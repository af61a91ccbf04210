// Sector sources: a volume or a card image file opened as one byte stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "recovery/disk/buf_stream.h"
#include "recovery/disk/disk_info.h"

// Open modes.
inline constexpr uint8_t kModeRead = 4;
inline constexpr uint8_t kModeWrite = 8;

// File-system kinds.
enum TXFileSystemKind : uint8_t {
  fsUnknown = 0,
  fsFAT = 1,  // FAT of unknown width
  fsFAT12 = 2,
  fsFAT16 = 3,
  fsFAT32 = 4,
  fsExFAT = 5,
  fsNTFS = 6,
  fsCDFS = 7,
  fsHFS = 9,
};

// "FAT32", "exFAT", ...; "unknown" for 0.
const char* FileSystemKindName(uint8_t kind);

class IXStreamIO {
 public:
  virtual ~IXStreamIO() = default;
  // The opened stream, or null while closed.
  virtual TXCustomBufStream* GetStream() = 0;
  // Closes, then opens `name`; false (and closed) on failure, with the error recorded.
  virtual bool Open(const std::string& name, uint8_t mode) = 0;
  virtual bool Reopen() = 0;
  virtual void Close() = 0;
  // Copies the whole opened stream into `target`.
  virtual bool SaveToStream(TXStream& target) = 0;
  // Saves into a new file that replaces `fileName` only once it is complete; a
  // link by that name is replaced, not followed. False with the error recorded.
  virtual bool SaveToFile(const std::string& fileName) = 0;
};

class TXStreamIO : public IXStreamIO {
 public:
  TXStreamIO() = default;
  TXStreamIO(const TXStreamIO&) = delete;
  TXStreamIO& operator=(const TXStreamIO&) = delete;
  ~TXStreamIO() override;

  TXCustomBufStream* GetStream() override { return Stream_.get(); }
  bool Open(const std::string& name, uint8_t mode) override;
  bool Reopen() override;
  void Close() override;
  bool SaveToStream(TXStream& target) override;
  bool SaveToFile(const std::string& fileName) override;

  const std::string& FileName() const { return FileName_; }
  uint8_t Mode() const { return Mode_; }

 protected:
  // Opens FileName_; failures raise.
  virtual void DoOpen() {}
  virtual bool DoReopen() { return true; }
  virtual void DoClose() { Stream_.reset(); }

  std::unique_ptr<TXCustomBufStream> Stream_;

 private:
  std::string FileName_;
  uint8_t Mode_ = 0;
};

class TXCustomDiskIO : public TXStreamIO {
 public:
  TXDiskInfoRecord DiskInfo;
  uint8_t FileSystemKind = fsUnknown;

 protected:
  // From the file-system name, then from the boot sector's type texts.
  void DetectFileSystemKind();
};

// A volume: a block device read through a 256 KiB window.
class TXDiskIO : public TXCustomDiskIO {
 public:
  bool SaveToStream(TXStream& target) override;
  // Appends the disk-information trailer.
  bool WriteDiskInfo(TXStream& target);

 protected:
  void DoOpen() override;
  bool DoReopen() override;
};

// A card image file, with the disk-information trailer when it has one.
class TXFileDiskIO : public TXCustomDiskIO {
 public:
  // Where the disk-information trailer begins; -1 for a plain dump.
  int64_t TrailerOffset() const { return TrailerOffset_; }

 protected:
  void DoOpen() override;

 private:
  int64_t TrailerOffset_ = -1;
};
