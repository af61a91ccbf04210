// What to tell about a drive this user may not open.
#pragma once

#include <string>

// For a drive that could not be opened for want of permission: why the disk service
// did not help and what to do instead, as one sentence.
std::string DeviceAccessAdvice();
