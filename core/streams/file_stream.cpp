#include "core/streams/file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

std::unique_ptr<TXFileStream> TXFileStream::Open(const std::string& path, TXFileAccess access,
                                                 int& error) {
  int flags = O_CLOEXEC;
  bool exclusive = false;
  switch (access) {
    case TXFileAccess::Read: flags |= O_RDONLY; break;
    case TXFileAccess::ReadWrite: flags |= O_RDWR; exclusive = true; break;
    case TXFileAccess::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; exclusive = true; break;
    case TXFileAccess::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; exclusive = true; break;
  }
  // Truncation waits until we hold the lock, so a file in use elsewhere is left intact.
  const bool truncate = (flags & O_TRUNC) != 0;
  const int fd = ::open(path.c_str(), flags & ~O_TRUNC, 0644);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    error = EISDIR;
    return nullptr;
  }
  if (exclusive && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return nullptr;
  }
  if (truncate && ::ftruncate(fd, 0) != 0) {
    error = errno;
    ::close(fd);
    return nullptr;
  }
  error = 0;
  return std::unique_ptr<TXFileStream>(new TXFileStream(fd, path));
}

TXFileStream::~TXFileStream() { ::close(Fd_); }

int64_t TXFileStream::Read(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(Fd_, out + done, static_cast<size_t>(count - done), Position_);
    if (n < 0) {
      if (errno == EINTR) continue;
      LastError_ = errno;
      return -1;
    }
    if (n == 0) break;
    done += n;
    Position_ += n;
  }
  return done;
}

int64_t TXFileStream::Write(const void* buffer, int64_t count) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(Fd_, in + done, static_cast<size_t>(count - done), Position_);
    if (n < 0) {
      if (errno == EINTR) continue;
      LastError_ = errno;
      return -1;
    }
    done += n;
    Position_ += n;
  }
  return done;
}

int64_t TXFileStream::Seek(int64_t offset, TXSeekOrigin origin) {
  switch (origin) {
    case TXSeekOrigin::Beginning: Position_ = offset; break;
    case TXSeekOrigin::Current: Position_ += offset; break;
    case TXSeekOrigin::End: Position_ = GetSize() + offset; break;
  }
  Position_ = std::max<int64_t>(Position_, 0);
  return Position_;
}

int64_t TXFileStream::GetSize() {
  struct stat st {};
  return ::fstat(Fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

void TXFileStream::SetSize(int64_t size) {
  if (::ftruncate(Fd_, std::max<int64_t>(size, 0)) != 0) LastError_ = errno;
}
