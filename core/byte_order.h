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
