// The drive page's size arithmetic: predefined sizes and the custom size the user types.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct TXPredefinedSize {
  const char* Caption;
  int64_t Mebibytes;
};

inline constexpr std::array<TXPredefinedSize, 18> kPredefinedSizes{{
    {"8 MB", 8},        {"16 MB", 16},       {"32 MB", 32},       {"64 MB", 64},       {"128 MB", 128},
    {"256 MB", 256},    {"512 MB", 512},     {"650 MB", 650},     {"700 MB", 700},     {"1 GB", 1024},
    {"2 GB", 2048},     {"4 GB", 4096},      {"4.7 GB", 4813},    {"8 GB", 8192},      {"16 GB", 16384},
    {"32 GB", 32768},   {"64 GB", 65536},    {"128 GB", 131072},
}};

// The largest custom size accepted: 16 TiB, far beyond any card.
inline constexpr int64_t kMaxCustomSizeBytes = int64_t{1} << 44;

// Bytes of predefined entry `index`; 0 outside the list.
int64_t PredefinedSizeBytes(int index);
// The custom size `text` (a decimal number, "." or "," as the decimal sign) rounded to a
// whole number, halves to even, in GiB when `gigabytes` else MiB; nullopt for text that is
// not a number, not finite, not positive, or larger than kMaxCustomSizeBytes.
std::optional<int64_t> CustomSizeBytes(const std::string& text, bool gigabytes);
// A size as the edit shows it: bytes in GiB with two decimals.
std::string GigabytesText(int64_t bytes);
