// Deleting what an uninstall leaves behind, without ever reaching past the leftovers.
#pragma once

#include <string>

// True for a path the leftover delete refuses: empty, relative, ".", "/", the home folder,
// the XDG base and user folders, and any folder that holds one of them.
bool IsProtectedFolder(const std::string& path);
// True when `path` is a folder itself, not a link to one.
bool IsRealFolder(const std::string& path);
// True when something (a file, a folder or a dangling link) is at `path`, links not followed.
bool PathPresent(const std::string& path);
// Removes the folder and everything in it, never through a link (a link inside is removed
// as a link); errors inside are ignored. Refuses protected folders and links. True when the
// folder is gone afterwards.
bool RemoveLeftoverFolder(const std::string& path);
// Removes a file or a link itself; one that is already gone counts as removed.
bool RemoveLeftoverFile(const std::string& path);
