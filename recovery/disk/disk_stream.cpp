#include "recovery/disk/disk_stream.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/streams/error_record.h"
#include "platform/block_device.h"
#include "recovery/disk/disk_errors.h"

namespace {

bool MeansDeviceGone(int error) {
  return error == ENODEV || error == ENXIO || error == ENOMEDIUM || error == ENOENT;
}

}  // namespace

std::unique_ptr<TXBufDiskStream> TXBufDiskStream::Open(const std::string& driveName,
                                                       int32_t bufferSize, uint8_t /*mode*/) {
  ClearError();
  // Cards are only ever read: the device is opened read-only whatever the mode asks.
  int error = 0;
  std::unique_ptr<TXRawDevice> device = OpenBlockDevice(driveName, error);
  if (!device) {
    if (MeansDeviceGone(error)) SetError(errDeviceMissing, error, driveName, true);
    if (error == EACCES || error == EPERM) SetError(errAccessDenied, error, driveName, true);
    SetError(errOpenFailed, error, driveName, true);
  }
  TXDiskInfoRecord info;
  info.ReadVolumeInfo(driveName);
  if (info.TotalBytes == 0) info.ReadDriveGeometry(driveName);
  // A descriptor handed over by the desktop's disk service: the path itself stays closed
  // to this user, the descriptor knows the size.
  if (info.TotalBytes == 0 && device) info.TotalBytes = info.Size = device->Size();
  return std::make_unique<TXBufDiskStream>(driveName, std::move(device), info, bufferSize);
}

TXBufDiskStream::TXBufDiskStream(std::string driveName, std::unique_ptr<TXRawDevice> device,
                                 const TXDiskInfoRecord& info, int32_t bufferSize)
    : TXCustomBufStream(bufferSize, std::move(driveName)),
      Device_(std::move(device)),
      DiskInfo_(info) {
  Size_ = DiskInfo_.TotalBytes;
}

void TXBufDiskStream::FillBuffer() {
  const int64_t start = Position_ - Position_ % BufferSize_;
  BeginWindow(start);
  const auto began = std::chrono::steady_clock::now();
  const int64_t got = Device_->ReadAt(start, std::span<uint8_t>(Window_.data(), Window_.size()));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - began)
                           .count();
  if (elapsed > 1000 && OnSlowRead) OnSlowRead(elapsed);

  if (got < 0) {
    const int error = static_cast<int>(-got);
    std::memset(Window_.data(), 0, Window_.size());
    SetError(errReadFailed, error, Name_);
    CheckError();
    if (MeansDeviceGone(error) || !Device_->StillPresent())
      SetError(errDeviceMissing, error, Name_, true);
    SetError(errReadFailed, error, Name_, true);
  }
  if (got < BufferSize_ && !Device_->StillPresent()) {
    std::memset(Window_.data(), 0, Window_.size());
    SetError(errDeviceMissing, ENODEV, Name_, true);
  }
  // Short: either the device ends before the size imposed on it, or a bad area
  // follows the bytes that could be read.
  const bool pastRealEnd = start + got >= Device_->Size();
  NoteShortWindow(got, pastRealEnd, pastRealEnd ? 0 : EIO);
  if (OnFill) OnFill(start);
}
