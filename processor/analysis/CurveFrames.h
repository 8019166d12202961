// Durations in milliseconds as whole frames of a peak or curve set, and the saturating
// conversion to int32 they and the note times use.
#pragma once

#include <cstdint>
#include <limits>

#include "maths/Rounding.h"

namespace kalderin {

// A double made into an int32, saturating (and 0 for NaN) so bad input cannot overflow.
inline int32_t toInt32(double v) {
    if (!(v == v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// Frames (of `step` samples at 22050 Hz) in a duration of `ms` milliseconds.
inline int32_t framesForMs(double ms, double step) { return toInt32(nearest(ms * 22050.0 / (step * 1000.0))); }

}  // namespace kalderin
