// Deleting leftover folders and files.
#include "uninstall/dialog/leftover_folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/safe_files.h"
#include "platform/special_folders.h"

namespace fs = std::filesystem;

namespace {

// "/a/b/" and "/a/./b" both as "/a/b".
fs::path Normal(const fs::path& path) {
  fs::path p = path.lexically_normal();
  if (p.has_relative_path() && !p.has_filename()) p = p.parent_path();
  return p;
}

std::vector<fs::path> ProtectedFolders() {
  std::vector<fs::path> list;
  const std::string home = HomeFolder();
  auto add = [&](const std::string& path) {
    if (!path.empty() && path.front() == '/') list.push_back(Normal(path));
  };
  add(home);
  add(XdgConfigHome());
  add(XdgDataHome());
  auto env = [&](const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] == '/') add(value);
    else if (!home.empty()) add(home + fallback);
  };
  env("XDG_CACHE_HOME", "/.cache");
  env("XDG_STATE_HOME", "/.local/state");
  if (!home.empty()) add(home + "/.local");
  for (const char* name : {"DESKTOP", "DOCUMENTS", "DOWNLOAD", "MUSIC", "PICTURES", "VIDEOS", "TEMPLATES",
                           "PUBLICSHARE"})
    add(XdgUserDir(name));
  return list;
}

// True when `folder` is `guarded` or one of its parents.
bool Covers(const fs::path& folder, const fs::path& guarded) {
  auto f = folder.begin(), g = guarded.begin();
  for (; f != folder.end(); ++f, ++g)
    if (g == guarded.end() || *f != *g) return false;
  return true;
}

// Removes what is inside the open folder `fd` (at `path`). Sub-folders are entered by
// descriptor and never through a link, so a folder swapped for a link meanwhile is not
// followed; links are removed as links.
void RemoveContents(int fd, const std::string& path, int depth) {
  if (depth > 256) return;
  int error = 0;
  for (const TXFolderEntry& entry : ListFolder(fd)) {
    if (entry.Type == TXEntryType::etFolder) {
      TXFd sub = OpenSubFolder(fd, entry.Name, error);
      if (!sub.Valid()) continue;
      RemoveContents(sub.Get(), path + "/" + entry.Name, depth + 1);
      RemoveEmptyFolder(path + "/" + entry.Name, error);
    } else {
      RemoveEntryAt(fd, entry.Name, error);
    }
  }
}

}  // namespace

bool IsProtectedFolder(const std::string& path) {
  if (path.empty() || path.front() != '/') return true;
  const fs::path lexical = Normal(path);
  std::error_code ec;
  // A parent that is a link can lead to the home folder by another name.
  fs::path real = fs::weakly_canonical(lexical, ec);
  if (ec) real = lexical;
  real = Normal(real);
  if (lexical == "/" || real == "/") return true;
  for (const fs::path& guarded : ProtectedFolders())
    if (Covers(lexical, guarded) || Covers(real, guarded)) return true;
  return false;
}

bool IsRealFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

bool PathPresent(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

bool RemoveLeftoverFolder(const std::string& path) {
  if (IsProtectedFolder(path) || !IsRealFolder(path)) return !PathPresent(path);
  int error = 0;
  const std::string folder = Normal(path).string();
  TXFd fd = OpenFolder(folder, error);
  if (fd.Valid()) RemoveContents(fd.Get(), folder, 0);
  RemoveEmptyFolder(folder, error);
  return !PathPresent(path);
}

bool RemoveLeftoverFile(const std::string& path) {
  if (path.empty() || path.front() != '/' || IsRealFolder(path)) return !PathPresent(path);
  const auto [folder, name] = SplitPathName(Normal(path).string());
  int error = 0;
  TXFd fd = OpenFolder(folder, error);
  if (fd.Valid()) RemoveEntryAt(fd.Get(), name, error);
  return !PathPresent(path);
}
