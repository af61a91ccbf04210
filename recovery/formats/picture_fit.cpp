/*
 * Scales picture sizes down into a box with integer rounding, halves to even.
 */
#include "recovery/formats/picture_fit.h"

#include <algorithm>

int64_t RoundedQuotient(int64_t num, int64_t den) {
  const int64_t q = num / den;
  const int64_t r2 = 2 * (num % den);
  // Halves round to even. 5/2: q = 2 is even, so 2. 7/2: q = 3 is odd, so 4.
  if (r2 > den || (r2 == den && q % 2 != 0)) return q + 1;
  return q;
}

TXSize FitInto(TXSize picture, TXSize box) {
  if (picture.Width <= 0 || picture.Height <= 0) return {0, 0};
  if (picture.Width <= box.Width && picture.Height <= box.Height) return picture;
  const int64_t w = picture.Width;
  const int64_t h = picture.Height;
  // For 4000 x 3000 into 72 x 72, the height is 3000 * 72 / 4000 = 54, giving 72 x 54. For 3000 x
  // 4000 that height would be 96, which is above 72, so the width becomes 54, giving 54 x 72.
  TXSize fitted{box.Width, static_cast<int32_t>(RoundedQuotient(h * box.Width, w))};
  if (fitted.Height > box.Height)
    fitted = {static_cast<int32_t>(RoundedQuotient(w * box.Height, h)), box.Height};
  // A sliver of a picture still shows as one pixel rather than nothing.
  fitted.Width = std::max(fitted.Width, 1);
  fitted.Height = std::max(fitted.Height, 1);
  return fitted;
}
