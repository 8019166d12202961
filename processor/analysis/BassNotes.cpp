/*
 * Turns one set of spectral peaks into bass notes: linked pitch curves give a tuning estimate, are
 * cut at semitones with it, go through length, weakness and dominance filters, and the survivors
 * become notes.
 */
#include "analysis/BassNotes.h"

#include <vector>

#include "analysis/CurveFilters.h"
#include "analysis/CurveNotes.h"
#include "analysis/CurveTuning.h"
#include "analysis/PeakLinking.h"
#include "analysis/SemitoneCuts.h"

namespace kalderin {

void buildBassNotes(const PeakFrames& peaks, PitchCurveSet& curves, NoteTrack& track) {
    linkPeaks(peaks, 0.04, 20.0, curves);
    const double tuning = estimateTuning(curves);
    cutAtSemitones(curves, 100.0, tuning);
    dropShortCurves(300.0, curves);
    // The three weakness passes move from short windows and high ratios to long windows and low
    // ratios; a curve must survive each one.
    dropWeakCurves(200.0, 0.04, 200.0, 0.04, 100.0, peaks, curves);
    dropWeakCurves(3000.0, 0.02, 5000.0, 0.02, 100.0, peaks, curves);
    dropWeakCurves(10000.0, 0.001, 10000.0, 0.001, 100.0, peaks, curves);
    dropDominatedCurves(curves, 20.0);
    // Bass notes from about 30 Hz (pitch index 0) to about 150 Hz (29), no level offsets.
    static const std::vector<int> noLevelOffsets(100, 0);
    emitNotes(0, 29, noLevelOffsets, tuning, curves, track);
}

}  // namespace kalderin
