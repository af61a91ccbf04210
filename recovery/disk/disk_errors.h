// Error codes the sector sources record.
#pragma once

#include <cstdint>

inline constexpr int32_t errOpenFailed = 4;         // another system reason; with the errno
inline constexpr int32_t errAccessDenied = 10;      // a volume open was refused
inline constexpr int32_t errDeviceMissing = 11;     // no device, no medium, or the device has gone
inline constexpr int32_t errSeekFailed = 13;
inline constexpr int32_t errFileNotFound = 31;      // image file does not exist
inline constexpr int32_t errFileAccessDenied = 33;  // image file cannot be opened
inline constexpr int32_t errReadPastEnd = 39;       // a read at or past the end of a source
inline constexpr int32_t errReadFailed = 44;        // a window could not be read
