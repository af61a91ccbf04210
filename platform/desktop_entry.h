// Shortcuts the freedesktop way: ".desktop" files of type Application.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TXDesktopEntry {
  std::string Name;
  std::vector<std::string> Exec;  // the program and its arguments
  std::string Path;               // working folder
  std::string Comment;
  std::string Icon;
};

// The file text of an entry, with the Exec arguments quoted as desktop entries require.
std::string DesktopEntryText(const TXDesktopEntry& entry);
// One Exec argument, quoted when it needs it ('%' doubled).
std::string QuoteExecArgument(std::string_view argument);
// The Exec line of an entry's text ("Desktop Entry" group), unquoted into arguments; empty
// when there is none.
std::vector<std::string> DesktopEntryExec(std::string_view text);
// Writes the entry at `path` (folder must exist), replacing what is there, never through a link.
bool WriteDesktopEntry(const std::string& path, const TXDesktopEntry& entry, int& error);
