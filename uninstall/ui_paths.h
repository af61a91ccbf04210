// What paths and name patterns an item may act on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The code of a path an item refuses to act on, with the path as the record's text.
inline constexpr int32_t errUIUnsafePath = 21;

// The path without repeated or trailing "/" when an item may act on it; empty (and error
// 21 recorded) when it is empty, relative, has "." or ".." parts, passes through an
// unmapped folder, or is the root or the home folder.
std::string CheckedItemPath(const std::string& path);
// The patterns of a filter list: separated by ";", blanks around them dropped, empty ones
// left out.
std::vector<std::string> SplitFilter(std::string_view filter);
// Whether `name` matches a wildcard pattern ("*", "?"), ASCII letters compared without
// case; "*.*" matches every name.
bool MatchesPattern(std::string_view name, std::string_view pattern);
// The extension of a name or pattern ("." and what follows the last one), or empty.
std::string ExtensionOf(std::string_view name);
// The name with its extension replaced by `extension`.
std::string ChangeExtension(std::string_view name, std::string_view extension);
// ASCII letters folded to lower case.
std::string LowerAscii(std::string_view text);
