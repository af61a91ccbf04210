// Request ids of a window's system commands; an observer may refuse each.
#pragma once

#include <cstdint>

inline constexpr int32_t reqClose = -21;
inline constexpr int32_t reqMove = -22;
inline constexpr int32_t reqSize = -23;
inline constexpr int32_t reqMaximize = -24;
inline constexpr int32_t reqMinimize = -25;
