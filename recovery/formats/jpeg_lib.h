// What the decoders built on libjpeg share: which warnings are harmless, and
// what a picture's coefficients take.
#pragma once

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdint>

// Warnings about a file's metadata, not its data: a decode goes on past them.
bool IsHarmlessJpegWarning(int messageCode);

// The memory the picture whose header `info` read keeps at once (all its
// coefficients, with libjpeg's overhead) when it is progressive or read as a
// buffered image; 0 for a baseline picture, which needs only row buffers.
int64_t JpegCoefficientMemory(const jpeg_decompress_struct& info);
