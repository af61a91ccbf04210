#include "platform/mount_table.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// mountinfo writes space, tab, newline and backslash as three octal digits.
bool IsOctal(char c) { return c >= '0' && c <= '7'; }

std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) &&
        IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::optional<TXMountEntry> ParseLine(const std::string& line) {
  // id parent major:minor root mount-point options [optional fields...] - type source super-options
  std::istringstream in(line);
  std::string id, parent, numbers, root, point, options, word;
  if (!(in >> id >> parent >> numbers >> root >> point >> options)) return std::nullopt;
  while (in >> word && word != "-") {
  }
  if (word != "-") return std::nullopt;
  TXMountEntry e;
  if (!(in >> e.FileSystemType)) return std::nullopt;
  in >> e.Source;  // may be missing
  unsigned major = 0, minor = 0;
  if (std::sscanf(numbers.c_str(), "%u:%u", &major, &minor) != 2) return std::nullopt;
  e.Device = makedev(major, minor);
  e.Root = Unescape(root);
  e.MountPoint = Unescape(point);
  e.FileSystemType = Unescape(e.FileSystemType);
  e.Source = Unescape(e.Source);
  return e;
}

bool UnderFolder(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The canonical form of the nearest existing folder of `path` and its device.
bool NearestExisting(const std::string& path, std::string& canonical, dev_t& device) {
  std::string p = path;
  if (p.empty() || p[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return false;
    p = std::string(cwd) + "/" + p;
  }
  for (int depth = 0; depth < 4096 && !p.empty(); ++depth) {
    struct stat st {};
    char resolved[PATH_MAX];
    // Any failure (missing, not searchable) moves one folder up.
    if (::stat(p.c_str(), &st) == 0 && ::realpath(p.c_str(), resolved) != nullptr) {
      canonical = resolved;
      device = st.st_dev;
      return true;
    }
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return false;
    p = slash == 0 ? "/" : p.substr(0, slash);
  }
  return false;
}

bool IsBlockDeviceNumber(dev_t device) {
  struct stat st {};
  const std::string link = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  return major(device) != 0 && ::stat(link.c_str(), &st) == 0;
}

}  // namespace

std::vector<TXMountEntry> ParseMountInfo(const std::string& text) {
  std::vector<TXMountEntry> table;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (std::optional<TXMountEntry> e = ParseLine(line)) table.push_back(std::move(*e));
  return table;
}

std::vector<TXMountEntry> ReadMountTable() {
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  return ParseMountInfo(text.str());
}

std::optional<TXMountEntry> FindMount(const std::string& path, const std::vector<TXMountEntry>& table) {
  std::string canonical;
  dev_t device = 0;
  if (!NearestExisting(path, canonical, device)) return std::nullopt;
  // The deepest mount point above the path; one on the path's own device wins,
  // since the later of two stacked mounts is the one that is seen.
  const TXMountEntry* best = nullptr;
  for (const TXMountEntry& e : table) {
    if (!UnderFolder(canonical, e.MountPoint)) continue;
    const bool better = best == nullptr || e.MountPoint.size() > best->MountPoint.size() ||
                        (e.MountPoint.size() == best->MountPoint.size() && (e.Device == device || best->Device != device));
    if (better) best = &e;
  }
  if (best != nullptr && best->Device == device) return *best;
  // A device that the mount points do not explain (a bind mount seen from
  // another root, say): the entry with that device.
  for (const TXMountEntry& e : table)
    if (e.Device == device) return e;
  return best != nullptr ? std::optional<TXMountEntry>(*best) : std::nullopt;
}

std::optional<TXMountEntry> FindMount(const std::string& path) { return FindMount(path, ReadMountTable()); }

std::vector<dev_t> BlockDevicesOf(const TXMountEntry& mount) {
  std::vector<dev_t> devices;
  struct stat st {};
  if (!mount.Source.empty() && mount.Source[0] == '/' && ::stat(mount.Source.c_str(), &st) == 0 &&
      S_ISBLK(st.st_mode))
    devices.push_back(st.st_rdev);
  if (IsBlockDeviceNumber(mount.Device) && (devices.empty() || devices[0] != mount.Device))
    devices.push_back(mount.Device);
  return devices;
}
