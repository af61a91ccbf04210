// Key paths of the registry interface.
#include "core/settings/registry.h"

// Skips the empty parts between backslashes, so "\A\\B\" gives {"A", "B"}; looping while start
// equals the size keeps a last name with no trailing backslash.
std::vector<std::string> SplitRegistryKey(std::string_view key) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find('\\', start);
    if (end == std::string_view::npos) end = key.size();
    if (end > start) names.emplace_back(key.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// Every name gets a trailing backslash; when both inputs hold no names, the result is empty.
std::string JoinRegistryKey(std::string_view key, std::string_view sub) {
  std::string path;
  for (const std::string& name : SplitRegistryKey(key)) path += name + "\\";
  for (const std::string& name : SplitRegistryKey(sub)) path += name + "\\";
  return path;
}
