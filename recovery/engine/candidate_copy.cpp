/*
 * Copies a file's bytes from its physical extents into a carve job and records in Readable where
 * the card stopped giving bytes. Buffered streams are copied window by window straight from loaded
 * memory; other streams are read through a block stream over the extents.
 */
#include "recovery/engine/candidate_copy.h"

#include <algorithm>
#include <cstring>

#include "core/streams/error_record.h"
#include "recovery/disk/block_stream.h"
#include "recovery/disk/buf_stream.h"

namespace {

// Reads until Readable bytes are in or a read gives nothing. An error that CheckError lets through
// ends the copy, and Readable becomes the count copied.
void CopyThroughBlocks(TXStream& stream, const TXBlocks& extents, int64_t from, TXCarveJob& job) {
  TXBlockStream file(stream, extents);
  file.Seek(from, TXSeekOrigin::Beginning);
  int64_t at = 0;
  try {
    while (at < job.Readable) {
      const int64_t got = file.Read(job.Bytes.data() + at, job.Readable - at);
      if (got <= 0) break;
      at += got;
    }
  } catch (const EXError&) {
    CheckError();
  }
  job.Readable = at;
}

}  // namespace

void CopyFileBytes(TXStream& stream, const TXBlocks& extents, int64_t from, TXCarveJob& job) {
  const int64_t length = extents.Total() - from;
  // Bytes past a failure stay zero, while Readable caps what a decoder may read.
  job.Bytes.assign(static_cast<size_t>(length), 0);
  job.Readable = length;
  auto* buffered = dynamic_cast<TXCustomBufStream*>(&stream);
  if (buffered == nullptr) {
    CopyThroughBlocks(stream, extents, from, job);
    return;
  }
  int64_t logical = 0;  // of the extent's first byte in the file
  for (const TXBlock& b : extents) {
    // An extent wholly before from gets a skip beyond its length, so its inner loop does not run.
    const int64_t skip = std::max<int64_t>(0, from - logical);
    for (int64_t p = b.Start + skip; p < b.End();) {
      std::span<const uint8_t> bytes = buffered->LoadedAt(p);
      if (bytes.empty()) {
        try {
          bytes = buffered->WindowAt(p);
        } catch (const EXError&) {
          // The window is loaded as zeros now; only a fatal code goes further.
          CheckError();
          bytes = buffered->LoadedAt(p);
        }
      }
      // This is the offset in the job. With from 1000, an extent at logical 800 and p 300 bytes
      // into it, the offset is 100.
      const int64_t at = logical + (p - b.Start) - from;
      if (bytes.empty()) {
        job.Readable = std::min(job.Readable, at);
        return;
      }
      const int64_t n = std::min<int64_t>(static_cast<int64_t>(bytes.size()), b.End() - p);
      std::memcpy(job.Bytes.data() + at, bytes.data(), static_cast<size_t>(n));
      const int64_t bad = buffered->UnreadableInWindow(p, n);
      // Readable is only ever lowered. With n 4096 and bad 512, it is capped at at + 3584.
      if (bad > 0) job.Readable = std::min(job.Readable, at + n - bad);
      p += n;
    }
    logical += b.Length;
  }
}
