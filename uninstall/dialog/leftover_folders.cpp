// Deleting leftover folders and files.
#include "uninstall/dialog/leftover_folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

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

// Removes what is inside the open walk; a sub-folder is entered only when it is a folder
// itself, so links are removed, never followed.
void RemoveContents(const fs::path& folder, int depth) {
  std::error_code ec;
  if (depth > 256) return;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  for (const fs::path& entry : entries) {
    const fs::file_status st = fs::symlink_status(entry, ec);
    if (!ec && st.type() == fs::file_type::directory) RemoveContents(entry, depth + 1);
    fs::remove(entry, ec);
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
  RemoveContents(path, 0);
  std::error_code ec;
  fs::remove(path, ec);
  return !PathPresent(path);
}

bool RemoveLeftoverFile(const std::string& path) {
  if (path.empty() || path.front() != '/' || IsRealFolder(path)) return !PathPresent(path);
  std::error_code ec;
  fs::remove(path, ec);
  return !PathPresent(path);
}
