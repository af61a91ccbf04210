// Named single-instance locks.
#include "platform/single_instance.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/runtime_dir.h"

namespace {

class TXFileLock : public IXInstanceLock {
 public:
  explicit TXFileLock(int fd) : Fd_(fd) {}
  ~TXFileLock() override { ::close(Fd_); }  // closing drops the flock

 private:
  int Fd_;
};

uint64_t Fnv1a(const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Opens the lock file, replacing whatever is not a plain file of ours (a link, a folder,
// someone else's file): a name in our private folder that is not ours is not to be trusted.
int OpenLockFile(const std::string& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
      return fd;
    if (fd >= 0) ::close(fd);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && ::rmdir(path.c_str()) != 0) return -1;
  }
  return -1;
}

}  // namespace

std::string LockFileName(const std::string& name) {
  std::string bare = name;
  for (const char* ns : {"Local\\", "Global\\"})
    if (bare.rfind(ns, 0) == 0) {
      bare.erase(0, std::char_traits<char>::length(ns));
      break;
    }
  std::string out = "lock-";
  for (unsigned char c : bare) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == ' ' || c == '-' || c == '_' || c == '.';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  if (out.size() > 200) {
    char hash[20];
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a(bare)));
    out = out.substr(0, 180) + hash;
  }
  return out;
}

TXFlockInstanceLocks::TXFlockInstanceLocks(std::string folder) : Folder_(std::move(folder)) {
  if (!Folder_.empty() && Folder_.back() != '/') Folder_ += '/';
}

std::string TXFlockInstanceLocks::LockPath(const std::string& name) const {
  const std::string folder = Folder_.empty() ? BrindleRuntimeFolder() : Folder_;
  if (folder.empty() || (!Folder_.empty() && !EnsurePrivateFolder(folder.substr(0, folder.size() - 1))))
    return {};
  return folder + LockFileName(name);
}

std::unique_ptr<IXInstanceLock> TXFlockInstanceLocks::Claim(const std::string& name) {
  const std::string path = LockPath(name);
  if (path.empty()) return nullptr;
  const int fd = OpenLockFile(path);
  if (fd < 0) return nullptr;
  // A probe (IsHeld) holds a shared lock for an instant; a few short retries keep a program
  // that starts just then from taking the probe for a running copy.
  int tries = 0;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK || ++tries == 4) {
      ::close(fd);
      return nullptr;
    }
    ::usleep(5000);
  }
  // A file left by a holder that died is simply taken over; its contents name the holder.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
  return std::make_unique<TXFileLock>(fd);
}

bool TXFlockInstanceLocks::IsHeld(const std::string& name) {
  const std::string path = LockPath(name);
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // A shared probe, let go at once: it never conflicts with another probe.
  bool held = false;
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
    held = errno == EWOULDBLOCK;
  else
    ::flock(fd, LOCK_UN);
  ::close(fd);
  return held;
}
