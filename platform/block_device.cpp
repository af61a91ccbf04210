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
    return ::ioctl(Fd_, BLKGETSIZE64, &bytes) == 0 ? static_cast<int64_t>(bytes) : 0;
  }

  // A removed card leaves either no sysfs node or a node of size 0.
  bool StillPresent() override {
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

std::unique_ptr<TXRawDevice> OpenBlockDevice(const std::string& path, int& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode)) {
    error = ENOTBLK;
    ::close(fd);
    return nullptr;
  }
  error = 0;
  return std::make_unique<TXBlockDevice>(fd, st.st_rdev);
}
