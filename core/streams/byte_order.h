// Little-endian reads and writes of fixed-width integers in byte spans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The value of `sizeof(T)` bytes at `at`, least significant first.
template <class T>
T GetLE(std::span<const uint8_t> bytes, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t{bytes[at + i]} << (8 * i);
  return static_cast<T>(v);
}

// Stores `value` in `sizeof(T)` bytes at `at`, least significant first.
template <class T>
void PutLE(std::span<uint8_t> bytes, size_t at, T value) {
  const auto v = static_cast<uint64_t>(value);
  for (size_t i = 0; i < sizeof(T); ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The same for fixed-size records held as raw bytes.
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
