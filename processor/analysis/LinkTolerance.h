// The single-precision distance limits used when peaks are linked into pitch curves.
#pragma once

namespace kalderin {

// Largest pitch jump per frame of look-back: the rate (semitones per ms) times the
// frame length in ms, both in single precision (0.79999995 for 20 ms frames and 0.04).
float curveJumpLimit(double step, double pitchRatePerMs);

// The last value of the tolerance ladder 0, 0.1, 0.2, ... (each step adds the
// single-precision 0.1) that does not exceed maxDistance; 0 when even 0.1 does.
float linkTolerance(float maxDistance);

}  // namespace kalderin
