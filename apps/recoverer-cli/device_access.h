// Drives this user may not open are asked of the desktop's disk service (UDisks2).
#pragma once

#include <string>

// Installs the fallback; once, at start-up, before any drive is opened.
void InstallDeviceAccess();

// For a drive that could not be opened for want of permission: why the disk service
// did not help and what to do instead, as one sentence.
std::string DeviceAccessAdvice();
