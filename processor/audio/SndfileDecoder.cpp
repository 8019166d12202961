#include "audio/SndfileDecoder.h"

#include <cmath>

namespace kalderin {

// NaN (which no clamp catches and whose conversion is undefined) is silence.
short floatToPcm16(float sample) {
    if (std::isnan(sample)) return 0;
    float v = std::nearbyint(sample * 32768.0f);
    return static_cast<short>(std::clamp(v, -32768.0f, 32767.0f));
}

}  // namespace kalderin
