// File operations that never follow a symbolic link at the name they act on.
#include "platform/safe_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

namespace {

// O_NOFOLLOW makes the open fail when the last component is a symbolic link, and O_DIRECTORY when
// it is not a folder; O_CLOEXEC keeps the descriptor out of spawned programs.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

TXEntryType TypeOf(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return TXEntryType::etLink;
  if (S_ISDIR(st.st_mode)) return TXEntryType::etFolder;
  if (S_ISREG(st.st_mode)) return TXEntryType::etFile;
  return TXEntryType::etOther;
}

// Copies errno into the caller's error and returns false, so it can end a || chain.
bool Fail(int& error) {
  error = errno;
  return false;
}

// A fresh hidden name beside the target for writes that end in a rename.
std::string TempName(const std::string& name) {
  // The process id plus a process-wide atomic counter keeps names distinct between processes,
  // calls and threads. Only the first 100 bytes of the target name are used.
  static std::atomic<unsigned> counter{0};
  return ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
         name.substr(0, 100);
}

// Loops because write may take fewer bytes than asked. An interrupted call is retried; a zero or
// failed write returns false.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Writes through a temporary file filled by `fill`, then renames it over `name`.
template <class Fill>
bool ReplaceAt(int folder, const std::string& name, TXDateTime modified, int& error, Fill fill) {
  const std::string temp = TempName(name);
  // O_EXCL together with O_NOFOLLOW makes creation fail if anything, a link included, already has
  // this name. The 0644 mode is narrowed by the umask.
  TXFd out(::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!out.Valid()) return Fail(error);
  bool ok = fill(out.Get());
  // Dates outside what the clock can hold (hostile or damaged values) are not set.
  const bool datable = modified.Days >= -109205.0 && modified.Days <= 132000.0;
  if (ok && !modified.IsZero() && datable) {
    const auto since = modified.ToSystemClock().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // The access time is left alone (UTIME_OMIT). The modification time is split into seconds and
    // remainder, so 1500000000 ns gives {1, 500000000}.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(ns / 1000000000), ns % 1000000000}};
    ok = ::futimens(out.Get(), times) == 0;
  }
  // The data is synced before the rename, so the name then refers to either the old file or the
  // complete new one. EINVAL, which means the file does not support syncing, is not treated as a
  // failure.
  if (ok) ok = ::fsync(out.Get()) == 0 || errno == EINVAL;
  if (ok) ok = ::renameat(folder, temp.c_str(), folder, name.c_str()) == 0;
  // Any failed step removes the temporary file; errno is read first because unlinkat can change
  // it.
  if (!ok) {
    error = errno;
    ::unlinkat(folder, temp.c_str(), 0);
  }
  return ok;
}

}  // namespace

TXFd& TXFd::operator=(TXFd&& o) noexcept {
  if (this != &o) {
    if (Fd_ >= 0) ::close(Fd_);
    // Closes the held descriptor before taking the other one; the self-check keeps a descriptor
    // from being closed while still held.
    Fd_ = o.Release();
  }
  return *this;
}

TXFd::~TXFd() {
  if (Fd_ >= 0) ::close(Fd_);
}

std::pair<std::string, std::string> SplitPathName(const std::string& path) {
  // Trailing slashes are dropped first: "/a/b/" gives {"/a", "b"}, "/x" gives {"/", "x"}, and
  // "name" gives {".", "name"}.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return {".", p};
  return {slash == 0 ? "/" : p.substr(0, slash), p.substr(slash + 1)};
}

TXFd OpenFolder(const std::string& path, int& error) {
  TXFd fd(::open(path.c_str(), kFolderFlags));
  if (!fd.Valid()) error = errno;
  return fd;
}

TXFd OpenFolderFollowing(const std::string& path, int& error) {
  TXFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) error = errno;
  return fd;
}

TXFd OpenSubFolder(int folder, const std::string& name, int& error) {
  TXFd fd(::openat(folder, name.c_str(), kFolderFlags));
  if (!fd.Valid()) error = errno;
  return fd;
}

std::vector<TXFolderEntry> ListFolder(int folder, size_t limit) {
  std::vector<TXFolderEntry> entries;
  // fdopendir takes over the descriptor it is given, and closedir closes it, so a duplicate is
  // handed over and `folder` stays open for the caller.
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return entries;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return entries;
  }
  ::rewinddir(dir);
  // The duplicate shares its file offset with `folder`, so the rewind above makes the listing
  // start from the beginning even after an earlier listing.
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // At most `limit` entries are returned; a limit of 0 gives an empty list.
    if (entries.size() >= limit) break;
    entries.push_back({name, EntryTypeAt(folder, name)});
  }
  ::closedir(dir);
  return entries;
}

std::optional<std::pair<uint64_t, uint64_t>> FileIdentity(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return std::pair<uint64_t, uint64_t>{st.st_dev, st.st_ino};
}

TXEntryType EntryTypeAt(int folder, const std::string& name) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return TXEntryType::etMissing;
  return TypeOf(st);
}

TXEntryType PathEntryType(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return TXEntryType::etMissing;
  return TypeOf(st);
}

TXDateTime ModificationTimeAt(int folder, const std::string& name) {
  struct stat st {};
  // Only regular files get a date here; anything else, or a failed stat, gives the zero
  // TXDateTime.
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return {};
  const auto t = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return TXDateTime::FromSystemClock(t);
}

bool RemoveEntryAt(int folder, const std::string& name, int& error) {
  if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) return true;
  return Fail(error);
}

bool RemoveEmptyFolder(const std::string& path, int& error) {
  return ::rmdir(path.c_str()) == 0 || Fail(error);
}

bool MakeFolders(const std::string& path, int& error) {
  if (path.empty()) {
    error = ENOENT;
    return false;
  }
  std::string part;
  size_t at = 0;
  // Each prefix ending at a slash is made in turn: "/a/b" tries "/a" and then "/a/b", skipping the
  // empty prefix before the leading slash. Folders that already exist are accepted.
  while (at <= path.size()) {
    const size_t slash = path.find('/', at);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    part = path.substr(0, end);
    at = end + 1;
    if (part.empty()) continue;
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return Fail(error);
  }
  struct stat st {};
  // The final check uses stat, which follows links, so a link that points to a folder passes.
  if (::stat(path.c_str(), &st) != 0) return Fail(error);
  if (!S_ISDIR(st.st_mode)) {
    error = ENOTDIR;
    return false;
  }
  return true;
}

bool WriteFileAt(int folder, const std::string& name, std::span<const uint8_t> bytes,
                 TXDateTime modified, int& error) {
  return ReplaceAt(folder, name, modified, error,
                   [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
}

bool CopyFileAt(int fromFolder, const std::string& from, int toFolder, const std::string& to,
                int& error) {
  // O_NONBLOCK keeps the open from waiting on a FIFO or device, which the S_ISREG check then
  // rejects with EINVAL.
  TXFd in(::openat(fromFolder, from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!in.Valid()) return Fail(error);
  struct stat st {};
  if (::fstat(in.Get(), &st) != 0) return Fail(error);
  if (!S_ISREG(st.st_mode)) {
    error = EINVAL;
    return false;
  }
  // A zero TXDateTime leaves the copy with the time it was written, not the source's date.
  return ReplaceAt(toFolder, to, {}, error, [&](int fd) {
    uint8_t buffer[65536];
    for (;;) {
      const ssize_t n = ::read(in.Get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      if (!WriteAll(fd, buffer, static_cast<size_t>(n))) return false;
    }
  });
}

bool RenameAt(int fromFolder, const std::string& from, int toFolder, const std::string& to, int& error) {
  return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0 || Fail(error);
}

std::optional<std::string> ReadFileNoFollow(const std::string& path, int& error, size_t limit) {
  TXFd in(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!in.Valid()) {
    error = errno;
    return std::nullopt;
  }
  struct stat st {};
  // Files larger than `limit` are refused before any read; the check in the loop catches a file
  // that grows while being read (EFBIG).
  if (::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > limit) {
    error = EINVAL;
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      return std::nullopt;
    }
    if (n == 0) return text;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > limit) {
      error = EFBIG;
      return std::nullopt;
    }
  }
}
