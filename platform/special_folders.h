// The user's special folders the XDG way.
#pragma once

#include <string>

// The user's home folder: $HOME when absolute, else the password database's entry; no
// trailing "/". Empty when neither is known.
std::string HomeFolder();
// $XDG_CONFIG_HOME when absolute, else "<home>/.config"; no trailing "/".
std::string XdgConfigHome();
// $XDG_DATA_HOME when absolute, else "<home>/.local/share"; no trailing "/".
std::string XdgDataHome();
// What `xdg-user-dir NAME` answers ("DESKTOP", "DOCUMENTS", "MUSIC", "PICTURES", …): the
// XDG_<NAME>_DIR entry of "$XDG_CONFIG_HOME/user-dirs.dirs" ("$HOME/…" or an absolute
// path), else "<home>/Desktop" for DESKTOP and the home folder for the others. No
// trailing "/".
std::string XdgUserDir(const std::string& name);
// The XDG_<NAME>_DIR entry of the user-dirs file text, expanded against `home`; empty when
// absent or not of an allowed form.
std::string ParseUserDirs(const std::string& text, const std::string& name, const std::string& home);
