/*
 * Opens files with POSIX calls and implements TXStream over the descriptor. Open chooses flags
 * from the access mode and opens without blocking. It then checks with fstat that the target is a
 * regular file or block device, restores blocking mode and, for writing modes, takes an exclusive
 * flock that does not wait. Reads and writes use pread and pwrite at the object's own Position_,
 * not the descriptor offset; sequential descriptors use read and write instead.
 */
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
    // ReadWrite and CreateNew take the exclusive lock below.
    case TXFileAccess::ReadWrite: flags |= O_RDWR; exclusive = true; break;
    // O_EXCL with O_NOFOLLOW makes an existing name, including a link, fail with EEXIST.
    case TXFileAccess::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; exclusive = true; break;
  }
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK, 0644);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = errno;
    ::close(fd);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
    // Positioned reads and writes need a seekable file.
    error = S_ISDIR(st.st_mode) ? EISDIR : ESPIPE;
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (exclusive && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // If another descriptor holds the lock, the result is EBUSY instead of a wait.
    error = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return nullptr;
  }
  error = 0;
  return std::unique_ptr<TXFileStream>(new TXFileStream(fd, path));
}

TXFileStream::~TXFileStream() { CloseDescriptor(); }

int TXFileStream::CloseDescriptor() {
  if (Fd_ < 0) return 0;
  const int result = ::close(Fd_);
  Fd_ = -1;
  // After EINTR the descriptor is gone on Linux; the data may not be.
  return result == 0 ? 0 : errno;
}

int64_t TXFileStream::Read(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const size_t want = static_cast<size_t>(count - done);
    // Loops until count bytes arrive or the file ends; a short read is continued at the advanced
    // position.
    const ssize_t n = Sequential_ ? ::read(Fd_, out + done, want) : ::pread(Fd_, out + done, want, Position_);
    if (n < 0) {
      // An interrupted call is retried. Any other error stores errno in LastError_ and returns -1,
      // even when some bytes were already read.
      if (errno == EINTR) continue;
      LastError_ = errno;
      return -1;
    }
    // End of file returns fewer than count bytes, possibly 0.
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
    const size_t want = static_cast<size_t>(count - done);
    const ssize_t n = Sequential_ ? ::write(Fd_, in + done, want) : ::pwrite(Fd_, in + done, want, Position_);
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
  // Negative results clamp to 0. Positions past the end are kept, and a later pwrite there extends
  // the file.
  Position_ = std::max<int64_t>(Position_, 0);
  return Position_;
}

int64_t TXFileStream::GetSize() {
  struct stat st {};
  // A failing fstat reads as size 0.
  return ::fstat(Fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

void TXFileStream::SetSize(int64_t size) {
  if (::ftruncate(Fd_, std::max<int64_t>(size, 0)) != 0) LastError_ = errno;
}

bool TXFileStream::Sync() {
  // A closed or sequential descriptor has nothing to flush, so this reports success.
  if (Fd_ < 0 || Sequential_) return true;
  if (::fdatasync(Fd_) == 0) return true;
  LastError_ = errno;
  return false;
}
