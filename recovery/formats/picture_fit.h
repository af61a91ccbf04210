// Fitting a picture into a box without enlarging it.
#pragma once

#include <cstdint>

#include "recovery/formats/picture.h"

// num / den rounded to the nearest integer, halves to even; den > 0, num >= 0.
int64_t RoundedQuotient(int64_t num, int64_t den);

// The size `picture` is shown at in `box`: kept when it fits; otherwise as wide
// as the box with the proportional height, or, when that is too high, as high as
// the box with the proportional width. Never below 1 x 1 for a non-empty picture.
TXSize FitInto(TXSize picture, TXSize box);
