// Additive synthesis of the plug-in's three instrument recordings.
#pragma once

#include <cstdint>
#include <vector>

namespace vantor::instruments {

// The recording of patch 0 (soft piano), 1 (bright tone) or 2 (warm pad): exactly the
// patch's sample count at its rate, tuned to its recorded pitch, and periodic over its
// loop so that the loop repeats without a seam. Deterministic.
std::vector<int16_t> synthesiseInstrument(int patch);

// The largest sample magnitude a patch may have: three voices at full volume plus a
// quartered full-scale input then stay inside the 16-bit range.
int32_t peakLimitFor(int patch);

}  // namespace vantor::instruments
