// What the analysis has computed by the end of bar detection and lends to an observer:
// the beat grid, the per-beat note spectra, the bar starts and the onset curve.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/IntensityCurve.h"
#include "analysis/NoteTrack.h"
#include "api/TPtr.h"
#include "harmony/NoteSpectrum.h"

namespace kalderin {

struct BarStageIntermediates {
    // The beat map as beat tracking wrote it, one tick per beat (tick t ends at beat t).
    std::vector<BeatMapEntry> beatGrid;
    // Neighbour-subtracted note energies per tick of that grid (trailing silent ticks dropped).
    TPtr<NoteSpectrum> beatSpectra;
    // The same notes per tick without the neighbour subtraction, which takes much of a
    // tone a semitone from another (a major seventh below the root) away.
    TPtr<NoteSpectrum> beatSpectraUnsubtracted;
    // Ticks of the beat grid at which bar detection starts bars, ascending.
    std::vector<int32_t> barStarts;
    // Onset strength per hop, as bar detection read it.
    TPtr<IntensityCurve> intensity;
    // Samples analysed, at 22050 Hz.
    int32_t analysedLength = 0;
};

}  // namespace kalderin
