// Rounding to the nearest whole number, halves upward: floor(v + 0.5).
#pragma once

#include <cmath>
#include <cstdint>

namespace kalderin {

inline double nearest(double v) { return std::floor(v + 0.5); }

// The same as a sample or hop index.
inline int64_t nearestInt64(double v) { return static_cast<int64_t>(nearest(v)); }

}  // namespace kalderin
