// Block devices opened read-only for raw reading.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/raw_device.h"

// Opens `path` read-only; the device is never opened for writing. Null with
// `error` set to an errno on failure (ENOTBLK when the path is no block device).
std::unique_ptr<TXRawDevice> OpenBlockDevice(const std::string& path, int& error);

// A read-only descriptor of `path` the caller owns, asking the fallback below when this
// process may not open it; -1 with `error` set (the permission's errno when both failed).
// `handed` tells whether the descriptor came from the fallback.
int OpenDeviceDescriptor(const std::string& path, int& error, bool* handed = nullptr);

// Asks someone else for a read-only descriptor of `path` when this process may not open
// it (a desktop's disk service); a descriptor this process then owns, or -1 with `error`.
using TXDeviceOpenFallback = std::function<int(const std::string& path, int& error)>;
// Installed once by a program at start-up, before any device is opened; empty removes it.
void SetDeviceOpenFallback(TXDeviceOpenFallback fallback);
