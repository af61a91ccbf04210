// A small 32-bit picture: what thumbnails and previews are kept in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A width and a height in pixels.
struct TXSize {
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const TXSize&, const TXSize&) = default;
};

// Pixels row by row, top to bottom, each 0xAARRGGBB (alpha always 0xFF).
struct TXPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;

  bool Empty() const { return Width <= 0 || Height <= 0; }
  void Clear() {
    Width = 0;
    Height = 0;
    Pixels.clear();
  }
  uint32_t At(int32_t x, int32_t y) const {
    return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
  }
};

inline constexpr uint32_t PackPixel(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | uint32_t{b};
}
inline constexpr uint8_t RedOf(uint32_t p) { return static_cast<uint8_t>(p >> 16); }
inline constexpr uint8_t GreenOf(uint32_t p) { return static_cast<uint8_t>(p >> 8); }
inline constexpr uint8_t BlueOf(uint32_t p) { return static_cast<uint8_t>(p); }
