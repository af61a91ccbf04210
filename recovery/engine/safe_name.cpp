/*
 * Turns names found on a card into single names and relative folder paths that cannot reach
 * outside the restore folder. SafeName cleans one component, SubFolder appends one component under
 * a length cap, and SafeFolder splits a path on "/" and builds it up through SubFolder.
 */
#include "recovery/engine/safe_name.h"

#include <algorithm>

namespace {

// The longest prefix of `text` of at most `bytes` bytes that does not end
// inside a UTF-8 sequence.
std::string_view CutAt(std::string_view text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string SafeName(std::string_view name) {
  if (name.empty()) return "_";
  if (name == ".") return "_";
  if (name == "..") return "__";
  std::string out(name);
  std::replace(out.begin(), out.end(), '/', '_');
  std::replace(out.begin(), out.end(), '\0', '_');
  if (out.size() <= kMaxSafeNameBytes) return out;
  constexpr size_t kKeptExtension = 16;
  const size_t dot = out.rfind('.');
  // The extension is kept only when it is at most 16 bytes with its dot: a 300-byte name ending in
  // ".jpeg" keeps 235 bytes of stem plus ".jpeg".
  const std::string ext = dot != std::string::npos && out.size() - dot <= kKeptExtension ? out.substr(dot) : "";
  return std::string(CutAt(std::string_view(out).substr(0, out.size() - ext.size()), kMaxSafeNameBytes - ext.size())) +
         ext;
}

std::string SafeFolder(std::string_view folder) {
  std::string out;
  while (!folder.empty()) {
    const size_t slash = folder.find('/');
    const std::string_view part = folder.substr(0, slash);
    folder = slash == std::string_view::npos ? std::string_view() : folder.substr(slash + 1);
    if (part.empty() || part == "." || part == "..") continue;
    const std::string next = SubFolder(out, part);
    // SubFolder returns `out` unchanged once the cap is reached, which ends the loop and drops the
    // deeper components.
    if (next == out) break;
    out = next;
  }
  return out;
}

std::string SubFolder(const std::string& folder, std::string_view name) {
  const std::string safe = SafeName(name);
  if (folder.empty()) return safe;
  // The 1 is the "/" that joins the two.
  if (folder.size() + 1 + safe.size() > kMaxSafeFolderBytes) return folder;
  return folder + "/" + safe;
}
