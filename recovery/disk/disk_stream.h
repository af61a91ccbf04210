// A buffered stream over a raw volume.
#pragma once

#include <functional>
#include <memory>

#include "platform/raw_device.h"
#include "recovery/disk/buf_stream.h"
#include "recovery/disk/disk_info.h"

class TXBufDiskStream : public TXCustomBufStream {
 public:
  // Called after a window read that took more than a second, with its duration.
  std::function<void(int64_t elapsedMs)> OnSlowRead;

  // Opens the volume `driveName` (a device path) read-only: clears the error
  // record, reads the volume information and sizes the stream by it. Records and
  // raises 11 (no device or medium), 10 (access denied) or 4 (anything else).
  static std::unique_ptr<TXBufDiskStream> Open(const std::string& driveName, int32_t bufferSize,
                                               uint8_t mode);
  // Over an already opened device, sized by `info`.
  TXBufDiskStream(std::string driveName, std::unique_ptr<TXRawDevice> device,
                  const TXDiskInfoRecord& info, int32_t bufferSize);

  const TXDiskInfoRecord& DiskInfo() const { return DiskInfo_; }
  const std::string& DriveName() const { return Name(); }

 protected:
  void FillBuffer() override;

 private:
  std::unique_ptr<TXRawDevice> Device_;
  TXDiskInfoRecord DiskInfo_;
};
