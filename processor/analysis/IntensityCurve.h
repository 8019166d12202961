// Onset strength per 2 ms hop, made by the beat tracker and read by bar detection.
#pragma once

#include <vector>

namespace kalderin {

class IntensityCurve {
public:
    virtual ~IntensityCurve() = default;
    std::vector<float> values;  // value m belongs to the analysed start + m * step
    double step = 1.0;          // hop in samples at 22050 Hz
};

}  // namespace kalderin
