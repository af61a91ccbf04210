// The user's special folders.
#include "platform/special_folders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

// Trailing slashes are dropped but a lone "/" is kept, so "/home/u//" becomes "/home/u" and "/"
// stays the root.
std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A relative or unset variable counts as unset, so callers fall back to their defaults.
std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? Trimmed(value) : std::string();
}

}  // namespace

std::string HomeFolder() {
  if (std::string home = AbsoluteEnv("HOME"); !home.empty()) return home;
  // getpwuid_r works in this caller-owned buffer. A failed lookup, a missing entry or a relative
  // pw_dir all end in the empty string.
  std::vector<char> buffer(16384);
  passwd entry{}, *found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return Trimmed(found->pw_dir);
  return {};
}

std::string XdgConfigHome() {
  if (std::string v = AbsoluteEnv("XDG_CONFIG_HOME"); !v.empty()) return v;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.config";
}

std::string XdgDataHome() {
  if (std::string v = AbsoluteEnv("XDG_DATA_HOME"); !v.empty()) return v;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.local/share";
}

std::string ParseUserDirs(const std::string& text, const std::string& name,
                          const std::string& home) {
  const std::string key = "XDG_" + name + "_DIR=";
  std::istringstream lines(text);
  std::string line, found;
  while (std::getline(lines, line)) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    // Leading blanks are skipped and comment lines dropped. The key includes "=", so a search for
    // "XDG_DOCUMENTS_DIR=" does not match a line starting "XDG_DOCUMENTS_DIR2=".
    if (line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    // Only a value wholly in double quotes is taken, and that only after trailing blanks and a CR
    // are cut.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    std::string path;
    // Inside the quotes a backslash makes the next character literal, so "a\"b" yields a"b. A
    // backslash right before the closing quote is kept as it is.
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
      if (value[i] == '\\' && i + 2 < value.size()) ++i;
      path += value[i];
    }
    // The file allows only "$HOME/…" and absolute paths.
    if (path == "$HOME" || path.rfind("$HOME/", 0) == 0) {
      if (home.empty()) continue;
      // substr(5) drops "$HOME" and keeps the rest, so "$HOME/Music" with home "/home/u" gives
      // "/home/u/Music".
      path = home + path.substr(5);
    } else if (path.empty() || path.front() != '/') {
      continue;
    }
    found = Trimmed(path);  // the last entry wins, as in the shell
  }
  return found;
}

std::string XdgUserDir(const std::string& name) {
  const std::string home = HomeFolder();
  const std::string config = XdgConfigHome();
  if (!config.empty()) {
    std::ifstream file(config + "/user-dirs.dirs");
    if (file) {
      std::stringstream text;
      text << file.rdbuf();
      // A missing entry, a malformed one or an unreadable file all fall through to the defaults
      // below.
      if (std::string dir = ParseUserDirs(text.str(), name, home); !dir.empty()) return dir;
    }
  }
  if (home.empty()) return {};
  return name == "DESKTOP" ? home + "/Desktop" : home;
}
