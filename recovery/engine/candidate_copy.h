// Copying a file's bytes off the card for a decoder on another thread.
#pragma once

#include <cstdint>

#include "core/streams/stream.h"
#include "recovery/disk/blocks.h"
#include "recovery/engine/carve_pool.h"

// Copies the bytes of the file whose physical extents in `stream` are
// `extents`, from logical `from` to its end, into `job`. The job's Readable
// marks the first byte the card could not give, wherever the window that
// failed was first loaded, so a decode of the copy fails exactly where one
// from the card would. Only a fatal error code raises.
void CopyFileBytes(TXStream& stream, const TXBlocks& extents, int64_t from, TXCarveJob& job);
