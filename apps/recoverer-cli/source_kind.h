// What a SOURCE argument names: a block device, a card image file, or neither.
#pragma once

#include <string>

bool IsBlockDevice(const std::string& path);
// False, with a message, for anything that exists and is neither a regular
// file nor a block device: opening a pipe would wait for a writer.
bool CheckSourceKind(const std::string& source);
