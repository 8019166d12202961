// The filters that drop pitch curves: too short, too weak against their surroundings,
// or mostly below a stronger curve.
#pragma once

#include "analysis/PeakFrames.h"
#include "analysis/PitchCurves.h"

namespace kalderin {

void dropShortCurves(double minimumMs, PitchCurveSet& curves);
void dropWeakCurves(double backMs, double backRatio, double forwardMs, double forwardRatio, double countLimitMs,
                    const PeakFrames& peaks, PitchCurveSet& curves);
void dropDominatedCurves(PitchCurveSet& curves, double percent);

}  // namespace kalderin
