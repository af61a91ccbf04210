// The per-user runtime folder.
#include "platform/runtime_dir.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

bool EnsurePrivateFolder(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') return false;
  // An existing entry (EEXIST) is accepted here and judged by the lstat check below, which
  // requires a real folder owned by the effective user.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat: a symbolic link planted in a shared folder must not redirect us.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  // Group and other bits are removed: 0755 & 077 = 055, which is non-zero, so chmod sets 0700.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

std::string BrindleRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    // Trailing slashes are dropped so the subfolder name follows a single slash.
    std::string base = runtime;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    struct stat st {};
    if (::stat(base.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      const std::string folder = base + "/brindle";
      if (EnsurePrivateFolder(folder)) return folder + "/";
    }
  }
  const std::string fallback = "/tmp/brindle-" + std::to_string(::geteuid());
  return EnsurePrivateFolder(fallback) ? fallback + "/" : std::string();
}
