// CRC-32 (IEEE 802.3, the same function as zlib's crc32) over bytes and stream ranges.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

class TXStream;

// The CRC-32 of `bytes`, continuing from `crc` (0 to start).
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

// The CRC-32 of the next `count` bytes of `source`, read in 64 KiB chunks;
// nullopt when the stream ends or fails before `count` bytes.
std::optional<uint32_t> Crc32OfStream(TXStream& source, int64_t count);
