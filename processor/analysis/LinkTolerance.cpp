#include "analysis/LinkTolerance.h"

namespace kalderin {

float curveJumpLimit(double step, double pitchRatePerMs) {
    const float frameMs = static_cast<float>(step * (1000.0 / 22050.0));
    return static_cast<float>(pitchRatePerMs) * frameMs;
}

float linkTolerance(float maxDistance) {
    float tau = 0.0f;
    for (;;) {
        const float next = tau + 0.1f;
        // Also stops on NaN, and where 0.1 no longer changes a huge value.
        if (!(next <= maxDistance) || next == tau) return tau;
        tau = next;
    }
}

}  // namespace kalderin
