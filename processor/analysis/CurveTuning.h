// The tuning offset: how far the pitches of a piece sit from whole semitones.
#pragma once

#include <cmath>

#include "analysis/PitchCurves.h"

namespace kalderin {

// The tuning offset of weighted pitches: of the offsets 0, -0.1, 0.1, ... -0.5 (in
// this order; the earlier wins ties) the one whose weighted distance of the shifted
// pitches to whole semitones is smallest. `forEachPoint(visit)` calls
// visit(pitch, weight) for every point, always in the same order.
template <class ForEachPoint>
double tuningOf(ForEachPoint forEachPoint) {
    static const double offsets[10] = {0.0, -0.1, 0.1, -0.2, 0.2, -0.3, 0.3, -0.4, 0.4, -0.5};
    // One walk over the points feeds all ten sums; each sum still adds its terms in
    // point order, but the ten additions of a point need not wait for each other.
    double sums[10] = {};
    forEachPoint([&](float pitch, float weight) {
        for (int k = 0; k < 10; ++k) {
            const double shifted = pitch - offsets[k];
            sums[k] += weight * std::fabs(std::floor(shifted + 0.5) - shifted);
        }
    });
    double best = 0.0;
    double bestSum = 0.0;
    for (int k = 0; k < 10; ++k) {
        if (k == 0 || sums[k] < bestSum) {
            best = offsets[k];
            bestSum = sums[k];
        }
    }
    return best;
}

// The tuning offset of every point of the curves, weighted by its weight.
double estimateTuning(const PitchCurveSet& curves);

}  // namespace kalderin
