// What paths and name patterns an item may act on.
#include "uninstall/ui_paths.h"

#include "core/streams/error_record.h"
#include "platform/special_folders.h"
#include "platform/system_info.h"

std::string CheckedItemPath(const std::string& path) {
  const auto refuse = [&path] {
    SetError(errUIUnsafePath, 0, path);
    return std::string();
  };
  if (path.empty() || path.front() != '/' || IsUnmappedPath(path)) return refuse();
  std::string out;
  size_t at = 0;
  while (at < path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string_view part(path.data() + at, slash - at);
    at = slash + 1;
    // Empty parts come from repeated or trailing slashes and are dropped, so "/a//b/" becomes
    // "/a/b".
    if (part.empty()) continue;
    if (part == "." || part == "..") return refuse();
    out += "/";
    out += part;
  }
  // Nothing was kept only when the path was all slashes, that is, the root.
  if (out.empty()) return refuse();
  // Trailing slashes are trimmed from the home folder so that it compares equal to the normalized
  // path.
  std::string home = HomeFolder();
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (!home.empty() && out == home) return refuse();
  return out;
}

std::vector<std::string> SplitFilter(std::string_view filter) {
  std::vector<std::string> out;
  size_t at = 0;
  // The "<=" reads the part after the last ";", and the loop ends once "at" steps past the end, so
  // "a; b;" gives "a" and "b".
  while (at <= filter.size()) {
    size_t semi = filter.find(';', at);
    if (semi == std::string_view::npos) semi = filter.size();
    std::string_view p = filter.substr(at, semi - at);
    while (!p.empty() && (p.front() == ' ' || p.front() == '\t')) p.remove_prefix(1);
    while (!p.empty() && (p.back() == ' ' || p.back() == '\t')) p.remove_suffix(1);
    if (!p.empty()) out.emplace_back(p);
    at = semi + 1;
  }
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  if (pattern == "*.*") pattern = "*";
  const std::string n = LowerAscii(name), p = LowerAscii(pattern);
  // Iterative matcher with one backtrack point: linear in practice, never recursive.
  size_t ni = 0, pi = 0, star = std::string::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++ni;
      ++pi;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

std::string ExtensionOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  // A dot before the last slash belongs to a folder, so "/a.b/c" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return std::string(name.substr(dot));
}

std::string ChangeExtension(std::string_view name, std::string_view extension) {
  const std::string ext = ExtensionOf(name);
  // "x.txt" with ".bak" gives "x.bak". A name without an extension has the new one appended.
  return std::string(name.substr(0, name.size() - ext.size())) + std::string(extension);
}
