/*
 * Computes CRC-32 values with zlib's crc32, either over a span in memory or over the next bytes of
 * a TXStream. Crc32OfStream reads through a buffer and feeds each chunk to Crc32, passing the
 * running value along, so the result equals a single pass over all the bytes.
 */
#include "core/streams/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "core/streams/stream.h"

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  // zlib takes uInt lengths; feed large spans in pieces.
  while (!bytes.empty()) {
    // Each piece is at most 1 GiB, which fits in uInt; a 3 GiB span takes three calls.
    const size_t n = std::min<size_t>(bytes.size(), 1u << 30);
    crc = static_cast<uint32_t>(::crc32(crc, bytes.data(), static_cast<uInt>(n)));
    bytes = bytes.subspan(n);
  }
  return crc;
}

std::optional<uint32_t> Crc32OfStream(TXStream& source, int64_t count) {
  if (count < 0) return std::nullopt;
  // The buffer is at most 64 KiB and never larger than count; a count of 0 gives an empty buffer,
  // no reads and a CRC of 0.
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min<int64_t>(count, 64 * 1024)));
  uint32_t crc = 0;
  while (count > 0) {
    const int64_t want = std::min<int64_t>(count, static_cast<int64_t>(chunk.size()));
    const int64_t got = source.Read(chunk.data(), want);
    // A stream that ends early fails rather than returning the CRC of fewer bytes than asked.
    if (got <= 0) return std::nullopt;
    crc = Crc32(std::span(chunk.data(), static_cast<size_t>(got)), crc);
    count -= got;
  }
  return crc;
}
