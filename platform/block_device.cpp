#include "platform/block_device.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace {

class TXBlockDevice : public TXRawDevice {
 public:
  TXBlockDevice(int fd, dev_t rdev) : Fd_(fd), Rdev_(rdev) {}
  ~TXBlockDevice() override { ::close(Fd_); }

  int64_t ReadAt(int64_t offset, std::span<uint8_t> into) override {
    size_t done = 0;
    while (done < into.size()) {
      const ssize_t n = ::pread(Fd_, into.data() + done, into.size() - done, offset + done);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (done > 0) break;  // report what we have; the next read meets the error
        return -errno;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
  }

  int64_t Size() override {
    uint64_t bytes = 0;
    if (Rdev_ == 0) {
      struct stat st {};
      return ::fstat(Fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    }
    return ::ioctl(Fd_, BLKGETSIZE64, &bytes) == 0 ? static_cast<int64_t>(bytes) : 0;
  }

  // A removed card leaves either no sysfs node or a node of size 0.
  bool StillPresent() override {
    if (Rdev_ == 0) return true;  // a file handed to us in place of the device
    std::ifstream size("/sys/dev/block/" + std::to_string(major(Rdev_)) + ":" +
                       std::to_string(minor(Rdev_)) + "/size");
    int64_t sectors = 0;
    return size && (size >> sectors) && sectors > 0;
  }

 private:
  int Fd_;
  dev_t Rdev_;
};

}  // namespace

namespace {

// Set once at start-up by the program, before any thread opens a device.
TXDeviceOpenFallback& Fallback() {
  static TXDeviceOpenFallback fallback;
  return fallback;
}

}  // namespace

void SetDeviceOpenFallback(TXDeviceOpenFallback fallback) { Fallback() = std::move(fallback); }

int OpenDeviceDescriptor(const std::string& path, int& error, bool* handed) {
  if (handed != nullptr) *handed = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int denied = errno;
  struct stat st {};
  // The disk service knows block devices only.
  if (fd < 0 && (denied == EACCES || denied == EPERM) && Fallback() && ::stat(path.c_str(), &st) == 0 &&
      S_ISBLK(st.st_mode)) {
    int fallbackError = 0;
    fd = Fallback()(path, fallbackError);
    if (handed != nullptr) *handed = fd >= 0;
    // The user learns why the device could not be read: the permission, not the service.
    if (fd < 0) errno = denied;
  }
  error = fd < 0 ? denied : 0;
  return fd;
}

std::unique_ptr<TXRawDevice> OpenBlockDevice(const std::string& path, int& error) {
  bool handed = false;
  const int fd = OpenDeviceDescriptor(path, error, &handed);
  if (fd < 0) return nullptr;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 && (S_ISBLK(st.st_mode) || (handed && S_ISREG(st.st_mode)));
  if (!ok) {
    error = ENOTBLK;
    ::close(fd);
    return nullptr;
  }
  error = 0;
  return std::make_unique<TXBlockDevice>(fd, S_ISBLK(st.st_mode) ? st.st_rdev : 0);
}
