// Cutting pitch curves where their pitch moves to another semitone.
#pragma once

#include "analysis/PitchCurves.h"

namespace kalderin {

// Splits every curve into runs of one semitone (after the tuning offset); a run absorbs
// later or earlier runs of its semitone when what lies between is at most `mergeGapMs`.
void cutAtSemitones(PitchCurveSet& curves, double mergeGapMs, double tuning);

}  // namespace kalderin
