// The moment a photo was taken, from its EXIF DateTimeOriginal.
#pragma once

#include <cstdint>
#include <span>

#include "core/object/date_time.h"

// The DateTimeOriginal of a JPEG (EXIF in its APP1 segment) or a TIFF-based
// raw file, from the file's first bytes; zero when there is none or it is
// malformed. Every offset is checked against `head`.
TXDateTime ExifDateTimeOriginal(std::span<const uint8_t> head);
