// Block devices opened read-only for raw reading.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/raw_device.h"

// Opens `path` read-only; the device is never opened for writing. Null with
// `error` set to an errno on failure (ENOTBLK when the path is no block device).
std::unique_ptr<TXRawDevice> OpenBlockDevice(const std::string& path, int& error);

// Asks someone else for a read-only descriptor of `path` when this process may not open
// it (a desktop's disk service); a descriptor this process then owns, or -1 with `error`.
using TXDeviceOpenFallback = std::function<int(const std::string& path, int& error)>;
// Installed once by a program at start-up, before any device is opened; empty removes it.
void SetDeviceOpenFallback(TXDeviceOpenFallback fallback);
