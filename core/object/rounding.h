// Integer division rounded to the nearest integer, halves to the even neighbour.
#pragma once

#include <cstdint>

// round(num / den) for num >= 0 and den > 0.
constexpr int64_t RoundDiv(int64_t num, int64_t den) {
  const int64_t q = num / den;
  const int64_t twice = 2 * (num % den);
  if (twice > den || (twice == den && (q & 1) != 0)) return q + 1;
  return q;
}
