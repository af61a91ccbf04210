// Names from a card made safe to create below a restore folder.
#pragma once

#include <string>
#include <string_view>

// Longest name SafeName gives, in bytes: below the 255 a folder entry can
// hold, with room for the number a free name adds.
inline constexpr size_t kMaxSafeNameBytes = 240;
// Longest folder path SafeFolder gives, in bytes; deeper folders stay in the
// deepest one that fits.
inline constexpr size_t kMaxSafeFolderBytes = 1024;

// `name` as one name inside a folder: "/" and NUL become "_", "." and ".."
// become "_" and "__", an empty name "_", and a name too long is cut at a
// character boundary, keeping a short extension.
std::string SafeName(std::string_view name);

// A relative folder path of safe names joined by "/": empty, "." and ".."
// components are dropped (so no absolute path and no way up survive), the
// rest made safe, and the whole cut to kMaxSafeFolderBytes at a component.
std::string SafeFolder(std::string_view folder);

// `folder` + "/" + SafeName(name), or SafeName(name) for the root; a folder
// that would grow past kMaxSafeFolderBytes stays as it is.
std::string SubFolder(const std::string& folder, std::string_view name);
