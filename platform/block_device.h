// Block devices opened read-only for raw reading.
#pragma once

#include <memory>
#include <string>

#include "platform/raw_device.h"

// Opens `path` read-only; the device is never opened for writing. Null with
// `error` set to an errno on failure (ENOTBLK when the path is no block device).
std::unique_ptr<TXRawDevice> OpenBlockDevice(const std::string& path, int& error);
