// Additive synthesis of the plug-in's three instrument recordings.
#pragma once

#include <cstdint>
#include <vector>

namespace vantor::instruments {

// The recording of patch 0 (soft piano), 1 (bright tone) or 2 (warm pad): exactly the
// patch's sample count at its rate, tuned to its recorded pitch, periodic over its loop
// so that the loop repeats without a seam, band-limited so that no chord tone folds back
// at 22050 Hz output, and at the sustained level that all three patches share (times
// their gains). Deterministic.
std::vector<int16_t> synthesiseInstrument(int patch);

// The largest sample magnitude a patch may have: three voices at full volume plus a
// quartered full-scale input then stay inside the 16-bit range.
int32_t peakLimitFor(int patch);

}  // namespace vantor::instruments
