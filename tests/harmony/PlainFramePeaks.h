// Plain forms of the grid-frame peak steps, written straight from their
// definitions: the engine's faster forms must give exactly the same values.
#pragma once

#include <cstdint>
#include <vector>

#include "harmony/FramePeaks.h"

namespace plainforms {

// The median background with each anchor's window copied and sorted.
std::vector<double> medianBackground(const std::vector<double>& magnitudes);

// The peaks, each candidate checked against every bin within a quarter tone.
std::vector<kalderin::FramePeak> framePeaks(const std::vector<double>& magnitudes, int fftSize, double rate);

// The peaks of one frame of samples: window, a fresh transform, magnitudes, the
// background above, its removal and the peaks above.
std::vector<kalderin::FramePeak> peaksOfFrame(const int32_t* samples, int32_t length, bool gaussian, double rate);

}  // namespace plainforms
