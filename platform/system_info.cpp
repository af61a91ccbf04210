// System information.
#include "platform/system_info.h"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "platform/special_folders.h"

namespace {

// This marker, without its leading slash, starts the single name of every unmapped folder and is
// what IsUnmappedPath searches for.
constexpr std::string_view kUnmappedMark = "/.no-linux-folder-for-";
constexpr std::size_t kUnmappedNameLength = 256;  // one more than NAME_MAX

std::string Folder(const std::string& path) {
  if (path.empty()) return {};
  return path.back() == '/' ? path : path + "/";
}

}  // namespace

std::string UnmappedFolder(std::string_view macro) {
  std::string name = std::string(kUnmappedMark.substr(1)) + std::string(macro);
  // resize pads with '~' or cuts to exactly 256 bytes; for "win", the 24-byte name gets 232
  // tildes.
  name.resize(kUnmappedNameLength, '~');
  return "/" + name + "/";
}

bool IsUnmappedPath(std::string_view path) {
  // Without case: "<up>" may have run over it.
  std::string lower(path);
  // Only ASCII letters are lowered. The marker itself is all lower case, so it is matched in any
  // case.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower.find(kUnmappedMark.substr(1)) != std::string::npos;
}

std::string ExecutablePath() {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no terminator and fills at most the buffer. A result that fills the buffer may
  // have been cut, so it is treated as unreadable.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::string ComputerName() {
  char name[256] = {};
  // One byte is kept back and the buffer starts zeroed, so the name is always terminated, even
  // when gethostname cuts it.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  // The name is read into a 15-character buffer with its terminator: 14 characters fit.
  const std::string host = name;
  return host.size() < 15 ? host : std::string();
}

std::string UserName() {
  std::vector<char> buffer(16384);
  passwd entry{}, *found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_name == nullptr)
    return {};
  const std::string name = found->pw_name;
  return name.size() < 260 ? name : std::string();
}

TXSystemValues ReadSystemValues() {
  TXSystemValues v;
  // A folder that cannot be determined must not become "" and turn "<desk>x" into a path
  // relative to wherever the program runs.
  const auto orUnmapped = [](std::string folder, std::string_view macro) {
    return folder.empty() ? UnmappedFolder(macro) : folder;
  };
  v.Win = UnmappedFolder("win");
  v.Sys = UnmappedFolder("sys");
  const char* tmp = std::getenv("TMPDIR");
  // A relative or unset $TMPDIR falls back to /tmp, and Folder adds the trailing slash.
  v.Tmp = Folder(tmp != nullptr && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp"));
  v.Pf = "/opt/";
  // Order matters here: MyDoc is read first because Home, AppData, MyMusic and MyPictures fall
  // back to it, and Wpf is built from the settled Home.
  v.MyDoc = orUnmapped(Folder(XdgUserDir("DOCUMENTS")), "mydoc");
  const std::string home = Folder(HomeFolder());
  // When MyDoc is itself unmapped, Home and therefore Wpf end up under the unmapped path too.
  v.Home = home.empty() ? v.MyDoc : home;
  v.Wpf = v.Home + "Programs/";
  v.Desk = orUnmapped(Folder(XdgUserDir("DESKTOP")), "desk");
  const std::string data = Folder(XdgDataHome());
  v.AppData = data.empty() ? v.MyDoc : data;
  const std::string music = Folder(XdgUserDir("MUSIC"));
  v.MyMusic = music.empty() ? v.MyDoc + "My Music/" : music;
  const std::string pictures = Folder(XdgUserDir("PICTURES"));
  v.MyPictures = pictures.empty() ? v.MyDoc + "My Pictures/" : pictures;
  v.Com = ComputerName();
  v.User = UserName();
  return v;
}
