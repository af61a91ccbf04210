// The shell's special-folder numbers, mapped to the XDG folders.
//
// | Number                                   | Folder here                              |
// |------------------------------------------|------------------------------------------|
// | 0, 0x10, 0x19 desktop (user, all users)  | `xdg-user-dir DESKTOP`                   |
// | 2, 0x0B, 0x16, 0x17 programs, start menu | $XDG_DATA_HOME/applications              |
// | 7, 0x18 start-up (user, all users)       | $XDG_CONFIG_HOME/autostart               |
// | 5 documents, 0x0D music, 0x27 pictures,  | `xdg-user-dir` DOCUMENTS, MUSIC,         |
// | 0x0E videos, 0x15 templates              | PICTURES, VIDEOS, TEMPLATES              |
// | 0x1A, 0x1C, 0x23 application data        | $XDG_DATA_HOME                           |
// | 0x28 profile                             | the home folder                          |
//
// The all-users numbers map to the user's own folders: a user's uninstall log cannot
// reach system folders. Every other number is the unmapped path (platform/system_info.h).
#pragma once

#include <cstdint>
#include <string>

// The folder of `folderId`, ending in "/"; created when `create` is set and it is missing.
std::string SpecialFolderPath(int32_t folderId, bool create);
