// Byte reads at offsets of any stream, with the failure handling carving needs:
// an unreadable area reads as zeros and only a fatal code stops the caller.
#pragma once

#include <cstdint>

#include "core/streams/stream.h"

// False at or past the end; otherwise the byte (0 when it could not be read).
bool ReadByteAt(TXStream& stream, int64_t offset, uint8_t& value);
// Same at the current position.
bool ReadByteHere(TXStream& stream, uint8_t& value);
// False when `offset` is at or past the end; otherwise `count` bytes, with zeros
// for whatever could not be read.
bool ReadBytesAt(TXStream& stream, int64_t offset, void* buffer, int64_t count);
// False when fewer than `count` bytes remain; otherwise as ReadBytesAt.
bool ReadBytesHere(TXStream& stream, void* buffer, int64_t count);
// False at or past the end; true when the seek landed on `offset`.
bool SeekTo(TXStream& stream, int64_t offset);
