// System information: what each Windows path macro means on Linux, and the program file.
//
// | Macro          | Windows value                     | Value here                                  |
// |----------------|-----------------------------------|---------------------------------------------|
// | "<win>"        | the Windows folder                | none: the unmapped path below               |
// | "<sys>"        | the Windows system folder         | none: the unmapped path below               |
// | "<tmp>"        | the user's temporary folder       | $TMPDIR when absolute, else "/tmp/"         |
// | "<pf>"         | Program Files                     | "/opt/" (add-on programs, one folder per    |
// |                |                                   | maker, as Program Files holds them)         |
// | "<wpf>"        | "<home>" + "Programs\"            | "<home>" + "Programs/"                      |
// | "<home>"       | %HOMEDRIVE%%HOMEPATH%             | $HOME (or the password entry); else "<mydoc>"|
// | "<desk>"       | the desktop folder                | `xdg-user-dir DESKTOP`                      |
// | "<appdata>"    | %APPDATA%                         | $XDG_DATA_HOME (~/.local/share); else       |
// |                |                                   | "<mydoc>"                                   |
// | "<mydoc>"      | the documents folder              | `xdg-user-dir DOCUMENTS`                    |
// | "<mymusic>"    | the music folder                  | `xdg-user-dir MUSIC`; else "<mydoc>My Music/"|
// | "<mypictures>" | the pictures folder               | `xdg-user-dir PICTURES`; else               |
// |                |                                   | "<mydoc>My Pictures/"                       |
// | "<com>"        | the computer name (15-char buffer)| the host name; empty when longer than 14    |
// | "<user>"       | the user name                     | the login name of the effective user        |
// | "<exe>"        | the program's folder              | the folder of /proc/self/exe                |
// | "<exen>"       | the program file                  | /proc/self/exe                              |
// | "<data>"       | DataFolder                        | DataFolder (empty)                          |
// | "<short>" step | the 8.3 form of an existing path  | the path itself when it exists (Linux has no|
// |                |                                   | short names), else empty                    |
//
// Folder values end with "/". `xdg-user-dir NAME` is the user-dirs.dirs entry, else
// ~/Desktop for DESKTOP and the home folder for the others (platform/special_folders.h).
// A folder with no Linux meaning, or one that cannot be determined, is the unmapped path:
// "/" + a 256-byte name + "/". No Linux file system allows a name longer than 255 bytes, so
// the kernel refuses every path through it (ENAMETOOLONG) and an uninstall item built on
// "<win>" or "<sys>" can never reach a real file. Whoever rewrites paths must not collapse
// ".." lexically across it; IsUnmappedPath tells such paths apart.
#pragma once

#include <string>
#include <string_view>

#include "core/app/tarn_system.h"

// The values of the table above, read now.
TXSystemValues ReadSystemValues();
// The unmapped folder value for `macro` (e.g. "win"), ending in "/".
std::string UnmappedFolder(std::string_view macro);
// True when `path` passes through an unmapped folder (in any case).
bool IsUnmappedPath(std::string_view path);
// The full path of the running program file; empty when it cannot be read.
std::string ExecutablePath();
// The host name; empty when it cannot be read or does not fit a 15-character buffer with
// its terminator (more than 14 characters).
std::string ComputerName();
// The effective user's login name; empty when it cannot be read.
std::string UserName();
