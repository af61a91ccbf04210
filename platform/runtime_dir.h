// The per-user runtime folder that holds lock files and message-window sockets.
#pragma once

#include <string>

// "$XDG_RUNTIME_DIR/brindle/", or "/tmp/brindle-<uid>/" when the variable is unset, not
// absolute or not a usable folder. Created with mode 0700 when missing; an existing one
// must be a real folder owned by this user (its mode is narrowed to 0700). Empty when no
// safe folder can be had. Ends with "/".
std::string BrindleRuntimeFolder();
// The same check for a given folder (tests and the fallback use it): creates `folder`
// with mode 0700 when missing; false when it is not a folder of ours or cannot be made.
bool EnsurePrivateFolder(const std::string& folder);
