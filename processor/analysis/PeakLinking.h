// Linking the spectral peaks of consecutive frames into pitch curves.
#pragma once

#include "analysis/PeakFrames.h"
#include "analysis/PitchCurves.h"

namespace kalderin {

// Replaces the curves with the peaks linked across frames: each frame's peaks extend the
// closest curve ends of the last `lookBackMs`, within a jump that grows with the gap.
void linkPeaks(const PeakFrames& peaks, double pitchRatePerMs, double lookBackMs, PitchCurveSet& curves);

// The single-precision distance limits of the linking.
//
// Largest pitch jump per frame of look-back: the rate (semitones per ms) times the
// frame length in ms, both in single precision (0.79999995 for 20 ms frames and 0.04).
float curveJumpLimit(double step, double pitchRatePerMs);

// The last value of the tolerance ladder 0, 0.1, 0.2, ... (each step adds the
// single-precision 0.1) that does not exceed maxDistance; 0 when even 0.1 does.
float linkTolerance(float maxDistance);

}  // namespace kalderin
